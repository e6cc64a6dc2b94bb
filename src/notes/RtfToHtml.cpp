#include "notes/RtfToHtml.h"

#include "notes/RtfReader.h"

#include <QLocale>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <cmath>

namespace tivomar {

namespace {

// Ends a paragraph in the walk; also taken as one when typed in the notes.
constexpr char16_t kMarker = 0x1f;
constexpr int kResponsiveEvery = 4096;

// The properties of one character that the walk compares.
struct CharProps {
    bool underline = false;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    QString face;
    QString sizeText;
    QRgb colour = 0;  // 0xRRGGBB
};

// Windows rich-text alignment values: 0 left, 1 right, 2 center.
int AlignmentOf(const QTextBlock& b)
{
    switch (b.blockFormat().alignment() & (Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute)) {
    case Qt::AlignRight:
        return 1;
    case Qt::AlignHCenter:
        return 2;
    default:
        return 0;  // justified text has no attribute value of its own here
    }
}

QString SizeText(double points)
{
    if (points == 0 || std::isnan(points))
        return QStringLiteral("1");
    return QString::number(points, 'g', QLocale::FloatingPointShortest);
}

CharProps PropsOf(const QTextCharFormat& f, const QString& defaultFamily, double defaultPoints)
{
    CharProps p;
    p.underline = f.fontUnderline() || f.underlineStyle() != QTextCharFormat::NoUnderline;
    p.bold = f.fontWeight() >= QFont::DemiBold;
    p.italic = f.fontItalic();
    p.strike = f.fontStrikeOut();
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        p.face = families.first();
    else if (const QString family = f.stringProperty(QTextFormat::FontFamily); !family.isEmpty())
        p.face = family;
    else
        p.face = defaultFamily;
    const double points = f.fontPointSize();
    p.sizeText = SizeText(points > 0 ? points : defaultPoints);
    // Text without a colour of its own shows in the default colour, black.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        p.colour = f.foreground().color().rgb() & 0xFFFFFF;
    return p;
}

// A font name is the only text of the notes that lands inside an attribute:
// a quote or bracket in it must not end the attribute or the tag.
QString EscapeAttribute(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        default: out += c; break;
        }
    }
    return out;
}

// Runs of spaces, replaced six at a time, then five, four, three, two: a run
// keeps one plain space at its end exactly when its length leaves 1 modulo 6.
QString NonBreakingSpaceRuns(const QString& html)
{
    QString out;
    out.reserve(html.size() + html.size() / 8);
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n;) {
        if (html[i] != u' ') {
            const qsizetype next = html.indexOf(u' ', i);
            const qsizetype end = next < 0 ? n : next;
            out += QStringView(html).mid(i, end - i);
            i = end;
            continue;
        }
        qsizetype run = 0;
        while (i + run < n && html[i + run] == u' ')
            ++run;
        i += run;
        const bool keepOne = run % 6 == 1;
        for (qsizetype k = keepOne ? 1 : 0; k < run; ++k)
            out += QLatin1String("&nbsp;");
        if (keepOne)
            out += u' ';
    }
    return out;
}

class Walk {
public:
    Walk(qsizetype expectedChars, const KeepResponsive& keepResponsive)
        : keepResponsive_(keepResponsive)
    {
        html_.reserve(expectedChars + expectedChars / 4 + 256);
    }

    // The tags for one character position whose selected text is not empty.
    void Position(int alignment, bool bulleted, const CharProps& p)
    {
        if (alignment != alignment_) {
            alignment_ = alignment;
            html_ += alignment == 1   ? QLatin1String("<p align=right>")
                     : alignment == 2 ? QLatin1String("<p align=center>")
                                      : QLatin1String("<p align=left>");
        }
        Toggle(underline_, p.underline, QLatin1String("<u>"), QLatin1String("</u>"));
        Toggle(bold_, p.bold, QLatin1String("<b>"), QLatin1String("</b>"));
        Toggle(italic_, p.italic, QLatin1String("<i>"), QLatin1String("</i>"));
        Toggle(strike_, p.strike, QLatin1String("<s>"), QLatin1String("</s>"));
        Bullet(bulleted);
        if (p.face != face_ || p.sizeText != sizeText_ || qint64(p.colour) != colour_) {
            face_ = p.face;
            sizeText_ = p.sizeText;
            colour_ = p.colour;
            const double legacy = std::nearbyint(p.sizeText.toDouble() * 4 / 18) + 0.0;  // halves to even
            html_ += QLatin1String("</font><font face=\"");
            html_ += EscapeAttribute(face_);
            html_ += QLatin1String("\" size=");
            html_ += QString::number(legacy, 'f', 0);
            html_ += QLatin1String(" style=\"font-size:");
            html_ += sizeText_;
            html_ += QLatin1String("pt\" color=#");
            html_ += QStringLiteral("%1").arg(p.colour, 6, 16, QLatin1Char('0')).toUpper();
            html_ += u'>';
        }
    }

    // Only the bullet can change between characters of one fragment: a
    // character 31 inside a bulleted paragraph closes its span, and the
    // next character opens a new one.
    void Bullet(bool bulleted)
    {
        if (bulleted != bullet_) {
            html_ += bulleted ? QLatin1String("<span>&#8226;&nbsp;") : QLatin1String("</span>");
            bullet_ = spanOpen_ = bulleted;
        }
    }

    void Text(QChar c)
    {
        switch (c.unicode()) {
        case kMarker:
            if (spanOpen_) {
                html_ += QLatin1String("</span>");
                spanOpen_ = bullet_ = false;
            }
            html_ += QLatin1String("<br>\r\n");
            break;
        // A line break inside a paragraph shows as one, without ending the
        // paragraph's bullet span.
        case QChar::LineSeparator: html_ += QLatin1String("<br>\r\n"); break;
        case u'<': html_ += QLatin1String("&lt;"); break;
        case u'>': html_ += QLatin1String("&gt;"); break;
        default: html_ += c; break;
        }
        if (++sinceResponsive_ >= kResponsiveEvery) {
            sinceResponsive_ = 0;
            if (keepResponsive_)
                keepResponsive_();
        }
    }

    QString Finish() { return NonBreakingSpaceRuns(html_); }

private:
    void Toggle(bool& state, bool now, QLatin1String open, QLatin1String close)
    {
        if (now != state) {
            state = now;
            html_ += now ? open : close;
        }
    }

    const KeepResponsive& keepResponsive_;
    int sinceResponsive_ = 0;
    QString html_;
    int alignment_ = -1;
    bool underline_ = false;
    bool bold_ = false;
    bool italic_ = false;
    bool strike_ = false;
    bool bullet_ = false;
    bool spanOpen_ = false;
    QString face_;
    QString sizeText_;
    qint64 colour_ = -1;
};

// The walk over every character position, done a fragment at a time: inside
// a fragment all characters share their properties, so only the first one
// can emit tags. Every paragraph ends with the marker, formatted as its last
// character (an empty one as the paragraph's own character format). The
// positions of the paragraph breaks and the one behind the text select no
// text and repeat the marker's properties, so they add nothing.
QString Convert(const QTextDocument& doc, const KeepResponsive& keepResponsive)
{
    const QFont defaultFont = doc.defaultFont();
    const QString defaultFamily = defaultFont.family();
    const double defaultPoints = std::max<double>(defaultFont.pointSizeF(), 0);

    Walk walk(doc.characterCount(), keepResponsive);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const int alignment = AlignmentOf(b);
        const bool bulleted = b.textList() != nullptr;
        CharProps props;
        bool any = false;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QString text = frag.text();
            if (text.isEmpty())
                continue;
            props = PropsOf(frag.charFormat(), defaultFamily, defaultPoints);
            walk.Position(alignment, bulleted, props);
            walk.Text(text[0]);
            for (qsizetype i = 1; i < text.size(); ++i) {
                walk.Bullet(bulleted);
                walk.Text(text[i]);
            }
            any = true;
        }
        if (!any)
            props = PropsOf(b.charFormat(), defaultFamily, defaultPoints);
        walk.Position(alignment, bulleted, props);
        walk.Text(QChar(kMarker));
    }
    return walk.Finish();
}

// Set while a conversion runs on this thread.
thread_local bool converting = false;

class ConversionGuard {
public:
    ConversionGuard()
        : owner_(!converting)
    {
        converting = true;
    }
    ~ConversionGuard()
    {
        if (owner_)
            converting = false;
    }
    ConversionGuard(const ConversionGuard&) = delete;
    ConversionGuard& operator=(const ConversionGuard&) = delete;
    bool Owner() const { return owner_; }

private:
    bool owner_;
};

}  // namespace

QString DocumentToHtmlStream(const QTextDocument& doc, const KeepResponsive& keepResponsive)
{
    const ConversionGuard guard;
    if (!guard.Owner())
        return {};
    return Convert(doc, keepResponsive);
}

QString RtfToHtml(const QString& rtf, const KeepResponsive& keepResponsive)
{
    const ConversionGuard guard;
    if (!guard.Owner())
        return {};
    QTextDocument doc;
    LoadNotesText(rtf, &doc);
    return Convert(doc, keepResponsive);
}

}  // namespace tivomar
