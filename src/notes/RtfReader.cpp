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
    ListText, Ls, Char, SkipDest, Cell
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
            {"pard", {Kw::Pard}}, {"par", {Kw::Par}}, {"row", {Kw::Par}}, {"nestrow", {Kw::Par}},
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
              "falt", "filetbl", "fldinst", "fontemb", "fontfile", "footer", "footerf", "footerl",
              "footerr", "footnote", "ftncn", "ftnsep", "ftnsepc", "generator", "header", "headerf",
              "headerl", "headerr", "info", "keywords", "latentstyles", "listoverridetable", "listtable",
              "nonshppict", "object", "objdata", "operator", "pgdsctbl", "pict", "printim", "private",
              "revtbl", "revtim", "rsidtbl", "rxe", "shp", "shpinst", "shppict", "sp", "stylesheet",
              "subject", "tc", "themedata", "title", "txe", "userprops", "xe", "xmlnstbl"})
            t.emplace(w, KwInfo{Kw::SkipDest});
        return t;
    }();
    return table;
}

enum class Dest : uint8_t { Text, FontTable, ColourTable, Skip };

struct CharState {
    int font = -1; // -1: the document's default font (\deff)
    int halfPoints = DefaultHalfPoints;
    int colour = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool operator==(const CharState&) const = default;
};

struct Group {
    CharState chr;
    Dest dest = Dest::Text;
    int uc = 1;
    bool ignorable = false; // \* seen: an unknown destination word skips the group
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
        while (pos_ < in_.size() && !done_) {
            const char16_t c = in_[pos_++].unicode();
            if (c == u'{')
                OpenGroup();
            else if (c == u'}')
                CloseGroup();
            else if (c == u'\\')
                Control();
            else
                Char(c);
        }
        FlushRun();
        if (!needBlock_)
            FinishParagraph();
        cursor_.endEditBlock();
    }

private:
    Group& Top() { return stack_.back(); }

    void OpenGroup()
    {
        skip_ = 0;
        if (int(stack_.size()) >= MaxDepth) {
            ++overflow_;
            return;
        }
        Group g = stack_.empty() ? Group{} : Top();
        g.ignorable = false;
        stack_.push_back(g);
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
        if (Top().dest == Dest::FontTable)
            CommitFont();
        stack_.pop_back();
        if (stack_.empty())
            done_ = true; // the document's own group is closed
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
        if (g.ignorable) {
            g.ignorable = false;
            if (it == table.end() || it->second.kw != Kw::Pn) {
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
            if (Top().dest == Dest::Text)
                TextByte(uchar(value));
            else if (Top().dest == Dest::FontTable)
                FontByte(uchar(value));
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
                TextChar(0x00A0);
            return;
        case u'_':
            if (g.dest == Dest::Text)
                TextChar(0x2011);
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
                FontChar(char16_t(p));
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
        case Dest::Text:
            break;
        }

        CharState& s = g.chr;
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
        case Kw::F: s.font = p; break;
        case Kw::Fs: s.halfPoints = p > 0 ? std::min(p, MaxHalfPoints) : DefaultHalfPoints; break;
        case Kw::Cf: s.colour = std::max(0, p); break;
        case Kw::B: s.bold = on; break;
        case Kw::I: s.italic = on; break;
        case Kw::Ul: s.underline = on; break;
        case Kw::UlNone: s.underline = false; break;
        case Kw::Strike: s.strike = on; break;
        case Kw::Plain: s = CharState{}; break;
        case Kw::Pard:
            align_ = Qt::AlignLeft;
            bullet_ = false;
            break;
        case Kw::Par: EndParagraph(); break;
        case Kw::Line: TextChar(QChar::LineSeparator); break;
        case Kw::Tab:
        case Kw::Cell: TextChar(u'\t'); break;
        case Kw::Char: TextChar(info.ch); break;
        case Kw::U:
            TextChar(char16_t(p)); // negative values wrap to the upper half as intended
            skip_ = g.uc;
            break;
        case Kw::Uc: g.uc = std::max(0, p); break;
        case Kw::Ql: align_ = Qt::AlignLeft; break;
        case Kw::Qc: align_ = Qt::AlignHCenter; break;
        case Kw::Qr: align_ = Qt::AlignRight; break;
        case Kw::Qj: align_ = Qt::AlignJustify; break;
        case Kw::Pn:
        case Kw::PnText:
        case Kw::ListText:
            // The bullet's own description and visible text: the list
            // paragraph is noted, the content is not note text.
            bullet_ = true;
            g.dest = Dest::Skip;
            break;
        case Kw::Ls: bullet_ = p > 0; break;
        case Kw::SkipDest: g.dest = Dest::Skip; break;
        default: break;
        }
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

    // Starts the new paragraph and run that the next character belongs to.
    void PrepareRun()
    {
        if (needBlock_) {
            cursor_.insertBlock(QTextBlockFormat(), Format(Top().chr));
            needBlock_ = false;
        }
        if (Top().chr != runState_) {
            FlushRun();
            runState_ = Top().chr;
        }
    }

    void TextChar(char16_t c)
    {
        PrepareRun();
        DecodeTextBytes();
        run_ += QChar(c);
    }

    void TextByte(uchar b)
    {
        PrepareRun();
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
        cursor_.insertText(run_, Format(runState_));
        run_.clear();
    }

    QTextCharFormat Format(const CharState& s) const
    {
        QTextCharFormat f;
        const auto font = fonts_.constFind(s.font < 0 ? deff_ : s.font);
        if (font != fonts_.constEnd() && !font->name.isEmpty())
            f.setFontFamilies({font->name});
        f.setFontPointSize(s.halfPoints / 2.0);
        f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(s.italic);
        f.setFontUnderline(s.underline);
        f.setFontStrikeOut(s.strike);
        if (s.colour > 0 && size_t(s.colour) < colours_.size() && colours_[size_t(s.colour)])
            f.setForeground(*colours_[size_t(s.colour)]);
        return f;
    }

    void EndParagraph()
    {
        FlushRun();
        if (needBlock_)
            cursor_.insertBlock(QTextBlockFormat(), Format(Top().chr)); // an empty paragraph
        FinishParagraph();
        needBlock_ = true;
    }

    // Gives the paragraph the properties in force at its end, as RTF does.
    void FinishParagraph()
    {
        QTextBlockFormat bf;
        bf.setAlignment(align_);
        cursor_.setBlockFormat(bf);
        if (!bullet_) {
            list_ = nullptr;
        } else if (list_) {
            list_->add(cursor_.block());
        } else {
            QTextListFormat lf;
            lf.setStyle(QTextListFormat::ListDisc);
            lf.setIndent(1);
            list_ = cursor_.createList(lf);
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

    Qt::Alignment align_ = Qt::AlignLeft;
    bool bullet_ = false;
    QTextList* list_ = nullptr;
    bool needBlock_ = false;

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

} // namespace tivomar
