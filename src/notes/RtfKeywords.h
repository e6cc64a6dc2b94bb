#pragma once

#include <cstdint>
#include <string_view>

namespace tivomar::rtf {

// The control words the reader acts on; words not listed are ignored.
enum class Kw : uint8_t {
    Ansi, Mac, Pc, Pca, AnsiCpg, Deff, FontTbl, ColorTbl, F, Fs, Cf, B, I, Ul, UlNone, Strike, Plain,
    Pard, Par, Line, Tab, U, Uc, Bin, FCharset, Cpg, Red, Green, Blue, Ql, Qc, Qr, Qj, PnText, Pn,
    ListText, Ls, Char, SkipDest, Cell, Row, Break, Hidden, Deleted, Af, Afs, Ab, Ai, Rtlch, Ltrch, Loch,
    Hich, Dbch, RtlPar, LtrPar, Upr, Ud, Footnote, Chftn, FldInst, ExactSize
};

struct KwInfo {
    Kw kw;
    char16_t ch = 0; // the character a Kw::Char word stands for
};

// The meaning of a control word, or null for a word the reader ignores.
const KwInfo* FindKeyword(std::string_view name);

} // namespace tivomar::rtf
