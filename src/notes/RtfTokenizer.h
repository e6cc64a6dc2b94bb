#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>
#include <string_view>

namespace tivomar::rtf {

// Splits RTF text into groups, control words and text; what they mean is
// up to the reader.
class RtfTokenizer {
public:
    enum class Kind : uint8_t {
        End,    // the end of the part being read
        Open,   // {
        Close,  // }
        Word,   // \name with its optional number
        Symbol, // \ and one character that is not a letter
        Hex,    // \'hh
        Plain,  // a run of printable ASCII text
        Char,   // any other single character
    };

    struct Token {
        Kind kind = Kind::End;
        char16_t ch = 0;             // Symbol, Char
        std::string_view name;       // Word: its first 32 letters
        bool tooLong = false;        // Word: longer than any known word
        std::optional<int> param;    // Word
        int value = 0;               // Hex: the byte
        int digits = 0;              // Hex: how many hex digits followed
        qsizetype from = 0, to = 0;  // Plain: where the run lies in the input
    };

    explicit RtfTokenizer(QStringView in) : in_(in) {}

    // The next token before end, an offset in the input; words, numbers and
    // hex digits may read past it.
    Token Next(qsizetype end);

    qsizetype Pos() const { return pos_; }
    void Seek(qsizetype pos) { pos_ = pos; }
    qsizetype Size() const { return in_.size(); }
    QStringView Text(qsizetype from, qsizetype to) const { return in_.sliced(from, to - from); }

    // Steps over \bin's count of raw characters.
    void SkipBinary(int count);

    static bool IsPlain(char16_t c) { return c >= 0x20 && c < 0x7f && c != u'{' && c != u'}' && c != u'\\'; }

private:
    std::optional<int> Number();

    QStringView in_;
    qsizetype pos_ = 0;
    char name_[32] = {};
};

} // namespace tivomar::rtf
