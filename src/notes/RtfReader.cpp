#include "notes/RtfReader.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tivomar {

namespace {

// Real documents nest a few dozen groups; deeper groups share their parent's
// state so hostile input cannot make the stack grow without bound.
constexpr int MaxDepth = 512;
constexpr int DefaultHalfPoints = 24;
constexpr int MaxHalfPoints = 3276; // 1638 pt, the largest size word processors allow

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

const std::unordered_map<std::string_view, KwInfo>& Keywords()
{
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
        // Destinations whose content is not note text.
        for (const char* w :
             {"author", "annotation", "atnauthor", "atnid", "background", "bkmkend", "bkmkstart", "buptim",
              "colorschememapping", "comment", "company", "creatim", "datastore", "do", "doccomm", "docvar",
              "falt", "filetbl", "fontemb", "fontfile", "footer", "footerf", "footerl",
              "footerr", "ftncn", "ftnsep", "ftnsepc", "generator", "header", "headerf",
              "headerl", "headerr", "info", "keywords", "latentstyles", "listoverridetable", "listtable",
              "nonshppict", "object", "objdata", "operator", "pgdsctbl", "pict", "printim", "private",
              "revtbl", "revtim", "rsidtbl", "rxe", "shp", "shpinst", "shppict", "sp", "stylesheet",
              "subject", "tc", "themedata", "title", "txe", "userprops", "xe", "xmlnstbl"})
            t.emplace(w, KwInfo{Kw::SkipDest});
        return t;
    }();
    return table;
}

enum class Dest : uint8_t { Text, FontTable, ColourTable, Skip, ListText, FieldInst, Upr };

// Where the associated properties (\af, \afs, \ab, \ai) go: after \rtlch they
// describe complex-script text, after \dbch East Asian text.
enum class AssocTarget : uint8_t { None, Complex, EastAsian };

// Properties a script-specific run may set apart from the Latin ones;
// unset values fall back to the Latin ones, so documents that only know
// \f and \fs read as before.
struct Assoc {
    int font = INT_MIN;
    int halfPoints = 0;
    int8_t bold = -1;
    int8_t italic = -1;
    bool operator==(const Assoc&) const = default;
};

struct CharState {
    int font = -1; // -1: the document's default font (\deff)
    int halfPoints = DefaultHalfPoints;
    int colour = 0;
    int centiPoints = 0; // exact size our own writer noted beside \fs, 0: none
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;  // \v
    bool deleted = false; // a tracked deletion
    bool symbol = false;  // the font uses the Symbol encoding
    AssocTarget target = AssocTarget::None;
    Assoc complex;
    Assoc eastAsian;
    QString href;
    bool operator==(const CharState&) const = default;
};

struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    bool bullet = false;
    int8_t direction = 0; // 0 as the text goes, 1 left to right, 2 right to left
};

struct Group {
    CharState chr;
    ParaState para;
    Dest dest = Dest::Text;
    int uc = 1;
    bool ignorable = false; // \* seen: an unknown destination word skips the group
    bool footnote = false;  // this group is a footnote kept for the end
    bool sideOwner = false; // this group's text is a list mark or field instruction
};

enum class Script : uint8_t { Latin, Weak, Complex, EastAsian };

Script ScriptOf(char16_t c)
{
    if (c < 0x80) {
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        return letter ? Script::Latin : Script::Weak;
    }
    if (c < 0x0590)
        return c == 0xA0 || c == 0xD7 || c == 0xF7 ? Script::Weak : Script::Latin;
    if (c < 0x1000 || (c >= 0x1780 && c < 0x1800) || (c >= 0xFB1D && c < 0xFE00) || (c >= 0xFE70 && c < 0xFF00))
        return Script::Complex; // Hebrew, Arabic, Syriac, Thaana, Indic, Thai, Lao, Tibetan, Khmer
    if ((c >= 0x1100 && c < 0x1200) || (c >= 0x2E80 && c < 0xA000) || (c >= 0xA960 && c < 0xA980) ||
        (c >= 0xAC00 && c < 0xD7B0) || (c >= 0xF900 && c < 0xFB00) || (c >= 0xFE30 && c < 0xFE50) ||
        (c >= 0xFF00 && c < 0xFFF0) || (c >= 0xD840 && c < 0xD8C0))
        return Script::EastAsian;
    if (c >= 0x2000 && c < 0x2070)
        return Script::Weak;
    if (QChar::isLowSurrogate(c))
        return Script::Weak; // goes with its high half
    return Script::Latin;
}

// The Symbol font's encoding from 0x20 on; bytes it leaves undefined keep
// the private-use code Windows gives them.
char16_t SymbolChar(uchar b)
{
    static constexpr char16_t Low[0x5F] = {
        0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
        0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
        0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7,
        0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
        0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
        0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
        0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
        0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C};
    static constexpr char16_t High[0x5F] = {
        0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
        0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,
        0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118,
        0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
        0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4,
        0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C,
        0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, 0xF0F0, 0x232A, 0x222B, 0x2320,
        0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD};
    if (b >= 0x20 && b < 0x7F)
        return Low[b - 0x20];
    if (b >= 0xA0 && b < 0xFF)
        return High[b - 0xA0];
    return char16_t(0xF000 | b);
}

// What a word processor puts before a list item: a bullet glyph, or a number
// ("1.", "a)", "iv.") that must stay visible as text.
bool IsBulletMark(const QString& mark)
{
    const QString m = mark.trimmed();
    if (m.isEmpty() || m == QLatin1String("o"))
        return true;
    const qsizetype chars = m.size() == 2 && m[0].isHighSurrogate() ? 1 : m.size();
    return chars == 1 && !m[0].isLetterOrNumber();
}

struct Footnote {
    qsizetype begin = 0; // just after \footnote
    qsizetype end = 0;   // at the group's closing brace
    Group state;
    int number = 0; // the mark's number, 0 for a mark of its own
};

struct Font {
    QString name;
    int charset = -1;
    int codePage = -1;
};

int CharsetCodePage(int charset, int ansiCp)
{
    switch (charset) {
    case 0: // ANSI: the document's own ANSI code page
    case 1:
        return ansiCp;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 1252;
    }
}

bool IsMultiByte(int cp)
{
    return cp == 932 || cp == 936 || cp == 949 || cp == 950;
}

QByteArray CodePageName(int cp)
{
    switch (cp) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 10000: return "macintosh";
    case 65001: return "UTF-8";
    default: return "windows-" + QByteArray::number(cp);
    }
}

// Windows-1252 is decoded here so the common case needs no ICU converter.
QString DecodeCp1252(QByteArrayView bytes)
{
    static constexpr char16_t High[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString s(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = uchar(bytes[i]);
        s[i] = QChar(b >= 0x80 && b < 0xA0 ? High[b - 0x80] : char16_t(b));
    }
    return s;
}

// Characters QTextDocument would take as structure rather than text.
void Sanitise(QString& s)
{
    const qsizetype n = s.size();
    QChar* d = s.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = d[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(d[i + 1].unicode())) {
            ++i;
        } else if (QChar::isSurrogate(u) || u == 0xFDD0 || u == 0xFDD1 || u == QChar::ObjectReplacementCharacter) {
            d[i] = QChar::ReplacementCharacter;
        } else if (u == QChar::ParagraphSeparator) {
            d[i] = QChar::LineSeparator;
        } else if ((u < 0x20 && u != u'\t') || u == 0x7f) {
            d[i] = QChar::Space;
        }
    }
}

class Reader {
public:
    Reader(QStringView in, bool rawBytes, QTextDocument* doc)
        : in_(in)
        , rawBytes_(rawBytes)
        , cursor_(doc)
    {
    }

    void Run()
    {
        cursor_.beginEditBlock();
        Parse(in_.size());
        FlushRun();
        if (!notes_.empty()) {
            // Footnotes follow the text as paragraphs of their own.
            if (!needBlock_)
                EndParagraph();
            replaying_ = true;
            for (const Footnote& fn : std::vector<Footnote>(std::move(notes_))) {
                stack_.clear();
                overflow_ = 0;
                skip_ = 0;
                done_ = false;
                pendingTabs_ = 0;
                listMark_ = ListMark::None;
                Group g = fn.state;
                g.dest = Dest::Text;
                g.para = ParaState{};
                g.ignorable = g.footnote = false;
                stack_.push_back(g);
                noteNumber_ = fn.number;
                pos_ = fn.begin;
                Parse(fn.end);
                FlushRun();
                if (!needBlock_)
                    EndParagraph();
            }
            stack_.clear();
        }
        if (!needBlock_)
            FinishParagraph();
        cursor_.endEditBlock();
    }

private:
    enum class ListMark : uint8_t { None, Bullet, Number };

    Group& Top() { return stack_.back(); }

    void Parse(qsizetype end)
    {
        while (pos_ < end && !done_) {
            const char16_t c = in_[pos_++].unicode();
            if (c == u'{')
                OpenGroup();
            else if (c == u'}')
                CloseGroup();
            else if (c == u'\\')
                Control();
            else if (!PlainText(c, end))
                Char(c);
        }
    }

    static bool IsPlain(char16_t c) { return c >= 0x20 && c < 0x7f && c != u'{' && c != u'}' && c != u'\\'; }

    // Most of a note is plain ASCII text between control words: taken as one
    // piece rather than character by character.
    bool PlainText(char16_t c, qsizetype end)
    {
        if (!IsPlain(c) || skip_ > 0 || stack_.empty() || !bytes_.isEmpty())
            return false;
        const Group& g = Top();
        if (g.dest != Dest::Text || g.chr.symbol || g.chr.hidden || g.chr.deleted)
            return false;
        const qsizetype from = pos_ - 1;
        while (pos_ < end && IsPlain(in_[pos_].unicode()))
            ++pos_;
        PrepareRun(c);
        run_ += in_.sliced(from, pos_ - from);
        return true;
    }

    void OpenGroup()
    {
        skip_ = 0;
        if (int(stack_.size()) >= MaxDepth) {
            ++overflow_;
            return;
        }
        if (stack_.empty()) {
            stack_.push_back(Group{});
            return;
        }
        stack_.push_back(Top());
        Top().ignorable = false;
        Top().footnote = false;
        Top().sideOwner = false;
    }

    void CloseGroup()
    {
        skip_ = 0;
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (stack_.empty()) {
            done_ = true;
            return;
        }
        Group& g = Top();
        if (g.dest == Dest::FontTable)
            CommitFont();
        if (g.footnote && !replaying_)
            notes_.push_back(Footnote{noteBegin_, pos_ - 1, g, noteCount_});
        const Dest dest = g.sideOwner ? g.dest : Dest::Text;
        if (stack_.size() == 1)
            lastPara_ = g.para;
        stack_.pop_back();
        if (stack_.empty()) {
            done_ = true; // the document's own group is closed
            return;
        }
        if (dest == Dest::ListText)
            EndListMark();
        else if (dest == Dest::FieldInst)
            EndFieldInstruction();
    }

    void Char(char16_t c)
    {
        if (c == u'\r' || c == u'\n' || stack_.empty())
            return;
        if (skip_ > 0) {
            --skip_;
            return;
        }
        switch (Top().dest) {
        case Dest::Skip:
        case Dest::Upr:
            return;
        case Dest::FontTable:
            if (c == u';')
                CommitFont();
            else if (c >= 0x80 && rawBytes_)
                FontByte(uchar(c));
            else if (c >= 0x20)
                FontChar(c);
            return;
        case Dest::ColourTable:
            if (c == u';')
                CommitColour();
            return;
        case Dest::ListText:
        case Dest::FieldInst:
            if (c >= 0x80 && rawBytes_)
                SideByte(uchar(c));
            else if (c >= 0x20 || c == u'\t')
                SideChar(c);
            return;
        case Dest::Text:
            if (c >= 0x80 && rawBytes_)
                TextByte(uchar(c));
            else if (c < 0x80 && c >= 0x20 && !bytes_.isEmpty() && IsMultiByte(bytesCp_))
                TextByte(uchar(c)); // trail byte written as a plain character
            else if ((c >= 0x20 && c != 0x7f) || c == u'\t')
                TextChar(c);
            return;
        }
    }

    // Reads a number after a control word; saturates instead of overflowing.
    std::optional<int> Number()
    {
        bool negative = false;
        const auto digitAt = [this](qsizetype i) {
            return i < in_.size() && in_[i].unicode() >= u'0' && in_[i].unicode() <= u'9';
        };
        if (pos_ < in_.size() && in_[pos_] == u'-' && digitAt(pos_ + 1)) {
            negative = true;
            ++pos_;
        }
        if (!digitAt(pos_))
            return std::nullopt;
        int64_t v = 0;
        while (digitAt(pos_)) {
            if (v <= INT_MAX)
                v = v * 10 + (in_[pos_].unicode() - u'0');
            ++pos_;
        }
        v = std::min<int64_t>(v, INT_MAX);
        return int(negative ? -v : v);
    }

    static int HexValue(char16_t c)
    {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    void Control()
    {
        if (pos_ >= in_.size())
            return;
        const char16_t c = in_[pos_].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!letter) {
            ++pos_;
            Symbol(c);
            return;
        }
        char name[33];
        int len = 0;
        bool tooLong = false;
        while (pos_ < in_.size()) {
            const char16_t l = in_[pos_].unicode();
            if (!((l >= u'a' && l <= u'z') || (l >= u'A' && l <= u'Z')))
                break;
            if (len < 32)
                name[len++] = char(l);
            else
                tooLong = true;
            ++pos_;
        }
        const std::optional<int> param = Number();
        if (pos_ < in_.size() && in_[pos_] == u' ')
            ++pos_;
        if (stack_.empty())
            return;

        const auto& table = Keywords();
        const auto it = tooLong ? table.end() : table.find(std::string_view(name, size_t(len)));
        if (it != table.end() && it->second.kw == Kw::Bin) {
            // Binary data is skipped unread wherever it appears.
            const qsizetype n = std::max(0, param.value_or(0));
            pos_ += std::min(n, in_.size() - pos_);
            if (skip_ > 0)
                --skip_;
            return;
        }
        if (skip_ > 0) {
            --skip_;
            return;
        }
        Group& g = Top();
        if (g.dest == Dest::Skip)
            return;
        afterStar_ = g.ignorable;
        if (g.ignorable) {
            g.ignorable = false;
            const Kw kw = it == table.end() ? Kw::SkipDest : it->second.kw;
            if (kw != Kw::Pn && kw != Kw::Ud && kw != Kw::Footnote && kw != Kw::FldInst && kw != Kw::ExactSize) {
                g.dest = Dest::Skip;
                return;
            }
        }
        if (it == table.end())
            return;
        Word(it->second, param);
    }

    void Symbol(char16_t c)
    {
        if (stack_.empty())
            return;
        if (c == u'\'') {
            int value = 0;
            int digits = 0;
            while (digits < 2 && pos_ < in_.size()) {
                const int h = HexValue(in_[pos_].unicode());
                if (h < 0)
                    break;
                value = value * 16 + h;
                ++digits;
                ++pos_;
            }
            if (skip_ > 0) {
                --skip_;
                return;
            }
            if (digits == 0)
                return;
            switch (Top().dest) {
            case Dest::Text: TextByte(uchar(value)); break;
            case Dest::FontTable: FontByte(uchar(value)); break;
            case Dest::ListText:
            case Dest::FieldInst: SideByte(uchar(value)); break;
            default: break;
            }
            return;
        }
        if (skip_ > 0) {
            --skip_;
            return;
        }
        Group& g = Top();
        if (g.dest == Dest::Skip)
            return;
        switch (c) {
        case u'*':
            g.ignorable = true;
            return;
        case u'\\':
        case u'{':
        case u'}':
            Char(c);
            return;
        case u'~':
            if (g.dest == Dest::Text)
                AppendChar(0x00A0);
            return;
        case u'_':
            if (g.dest == Dest::Text)
                AppendChar(0x2011);
            return;
        case u'-':
            // The optional hyphen: shown only where a line breaks.
            if (g.dest == Dest::Text)
                AppendChar(0x00AD);
            return;
        case u'\r':
        case u'\n':
            if (g.dest == Dest::Text)
                EndParagraph();
            return;
        default:
            return;
        }
    }

    // \u's value as a character: the signed 16-bit convention and plain
    // values up to 0xFFFF; anything else has no character to stand for.
    static std::optional<char16_t> UnicodeValue(int p)
    {
        if (p == 0)
            return std::nullopt;
        if (p < -32768 || p > 0xFFFF)
            return char16_t(QChar::ReplacementCharacter);
        return char16_t(p < 0 ? p + 0x10000 : p);
    }

    void Word(const KwInfo& info, std::optional<int> param)
    {
        Group& g = Top();
        const int p = param.value_or(0);
        const bool on = !param || *param != 0;
        switch (g.dest) {
        case Dest::FontTable:
            switch (info.kw) {
            case Kw::F:
                CommitFont();
                font_ = Font{};
                fontNum_ = p;
                fontOpen_ = true;
                return;
            case Kw::FCharset:
                font_.charset = p;
                return;
            case Kw::Cpg:
                font_.codePage = p;
                return;
            case Kw::U:
                if (const auto ch = UnicodeValue(p))
                    FontChar(*ch);
                skip_ = g.uc;
                return;
            case Kw::Uc:
                g.uc = std::max(0, p);
                return;
            default:
                return;
            }
        case Dest::ColourTable:
            switch (info.kw) {
            case Kw::Red:
                colour_.setRed(std::clamp(p, 0, 255));
                colourSet_ = true;
                return;
            case Kw::Green:
                colour_.setGreen(std::clamp(p, 0, 255));
                colourSet_ = true;
                return;
            case Kw::Blue:
                colour_.setBlue(std::clamp(p, 0, 255));
                colourSet_ = true;
                return;
            default:
                return;
            }
        case Dest::Skip:
            return;
        case Dest::Upr:
            if (info.kw == Kw::Ud)
                g.dest = Dest::Text; // the Unicode alternative wins over the ANSI one
            return;
        case Dest::ListText:
        case Dest::FieldInst:
            switch (info.kw) {
            case Kw::F: SetFont(g.chr, p); return;
            case Kw::Plain: SetFont(g.chr, -1); return;
            case Kw::Tab: AppendSide(u'\t'); return;
            case Kw::Char: AppendSide(info.ch); return;
            case Kw::U:
                if (const auto ch = UnicodeValue(p))
                    AppendSide(g.chr.symbol && *ch >= 0xF020 && *ch <= 0xF0FF ? SymbolChar(uchar(*ch & 0xFF)) : *ch);
                skip_ = g.uc;
                return;
            case Kw::Uc: g.uc = std::max(0, p); return;
            default: return;
            }
        case Dest::Text:
            break;
        }

        CharState& s = g.chr;
        Assoc* assoc = s.target == AssocTarget::Complex     ? &s.complex
                       : s.target == AssocTarget::EastAsian ? &s.eastAsian
                                                            : nullptr;
        switch (info.kw) {
        case Kw::Ansi: ansiCp_ = 1252; break;
        case Kw::Mac: ansiCp_ = 10000; break;
        case Kw::Pc: ansiCp_ = 437; break;
        case Kw::Pca: ansiCp_ = 850; break;
        case Kw::AnsiCpg:
            if (p > 0)
                ansiCp_ = p;
            break;
        case Kw::Deff: deff_ = p; break;
        case Kw::FontTbl: g.dest = Dest::FontTable; break;
        case Kw::ColorTbl:
            g.dest = Dest::ColourTable;
            colour_ = QColor(0, 0, 0);
            colourSet_ = false;
            break;
        case Kw::F: SetFont(s, p); break;
        case Kw::Fs:
            s.halfPoints = p > 0 ? std::min(p, MaxHalfPoints) : DefaultHalfPoints;
            s.centiPoints = 0;
            break;
        case Kw::ExactSize:
            // Our own writer's exact size beside \fs; it lives in a group of
            // its own and so speaks for the group around it.
            if (!afterStar_)
                break;
            g.dest = Dest::Skip;
            if (stack_.size() >= 2) {
                CharState& outer = stack_[stack_.size() - 2].chr;
                if (p > 0 && std::lround(p / 50.0) == outer.halfPoints)
                    outer.centiPoints = p;
            }
            break;
        case Kw::Cf: s.colour = std::max(0, p); break;
        case Kw::B: s.bold = on; break;
        case Kw::I: s.italic = on; break;
        case Kw::Ul: s.underline = on; break;
        case Kw::UlNone: s.underline = false; break;
        case Kw::Strike: s.strike = on; break;
        case Kw::Hidden: s.hidden = on; break;
        case Kw::Deleted: s.deleted = on; break;
        case Kw::Plain: {
            QString href = s.href; // a field's target outlives the formatting reset inside it
            s = CharState{};
            s.href = href;
            SetFont(s, -1);
            break;
        }
        case Kw::Rtlch: s.target = AssocTarget::Complex; break;
        case Kw::Dbch: s.target = AssocTarget::EastAsian; break;
        case Kw::Ltrch:
        case Kw::Loch:
        case Kw::Hich: s.target = AssocTarget::None; break;
        case Kw::Af:
            if (assoc)
                assoc->font = p;
            break;
        case Kw::Afs:
            if (assoc)
                assoc->halfPoints = p > 0 ? std::min(p, MaxHalfPoints) : DefaultHalfPoints;
            break;
        case Kw::Ab:
            if (assoc)
                assoc->bold = int8_t(on);
            break;
        case Kw::Ai:
            if (assoc)
                assoc->italic = int8_t(on);
            break;
        case Kw::Pard: g.para = ParaState{}; break;
        case Kw::RtlPar: g.para.direction = 2; break;
        case Kw::LtrPar: g.para.direction = 1; break;
        case Kw::Par:
            if (s.hidden || s.deleted)
                break; // a hidden or deleted paragraph mark joins the paragraphs
            EndParagraph();
            break;
        case Kw::Row:
            pendingTabs_ = 0;
            EndParagraph();
            break;
        case Kw::Break:
            if (!paraEmpty_)
                EndParagraph();
            break;
        case Kw::Line: AppendChar(QChar::LineSeparator); break;
        case Kw::Tab: AppendChar(u'\t'); break;
        case Kw::Cell:
            // Cells are told apart by a tab; the row's last cell gets none.
            ++pendingTabs_;
            break;
        case Kw::Char: AppendChar(info.ch); break;
        case Kw::U:
            if (const auto ch = UnicodeValue(p))
                AppendChar(s.symbol && *ch >= 0xF020 && *ch <= 0xF0FF ? SymbolChar(uchar(*ch & 0xFF)) : *ch);
            skip_ = g.uc;
            break;
        case Kw::Uc: g.uc = std::max(0, p); break;
        case Kw::Ql: g.para.align = Qt::AlignLeft; break;
        case Kw::Qc: g.para.align = Qt::AlignHCenter; break;
        case Kw::Qr: g.para.align = Qt::AlignRight; break;
        case Kw::Qj: g.para.align = Qt::AlignJustify; break;
        case Kw::Pn:
            // The list's description: the paragraph around it is a list item.
            if (stack_.size() >= 2)
                stack_[stack_.size() - 2].para.bullet = true;
            g.dest = Dest::Skip;
            break;
        case Kw::PnText:
        case Kw::ListText:
            // The item's visible mark: a bullet glyph or a number, decided
            // when the group ends.
            g.dest = Dest::ListText;
            g.sideOwner = true;
            side_.clear();
            sideBytes_.clear();
            break;
        case Kw::Ls: g.para.bullet = p > 0; break;
        case Kw::Upr: g.dest = Dest::Upr; break;
        case Kw::Footnote:
            if (replaying_) {
                g.dest = Dest::Skip; // footnotes inside footnotes are not kept
            } else {
                g.dest = Dest::Skip;
                g.footnote = true;
                noteBegin_ = pos_;
            }
            break;
        case Kw::Chftn: {
            const int n = replaying_ ? noteNumber_ : ++noteCount_;
            if (n > 0)
                for (const QChar ch : QString::number(n))
                    AppendChar(ch.unicode());
            noteGap_ = replaying_ && n > 0;
            break;
        }
        case Kw::FldInst:
            g.dest = Dest::FieldInst;
            g.sideOwner = true;
            side_.clear();
            sideBytes_.clear();
            break;
        case Kw::SkipDest: g.dest = Dest::Skip; break;
        default: break;
        }
    }

    void SetFont(CharState& s, int num)
    {
        s.font = num;
        const auto it = fonts_.constFind(num < 0 ? deff_ : num);
        s.symbol = it != fonts_.constEnd() && it->charset == 2 &&
                   it->name.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
    }

    // ---- list marks and field instructions, collected aside ----

    // A character as written in the text: Symbol-font text is re-coded.
    void SideChar(char16_t c)
    {
        AppendSide(Top().chr.symbol && c >= 0x20 && c < 0x100 ? SymbolChar(uchar(c)) : c);
    }

    void AppendSide(char16_t c)
    {
        DecodeSideBytes();
        side_ += QChar(c);
    }

    void SideByte(uchar b)
    {
        if (Top().chr.symbol) {
            AppendSide(SymbolChar(b));
            return;
        }
        const int cp = TextCodePage();
        if (!sideBytes_.isEmpty() && cp != sideCp_)
            DecodeSideBytes();
        sideCp_ = cp;
        sideBytes_ += char(b);
    }

    void DecodeSideBytes()
    {
        if (!sideBytes_.isEmpty()) {
            side_ += Decode(sideBytes_, sideCp_);
            sideBytes_.clear();
        }
    }

    void EndListMark()
    {
        DecodeSideBytes();
        if (IsBulletMark(side_)) {
            listMark_ = ListMark::Bullet;
        } else {
            // The editor has bullets only: a number stays as the item's text.
            listMark_ = ListMark::Number;
            QString mark = side_;
            while (mark.startsWith(QLatin1Char(' ')))
                mark.remove(0, 1); // the room some writers leave before the number
            for (const QChar ch : mark)
                AppendChar(ch.unicode());
        }
        side_.clear();
    }

    // HYPERLINK "target" [switches]: the result's text links to the target.
    void EndFieldInstruction()
    {
        DecodeSideBytes();
        const QString inst = side_.trimmed();
        side_.clear();
        if (!inst.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
            return;
        qsizetype i = 9;
        QString target;
        QString local;
        while (i < inst.size()) {
            while (i < inst.size() && inst[i].isSpace())
                ++i;
            if (i >= inst.size())
                break;
            if (inst[i] == u'\\' && i + 1 < inst.size() && inst[i + 1] != u'\\') {
                const QChar sw = inst[i + 1];
                i += 2;
                if (sw == u'l') {
                    while (i < inst.size() && inst[i].isSpace())
                        ++i;
                    local = Argument(inst, i);
                }
                continue;
            }
            const QString arg = Argument(inst, i);
            if (target.isEmpty())
                target = arg;
        }
        if (!local.isEmpty())
            target += QLatin1Char('#') + local;
        Top().chr.href = target;
    }

    // One argument of a field instruction, quoted or not; "\\" is a backslash.
    static QString Argument(const QString& inst, qsizetype& i)
    {
        QString out;
        const bool quoted = i < inst.size() && inst[i] == u'"';
        if (quoted)
            ++i;
        while (i < inst.size()) {
            const QChar ch = inst[i];
            if (quoted ? ch == u'"' : ch.isSpace())
                break;
            if (ch == u'\\' && i + 1 < inst.size() && (inst[i + 1] == u'\\' || inst[i + 1] == u'"')) {
                out += inst[i + 1];
                i += 2;
                continue;
            }
            out += ch;
            ++i;
        }
        if (quoted && i < inst.size())
            ++i;
        return out;
    }

    // ---- tables ----

    void FontChar(char16_t c)
    {
        DecodeFontBytes();
        fontName_ += QChar(c);
    }

    void FontByte(uchar b)
    {
        fontBytes_ += char(b);
    }

    int FontCodePage(const Font& f) const
    {
        if (f.codePage > 0)
            return f.codePage;
        return f.charset >= 0 ? CharsetCodePage(f.charset, ansiCp_) : ansiCp_;
    }

    void DecodeFontBytes()
    {
        if (!fontBytes_.isEmpty()) {
            fontName_ += Decode(fontBytes_, FontCodePage(font_));
            fontBytes_.clear();
        }
    }

    void CommitFont()
    {
        DecodeFontBytes();
        if (fontOpen_) {
            font_.name = fontName_.trimmed();
            fonts_.insert(fontNum_, font_);
        }
        fontOpen_ = false;
        fontName_.clear();
        font_ = Font{};
    }

    void CommitColour()
    {
        colours_.push_back(colourSet_ ? std::optional<QColor>(colour_) : std::nullopt);
        colour_ = QColor(0, 0, 0);
        colourSet_ = false;
    }

    // ---- text ----

    QString Decode(const QByteArray& bytes, int cp)
    {
        if (cp != 1252) {
            auto it = decoders_.find(cp);
            if (it == decoders_.end())
                it = decoders_.emplace(cp, QStringDecoder(CodePageName(cp).constData())).first;
            if (it->second.isValid()) {
                QString s = it->second.decode(bytes);
                it->second.resetState();
                return s;
            }
        }
        return DecodeCp1252(bytes);
    }

    int TextCodePage()
    {
        const int num = Top().chr.font < 0 ? deff_ : Top().chr.font;
        const auto it = fonts_.constFind(num);
        return it == fonts_.constEnd() ? ansiCp_ : FontCodePage(*it);
    }

    // Starts the new paragraph and run that the next character, next,
    // belongs to.
    void PrepareRun(char16_t next)
    {
        if (needBlock_) {
            cursor_.insertBlock(QTextBlockFormat(), Format(Top().chr, Script::Latin));
            needBlock_ = false;
        }
        paraEmpty_ = false;
        if (Top().chr != runState_) {
            FlushRun();
            runState_ = Top().chr;
        }
        // A footnote's mark and its text are two words.
        if (noteGap_) {
            noteGap_ = false;
            if (pendingTabs_ == 0 && next != u' ' && next != u'\t' && next != 0x00A0) {
                DecodeTextBytes();
                run_ += QLatin1Char(' ');
            }
        }
        if (pendingTabs_ > 0) {
            DecodeTextBytes();
            run_ += QString(pendingTabs_, QLatin1Char('\t'));
            pendingTabs_ = 0;
        }
    }

    // A character as written in the text: Symbol-font text is re-coded.
    void TextChar(char16_t c)
    {
        AppendChar(Top().chr.symbol && c >= 0x20 && c < 0x100 ? SymbolChar(uchar(c)) : c);
    }

    void AppendChar(char16_t c)
    {
        const CharState& s = Top().chr;
        if (s.hidden || s.deleted)
            return;
        PrepareRun(c);
        DecodeTextBytes();
        run_ += QChar(c);
    }

    void TextByte(uchar b)
    {
        const CharState& s = Top().chr;
        if (s.hidden || s.deleted)
            return;
        if (s.symbol) {
            AppendChar(SymbolChar(b));
            return;
        }
        PrepareRun(b);
        const int cp = TextCodePage();
        if (!bytes_.isEmpty() && cp != bytesCp_)
            DecodeTextBytes();
        bytesCp_ = cp;
        bytes_ += char(b);
    }

    void DecodeTextBytes()
    {
        if (!bytes_.isEmpty()) {
            run_ += Decode(bytes_, bytesCp_);
            bytes_.clear();
        }
    }

    void FlushRun()
    {
        DecodeTextBytes();
        if (run_.isEmpty())
            return;
        Sanitise(run_);
        const CharState& s = runState_;
        if (s.complex == Assoc{} && s.eastAsian == Assoc{}) {
            cursor_.insertText(run_, Format(s, Script::Latin));
            script_ = Script::Latin;
        } else {
            // Complex and East Asian text take their own properties; spaces
            // and punctuation go with the text before them.
            qsizetype from = 0;
            Script current = Script::Weak;
            for (qsizetype i = 0; i < run_.size(); ++i) {
                Script sc = ScriptOf(run_[i].unicode());
                if (sc == Script::Weak)
                    sc = current == Script::Weak ? script_ : current;
                if (current != Script::Weak && sc != current) {
                    cursor_.insertText(run_.mid(from, i - from), Format(s, current));
                    from = i;
                }
                current = sc;
            }
            cursor_.insertText(run_.mid(from), Format(s, current));
            script_ = current;
        }
        run_.clear();
    }

    QTextCharFormat Format(const CharState& s, Script script) const
    {
        const Assoc* a = script == Script::Complex     ? &s.complex
                         : script == Script::EastAsian ? &s.eastAsian
                                                       : nullptr;
        int fontNum = s.font < 0 ? deff_ : s.font;
        int halfPoints = s.halfPoints;
        bool bold = s.bold;
        bool italic = s.italic;
        if (a) {
            if (a->font != INT_MIN && fonts_.contains(a->font))
                fontNum = a->font;
            if (a->halfPoints > 0)
                halfPoints = a->halfPoints;
            if (a->bold >= 0)
                bold = a->bold;
            if (a->italic >= 0)
                italic = a->italic;
        }
        QTextCharFormat f;
        const auto font = fonts_.constFind(fontNum);
        if (font != fonts_.constEnd() && !font->name.isEmpty())
            f.setFontFamilies({font->name});
        f.setFontPointSize(s.centiPoints > 0 && halfPoints == s.halfPoints ? s.centiPoints / 100.0
                                                                            : halfPoints / 2.0);
        f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(italic);
        f.setFontUnderline(s.underline);
        f.setFontStrikeOut(s.strike);
        if (s.colour > 0 && size_t(s.colour) < colours_.size() && colours_[size_t(s.colour)])
            f.setForeground(*colours_[size_t(s.colour)]);
        if (!s.href.isEmpty()) {
            f.setAnchor(true);
            f.setAnchorHref(s.href);
        }
        return f;
    }

    void EndParagraph()
    {
        noteGap_ = false;
        FlushRun();
        if (needBlock_)
            cursor_.insertBlock(QTextBlockFormat(), Format(Top().chr, Script::Latin)); // an empty paragraph
        FinishParagraph();
        needBlock_ = true;
        paraEmpty_ = true;
        pendingTabs_ = 0;
        script_ = Script::Latin;
    }

    // Gives the paragraph the properties in force at its end, as RTF does.
    void FinishParagraph()
    {
        const ParaState& para = stack_.empty() ? lastPara_ : Top().para;
        QTextBlockFormat bf;
        bf.setAlignment(para.align);
        if (para.direction != 0)
            bf.setLayoutDirection(para.direction == 2 ? Qt::RightToLeft : Qt::LeftToRight);
        cursor_.setBlockFormat(bf);
        const bool bullet = listMark_ == ListMark::Bullet || (listMark_ == ListMark::None && para.bullet);
        listMark_ = ListMark::None;
        // Qt marks every item of a list as changed whenever one is added,
        // so one long list costs the square of its length. Bullets look the
        // same in lists of the same format: a long run of them is split.
        if (!bullet) {
            list_ = nullptr;
        } else if (list_ && listItems_ < MaxListItems) {
            list_->add(cursor_.block());
            ++listItems_;
        } else {
            QTextListFormat lf;
            lf.setStyle(QTextListFormat::ListDisc);
            lf.setIndent(1);
            list_ = cursor_.createList(lf);
            listItems_ = 1;
        }
    }

    QStringView in_;
    qsizetype pos_ = 0;
    bool rawBytes_;
    QTextCursor cursor_;

    std::vector<Group> stack_;
    int overflow_ = 0;
    bool done_ = false;
    int skip_ = 0; // characters still to skip after \u

    int ansiCp_ = 1252;
    int deff_ = 0;
    QHash<int, Font> fonts_;
    Font font_;
    int fontNum_ = 0;
    bool fontOpen_ = false;
    QString fontName_;
    QByteArray fontBytes_;
    std::vector<std::optional<QColor>> colours_;
    QColor colour_;
    bool colourSet_ = false;
    std::unordered_map<int, QStringDecoder> decoders_;

    ParaState lastPara_;
    ListMark listMark_ = ListMark::None;
    QTextList* list_ = nullptr;
    static constexpr int MaxListItems = 32;
    int listItems_ = 0;
    bool needBlock_ = false;
    bool paraEmpty_ = true;
    int pendingTabs_ = 0;
    Script script_ = Script::Latin; // of the last text in the paragraph

    QString side_;
    QByteArray sideBytes_;
    int sideCp_ = 1252;

    std::vector<Footnote> notes_;
    qsizetype noteBegin_ = 0;
    int noteCount_ = 0;
    int noteNumber_ = 0;
    bool replaying_ = false;
    bool noteGap_ = false; // a footnote's mark was just written
    bool afterStar_ = false; // the current word came right after \*

    CharState runState_;
    QString run_;
    QByteArray bytes_;
    int bytesCp_ = 1252;
};

bool LooksLikeRtf(QStringView text, qsizetype* start)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i].isSpace() || text[i] == QChar(0xFEFF)))
        ++i;
    *start = i;
    return text.mid(i).startsWith(u"{\\rtf");
}

bool Load(QStringView text, bool rawBytes, QTextDocument* doc)
{
    qsizetype start = 0;
    if (!doc || !LooksLikeRtf(text, &start))
        return false;
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    Reader(text.mid(start), rawBytes, doc).Run();
    doc->setUndoRedoEnabled(undo);
    return true;
}

} // namespace

bool RtfToDocument(const QString& rtf, QTextDocument* doc)
{
    return Load(rtf, false, doc);
}

bool RtfToDocument(const QByteArray& rtf, QTextDocument* doc)
{
    QByteArrayView bytes(rtf);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return Load(QString::fromLatin1(bytes), true, doc);
}

void LoadNotesText(const QString& stored, QTextDocument* doc)
{
    if (!doc)
        return;
    if (stored.isEmpty() || stored == QString(QChar(0))) {
        doc->clear();
        return;
    }
    if (!RtfToDocument(stored, doc))
        doc->setPlainText(stored);
}

QString NotesPlainText(const QString& stored, QTextDocument& scratch)
{
    if (stored.isEmpty() || stored == QString(QChar(0)))
        return QString();
    LoadNotesText(stored, &scratch);
    return scratch.toPlainText();
}

} // namespace tivomar
