#include "notes/RtfWriter.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>

namespace tivomar {

namespace {

// Character properties as RTF sees them; indexes point into the font and
// colour tables (colour 0 is "automatic").
struct RunFormat {
    int font = 0;
    int halfPoints = 24;
    int centiPoints = 0; // a size \fs cannot hold, in hundredths of a point
    int colour = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
};

// The properties written for complex-script or East Asian text.
struct Assoc {
    int font = 0;
    int halfPoints = 0;
    bool bold = false;
    bool italic = false;
    bool operator==(const Assoc&) const = default;
};

enum class Scripts : uint8_t { None = 0, Complex = 1, EastAsian = 2 };

// Which script-specific properties a piece of text needs; the ranges agree
// with the reader's.
uint8_t ScriptsIn(QStringView text)
{
    uint8_t found = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x0590)
            continue;
        if (c < 0x1000 || (c >= 0x1780 && c < 0x1800) || (c >= 0xFB1D && c < 0xFE00) || (c >= 0xFE70 && c < 0xFF00))
            found |= uint8_t(Scripts::Complex);
        else if ((c >= 0x1100 && c < 0x1200) || (c >= 0x2E80 && c < 0xA000) || (c >= 0xA960 && c < 0xA980) ||
                 (c >= 0xAC00 && c < 0xD7B0) || (c >= 0xF900 && c < 0xFB00) || (c >= 0xFE30 && c < 0xFE50) ||
                 (c >= 0xFF00 && c < 0xFFF0) || (c >= 0xD840 && c < 0xD8C0))
            found |= uint8_t(Scripts::EastAsian);
    }
    return found;
}

QString FamilyOf(const QTextCharFormat& fmt, const QString& fallback)
{
    const QStringList families = fmt.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    return fallback;
}

class Writer {
public:
    explicit Writer(const QTextDocument& doc)
        : doc_(doc)
        , defaultFamily_(doc.defaultFont().family())
    {
        const qreal pt = doc.defaultFont().pointSizeF();
        defaultHalfPoints_ = pt > 0 ? HalfPoints(pt) : 24;
        defaultCentiPoints_ = pt > 0 ? CentiPoints(pt) : 0;
    }

    QString Write()
    {
        FontIndex(defaultFamily_); // \deff0 is the document's own font
        // One buffer of about the final size: a note is written at every
        // keystroke, and growing a large text step by step costs more than
        // writing it.
        body_.reserve(qsizetype(doc_.characterCount()) * 4 + 4096);
        WriteBody();

        QString out;
        out += QLatin1String("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl");
        for (int i = 0; i < fonts_.size(); ++i) {
            out += QStringLiteral("{\\f%1\\fnil\\fcharset%2 ").arg(i).arg(i == symbolFont_ ? 2 : 0);
            QString name;
            AppendText(name, fonts_[i]);
            name.replace(QLatin1Char(';'), QLatin1String("\\'3b")); // a bare ';' ends the entry
            out += name;
            out += QLatin1String(";}");
        }
        out += QLatin1String("}\r\n{\\colortbl ;");
        for (const QColor& c : colours_)
            out += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(c.red()).arg(c.green()).arg(c.blue());
        // Word processors read a document differently when they know who
        // wrote it (LibreOffice keeps runs of spaces only then).
        out += QLatin1String("}\r\n{\\*\\generator Tivomar " TIVOMAR_VERSION ";}\\viewkind4\\uc1");
        // The tables go in front of the body, within the room kept for them.
        body_.prepend(out);
        body_ += QLatin1String("}\r\n");
        return std::move(body_);
    }

private:
    // \fs counts half points; a size between them is written as the
    // nearest one, and exactly beside it for our own reader.
    static int HalfPoints(qreal pt) { return std::clamp(int(std::lround(pt * 2)), 1, 32767); }
    static int CentiPoints(qreal pt)
    {
        const qreal half = pt * 2;
        if (std::abs(half - std::round(half)) < 1e-6 || pt <= 0 || pt > 16383)
            return 0;
        return int(std::lround(pt * 100));
    }

    int FontIndex(const QString& family)
    {
        auto it = fontIndex_.constFind(family);
        if (it != fontIndex_.constEnd())
            return *it;
        fonts_.append(family);
        fontIndex_.insert(family, int(fonts_.size() - 1));
        return int(fonts_.size() - 1);
    }

    int ColourIndex(const QColor& c)
    {
        const QRgb key = c.rgb() | 0xff000000u;
        auto it = colourIndex_.constFind(key);
        if (it != colourIndex_.constEnd())
            return *it;
        colours_.append(QColor::fromRgb(key));
        colourIndex_.insert(key, int(colours_.size()));
        return int(colours_.size());
    }

    RunFormat Resolve(const QTextCharFormat& fmt)
    {
        RunFormat r;
        r.font = FontIndex(FamilyOf(fmt, defaultFamily_));
        const qreal pt = fmt.fontPointSize();
        r.halfPoints = pt > 0 ? HalfPoints(pt) : defaultHalfPoints_;
        r.centiPoints = pt > 0 ? CentiPoints(pt) : defaultCentiPoints_;
        if (fmt.hasProperty(QTextFormat::ForegroundBrush) && fmt.foreground().style() != Qt::NoBrush)
            r.colour = ColourIndex(fmt.foreground().color());
        r.bold = fmt.fontWeight() >= QFont::DemiBold;
        r.italic = fmt.fontItalic();
        r.underline = fmt.fontUnderline();
        r.strike = fmt.fontStrikeOut();
        return r;
    }

    void Word(QLatin1String word, int param = INT_MIN)
    {
        body_ += QLatin1Char('\\');
        body_ += word;
        if (param != INT_MIN) {
            // Digits through a small buffer: no text allocated per word.
            char digits[12];
            char* end = digits + sizeof digits;
            char* at = end;
            long long v = param;
            const bool negative = v < 0;
            if (negative)
                v = -v;
            do {
                *--at = char('0' + v % 10);
                v /= 10;
            } while (v > 0);
            if (negative)
                *--at = '-';
            body_ += QLatin1String(at, end);
        }
        delimit_ = true;
    }

    void Switch(QLatin1String on, QLatin1String off, bool want, bool& have)
    {
        if (want != have)
            Word(want ? on : off);
        have = want;
    }

    void SwitchTo(const RunFormat& r)
    {
        if (r.font != cur_.font)
            Word(QLatin1String("f"), r.font);
        if (r.halfPoints != cur_.halfPoints || r.centiPoints != cur_.centiPoints)
            Word(QLatin1String("fs"), r.halfPoints);
        if (r.centiPoints != 0 && (r.halfPoints != cur_.halfPoints || r.centiPoints != cur_.centiPoints)) {
            body_ += QStringLiteral("{\\*\\tivomarfs%1}").arg(r.centiPoints);
            delimit_ = false;
        }
        cur_.centiPoints = r.centiPoints;
        if (r.colour != cur_.colour)
            Word(QLatin1String("cf"), r.colour);
        cur_.font = r.font;
        cur_.halfPoints = r.halfPoints;
        cur_.colour = r.colour;
        Switch(QLatin1String("b"), QLatin1String("b0"), r.bold, cur_.bold);
        Switch(QLatin1String("i"), QLatin1String("i0"), r.italic, cur_.italic);
        Switch(QLatin1String("ul"), QLatin1String("ulnone"), r.underline, cur_.underline);
        Switch(QLatin1String("strike"), QLatin1String("strike0"), r.strike, cur_.strike);
    }

    // Complex-script and East Asian text take their size, emphasis and font
    // from the associated properties in word processors: written once a run
    // needs them and kept equal to the run's own from then on, so every
    // character reads back alike.
    void SwitchScripts(const RunFormat& r, uint8_t scripts)
    {
        const Assoc want{r.font, r.halfPoints, r.bold, r.italic};
        const auto write = [&](std::optional<Assoc>& have, Scripts which, QLatin1String open, QLatin1String close) {
            if (have == want || (!have && !(scripts & uint8_t(which))))
                return;
            Word(open);
            Word(QLatin1String("af"), want.font);
            Word(QLatin1String("afs"), want.halfPoints);
            Word(want.bold ? QLatin1String("ab") : QLatin1String("ab0"));
            Word(want.italic ? QLatin1String("ai") : QLatin1String("ai0"));
            Word(close);
            have = want;
        };
        write(complex_, Scripts::Complex, QLatin1String("rtlch"), QLatin1String("ltrch"));
        write(eastAsian_, Scripts::EastAsian, QLatin1String("dbch"), QLatin1String("loch"));
    }

    // A link's text goes into a HYPERLINK field; what the field's groups set
    // ends with them.
    void OpenLink(const QString& href)
    {
        saved_ = {cur_, complex_, eastAsian_};
        QString target = href;
        target.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        target.replace(QLatin1Char('"'), QLatin1String("\\\""));
        body_ += QLatin1String("{\\field{\\*\\fldinst HYPERLINK \"");
        AppendText(body_, target);
        body_ += QLatin1String("\"}{\\fldrslt ");
        delimit_ = false;
        link_ = href;
    }

    void CloseLink()
    {
        if (link_.isEmpty())
            return;
        body_ += QLatin1String("}}");
        std::tie(cur_, complex_, eastAsian_) = saved_;
        delimit_ = false;
        link_.clear();
    }

    // Appends text with RTF escapes; control characters other than tab and
    // line separator have no place in a note and are dropped.
    static bool NeedsNoEscape(char16_t u) { return u >= 0x20 && u < 0x7f && u != u'\\' && u != u'{' && u != u'}'; }

    static void AppendText(QString& out, QStringView text, bool* delimit = nullptr)
    {
        const QChar* data = text.constData();
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            // A run that needs no escape goes in whole: most of a note is one.
            qsizetype end = i;
            while (end < n && NeedsNoEscape(data[end].unicode()))
                ++end;
            if (end > i) {
                if (delimit && *delimit) {
                    out += QLatin1Char(' ');
                    *delimit = false;
                }
                out.append(data + i, end - i);
                i = end - 1;
                continue;
            }
            const QChar ch = data[i];
            const char16_t u = ch.unicode();
            const bool isWord = u == u'\t' || u == 0x2028 || u >= 0x80;
            if (delimit && *delimit && !isWord) {
                out += QLatin1Char(' ');
                *delimit = false;
            }
            if (u == u'\\' || u == u'{' || u == u'}') {
                out += QLatin1Char('\\');
                out += ch;
            } else if (u == u'\t') {
                out += QLatin1String("\\tab");
                if (delimit)
                    *delimit = true;
            } else if (u == 0x2028) {
                out += QLatin1String("\\line");
                if (delimit)
                    *delimit = true;
            } else if (u == QChar::ObjectReplacementCharacter || u < 0x20 || u == 0x7f) {
                continue;
            } else if (u < 0x80) {
                out += ch;
            } else {
                out += QLatin1String("\\u");
                out += QString::number(int(int16_t(u)));
                out += QLatin1Char('?');
                if (delimit)
                    *delimit = false;
            }
        }
    }

    void WriteBody()
    {
        for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next()) {
            body_ += QLatin1String("\r\n");
            Word(QLatin1String("pard"));
            const bool bullet = b.textList() != nullptr;
            if (b.textDirection() == Qt::RightToLeft)
                Word(QLatin1String("rtlpar"));
            if (bullet) {
                if (symbolFont_ < 0) {
                    // An entry of its own: text in a font named Symbol is
                    // Unicode and must not be read in the Symbol encoding.
                    fonts_.append(QStringLiteral("Symbol"));
                    symbolFont_ = int(fonts_.size() - 1);
                }
                // Written the way word processors write it: the visible
                // bullet for old readers, the \pn description for the rest.
                body_ += QStringLiteral("{\\pntext\\f%1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf%1\\pnindent0{\\pntxtb\\'B7}}")
                             .arg(symbolFont_);
                delimit_ = false;
                Word(QLatin1String("fi"), -360);
                Word(QLatin1String("li"), 720);
            }
            switch (b.blockFormat().alignment() & (Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute)) {
            case Qt::AlignHCenter:
                Word(QLatin1String("qc"));
                break;
            case Qt::AlignRight:
                Word(QLatin1String("qr"));
                break;
            case Qt::AlignJustify:
                Word(QLatin1String("qj"));
                break;
            default:
                break;
            }
            bool any = false;
            // The block's text once; each fragment is a view into it.
            const QString blockText = b.text();
            const int blockStart = b.position();
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment frag = it.fragment();
                // Fragments share a few formats; each is resolved once.
                auto known = resolved_.constFind(frag.charFormatIndex());
                if (known == resolved_.constEnd()) {
                    const QTextCharFormat fmt = frag.charFormat();
                    known = resolved_.insert(frag.charFormatIndex(),
                                             {Resolve(fmt), fmt.isAnchor() ? fmt.anchorHref() : QString()});
                }
                const QString& href = known->href;
                if (href != link_) {
                    CloseLink();
                    if (!href.isEmpty())
                        OpenLink(href);
                }
                const QStringView text = QStringView(blockText).mid(frag.position() - blockStart, frag.length());
                const RunFormat& r = known->run;
                SwitchTo(r);
                SwitchScripts(r, ScriptsIn(text));
                AppendText(body_, text, &delimit_);
                any = true;
            }
            CloseLink();
            if (!any)
                SwitchTo(Resolve(b.charFormat())); // keeps an empty line's size
            Word(QLatin1String("par"));
        }
    }

    const QTextDocument& doc_;
    QString defaultFamily_;
    int defaultHalfPoints_ = 24;
    int defaultCentiPoints_ = 0;
    QList<QString> fonts_;
    QHash<QString, int> fontIndex_;
    QList<QColor> colours_;
    QHash<QRgb, int> colourIndex_;
    int symbolFont_ = -1;
    QString body_;
    struct Resolved {
        RunFormat run;
        QString href;
    };
    QHash<int, Resolved> resolved_;
    RunFormat cur_;
    std::optional<Assoc> complex_;
    std::optional<Assoc> eastAsian_;
    QString link_;
    std::tuple<RunFormat, std::optional<Assoc>, std::optional<Assoc>> saved_;
    bool delimit_ = false;
};

} // namespace

QString DocumentToRtf(const QTextDocument& doc)
{
    return Writer(doc).Write();
}

} // namespace tivomar
