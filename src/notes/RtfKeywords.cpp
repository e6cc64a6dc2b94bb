/*
 * Translates control word names into the reader's Kw values through one table built on first use.
 * Some names share a meaning: \striked reads as \strike, \nestrow as \row, \nestcell as \cell, \qd
 * as \qj, \page, \sect and \column as Break, and every underline style as Ul. Kw::Char words also
 * carry the character they stand for, and every name from SkippedDestinations is added as
 * SkipDest.
 */
#include "notes/RtfKeywords.h"

#include "notes/RtfDestinations.h"

#include <unordered_map>

namespace tivomar::rtf {

namespace {

const std::unordered_map<std::string_view, KwInfo>& Keywords()
{
    // The table is filled once, by a lambda initialising a function-local static. Its string_view
    // keys point at string literals, including those SkippedDestinations returns, so they stay
    // valid for the whole program. emplace leaves an entry already present alone, so a name in two
    // lists keeps its first meaning.
    static const std::unordered_map<std::string_view, KwInfo> table = [] {
        std::unordered_map<std::string_view, KwInfo> t = {
            {"ansi", {Kw::Ansi}}, {"mac", {Kw::Mac}}, {"pc", {Kw::Pc}}, {"pca", {Kw::Pca}},
            {"ansicpg", {Kw::AnsiCpg}}, {"deff", {Kw::Deff}}, {"fonttbl", {Kw::FontTbl}},
            {"colortbl", {Kw::ColorTbl}}, {"f", {Kw::F}}, {"fs", {Kw::Fs}}, {"cf", {Kw::Cf}},
            {"b", {Kw::B}}, {"i", {Kw::I}}, {"ul", {Kw::Ul}}, {"ulnone", {Kw::UlNone}},
            {"strike", {Kw::Strike}}, {"striked", {Kw::Strike}}, {"plain", {Kw::Plain}},
            {"pard", {Kw::Pard}}, {"par", {Kw::Par}}, {"row", {Kw::Row}}, {"nestrow", {Kw::Row}},
            {"page", {Kw::Break}}, {"sect", {Kw::Break}}, {"column", {Kw::Break}},
            {"v", {Kw::Hidden}}, {"deleted", {Kw::Deleted}}, {"af", {Kw::Af}}, {"afs", {Kw::Afs}},
            {"ab", {Kw::Ab}}, {"ai", {Kw::Ai}}, {"rtlch", {Kw::Rtlch}}, {"ltrch", {Kw::Ltrch}},
            {"loch", {Kw::Loch}}, {"hich", {Kw::Hich}}, {"dbch", {Kw::Dbch}}, {"rtlpar", {Kw::RtlPar}},
            {"ltrpar", {Kw::LtrPar}}, {"upr", {Kw::Upr}}, {"ud", {Kw::Ud}}, {"footnote", {Kw::Footnote}},
            {"chftn", {Kw::Chftn}}, {"fldinst", {Kw::FldInst}}, {"tivomarfs", {Kw::ExactSize}},
            {"line", {Kw::Line}}, {"tab", {Kw::Tab}}, {"cell", {Kw::Cell}}, {"nestcell", {Kw::Cell}},
            {"u", {Kw::U}}, {"uc", {Kw::Uc}}, {"bin", {Kw::Bin}}, {"fcharset", {Kw::FCharset}},
            {"cpg", {Kw::Cpg}}, {"red", {Kw::Red}}, {"green", {Kw::Green}}, {"blue", {Kw::Blue}},
            {"ql", {Kw::Ql}}, {"qc", {Kw::Qc}}, {"qr", {Kw::Qr}}, {"qj", {Kw::Qj}}, {"qd", {Kw::Qj}},
            {"pntext", {Kw::PnText}}, {"pn", {Kw::Pn}}, {"listtext", {Kw::ListText}}, {"ls", {Kw::Ls}},
            {"emdash", {Kw::Char, 0x2014}}, {"endash", {Kw::Char, 0x2013}},
            {"bullet", {Kw::Char, 0x2022}}, {"lquote", {Kw::Char, 0x2018}},
            {"rquote", {Kw::Char, 0x2019}}, {"ldblquote", {Kw::Char, 0x201C}},
            {"rdblquote", {Kw::Char, 0x201D}}, {"emspace", {Kw::Char, 0x2003}},
            {"enspace", {Kw::Char, 0x2002}}, {"qmspace", {Kw::Char, 0x2005}},
        };
        // Every underline style is an underline to the editor.
        for (const char* w : {"uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash",
                              "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash",
                              "ululdbwave", "ulw", "ulwave"})
            t.emplace(w, KwInfo{Kw::Ul});
        for (const char* w : SkippedDestinations())
            t.emplace(w, KwInfo{Kw::SkipDest});
        return t;
    }();
    return table;
}

} // namespace

const KwInfo* FindKeyword(std::string_view name)
{
    const auto& table = Keywords();
    const auto it = table.find(name);
    // The returned pointer stays valid, as the table is never changed after it is built.
    return it == table.end() ? nullptr : &it->second;
}

} // namespace tivomar::rtf
