#pragma once

#include <QColor>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <ostream>
#include <vector>

namespace tivomar::test {

// A character run as the editor shows it, with every property resolved
// against the document's default font, so that an unset family and an
// explicit one naming the default compare equal.
struct TextRun {
    QString text;
    QString family;
    double points = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    QColor colour; // invalid: automatic
    bool operator==(const TextRun&) const = default;
};

struct Paragraph {
    Qt::Alignment align = Qt::AlignLeft;
    bool bullet = false;
    std::vector<TextRun> runs;
    bool operator==(const Paragraph&) const = default;
};

inline TextRun Resolve(const QTextDocument& doc, const QTextCharFormat& f, const QString& text)
{
    TextRun r;
    r.text = text;
    const QStringList fams = f.fontFamilies().toStringList();
    r.family = fams.isEmpty() ? doc.defaultFont().family() : fams.first();
    r.points = f.fontPointSize() > 0 ? f.fontPointSize() : doc.defaultFont().pointSizeF();
    r.bold = f.fontWeight() >= QFont::DemiBold;
    r.italic = f.fontItalic();
    r.underline = f.fontUnderline();
    r.strike = f.fontStrikeOut();
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        r.colour = f.foreground().color();
    return r;
}

// The document as paragraphs of runs; adjacent fragments with the same
// properties are one run, however the document happened to split them.
inline std::vector<Paragraph> Dump(const QTextDocument& doc)
{
    std::vector<Paragraph> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        Paragraph p;
        p.align = b.blockFormat().alignment() & (Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute);
        p.bullet = b.textList() != nullptr;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            TextRun r = Resolve(doc, it.fragment().charFormat(), it.fragment().text());
            if (!p.runs.empty()) {
                TextRun& last = p.runs.back();
                TextRun probe = r;
                probe.text = last.text;
                if (probe == last) {
                    last.text += r.text;
                    continue;
                }
            }
            p.runs.push_back(r);
        }
        out.push_back(p);
    }
    return out;
}

inline void PrintTo(const TextRun& r, std::ostream* os)
{
    *os << '"' << r.text.toStdString() << "\" " << r.family.toStdString() << ' ' << r.points
        << (r.bold ? " b" : "") << (r.italic ? " i" : "") << (r.underline ? " u" : "")
        << (r.strike ? " s" : "") << (r.colour.isValid() ? " " + r.colour.name().toStdString() : "");
}

inline void PrintTo(const Paragraph& p, std::ostream* os)
{
    *os << "\n  [align " << int(p.align) << (p.bullet ? " bullet" : "") << "]";
    for (const TextRun& r : p.runs) {
        *os << "\n    ";
        PrintTo(r, os);
    }
}

} // namespace tivomar::test
