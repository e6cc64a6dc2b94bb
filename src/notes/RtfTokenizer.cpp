/*
 * Reads RTF one token at a time from a cursor into the input. A control word takes its optional
 * signed number and one following space. A \' takes up to two hex digits. Printable ASCII comes
 * back as a range rather than a copy. Number and SkipBinary move the same cursor, so Seek, Pos and
 * Next can interleave.
 */
#include "notes/RtfTokenizer.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace tivomar::rtf {

namespace {

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool IsLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

RtfTokenizer::Token RtfTokenizer::Next(qsizetype end)
{
    Token t;
    if (pos_ >= end)
        return t;
    // Only this first character is bounded by end; control words, numbers and hex digits are
    // bounded by the whole input.
    const char16_t c = in_[pos_++].unicode();
    if (c == u'{') {
        t.kind = Kind::Open;
    } else if (c == u'}') {
        t.kind = Kind::Close;
    } else if (c == u'\\') {
        // A lone backslash at the very end of the input is consumed and yields an End token.
        if (pos_ >= in_.size())
            return t;
        const char16_t s = in_[pos_].unicode();
        if (!IsLetter(s)) {
            ++pos_;
            if (s != u'\'') {
                t.kind = Kind::Symbol;
                t.ch = s;
                return t;
            }
            t.kind = Kind::Hex;
            // "\'4z" gives value 4 with digits 1; no hex digit at all gives value 0 with digits 0.
            while (t.digits < 2 && pos_ < in_.size()) {
                const int h = HexValue(in_[pos_].unicode());
                if (h < 0)
                    break;
                t.value = t.value * 16 + h;
                ++t.digits;
                ++pos_;
            }
            return t;
        }
        t.kind = Kind::Word;
        int len = 0;
        while (pos_ < in_.size() && IsLetter(in_[pos_].unicode())) {
            // Letters past the 32nd are consumed but not stored. The name views name_, so it is
            // overwritten by the next control word.
            if (len < int(sizeof name_))
                name_[len++] = char(in_[pos_].unicode());
            else
                t.tooLong = true;
            ++pos_;
        }
        t.name = std::string_view(name_, size_t(len));
        t.param = Number();
        // A single space after a control word is its delimiter, not text.
        if (pos_ < in_.size() && in_[pos_] == u' ')
            ++pos_;
    } else if (IsPlain(c)) {
        t.kind = Kind::Plain;
        t.from = pos_ - 1;
        while (pos_ < end && IsPlain(in_[pos_].unicode()))
            ++pos_;
        t.to = pos_;
    } else {
        t.kind = Kind::Char;
        t.ch = c;
    }
    return t;
}

// Reads a number after a control word; saturates instead of overflowing.
std::optional<int> RtfTokenizer::Number()
{
    bool negative = false;
    const auto digitAt = [this](qsizetype i) {
        return i < in_.size() && in_[i].unicode() >= u'0' && in_[i].unicode() <= u'9';
    };
    // '-' counts only with a digit after it, so "\li-x" leaves '-' as text.
    if (pos_ < in_.size() && in_[pos_] == u'-' && digitAt(pos_ + 1)) {
        negative = true;
        ++pos_;
    }
    if (!digitAt(pos_))
        return std::nullopt;
    int64_t v = 0;
    while (digitAt(pos_)) {
        // Past INT_MAX, digits are still consumed but no longer added: "\fs99999999999" gives
        // INT_MAX, and with '-' gives -INT_MAX.
        if (v <= INT_MAX)
            v = v * 10 + (in_[pos_].unicode() - u'0');
        ++pos_;
    }
    v = std::min<int64_t>(v, INT_MAX);
    return int(negative ? -v : v);
}

void RtfTokenizer::SkipBinary(int count)
{
    // A negative count skips nothing, and the skip never passes the end of the input.
    const qsizetype n = std::max(0, count);
    pos_ += std::min(n, in_.size() - pos_);
}

} // namespace tivomar::rtf
