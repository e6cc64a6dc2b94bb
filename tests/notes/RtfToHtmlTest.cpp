/*
 * Checks the conversion of notes to a legacy HTML tag stream. Most cases build a document through
 * a cursor, write it with DocumentToRtf and convert the RTF with RtfToHtml. A second set passes
 * the document straight to DocumentToHtmlStream, to reach characters and sizes the RTF layer does
 * not carry. Expected output is compared as exact strings built from a few pieces: an alignment
 * paragraph tag, a closing-then-opening font tag, a bullet span and a CRLF line break. The last
 * tests cover escaping in font names, the progress callback with its refusal of nested
 * conversions, and notes that are plain text.
 */
#include "notes/RtfToHtml.h"
#include "notes/RtfWriter.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace tivomar;

namespace {

// A fixed 10 pt default means runs without an explicit size resolve to 10 pt and legacy size 2,
// which gives kSans10 at the start of most expected streams.
std::unique_ptr<QTextDocument> NewDoc()
{
    auto doc = std::make_unique<QTextDocument>();
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(10);
    doc->setDefaultFont(f);
    return doc;
}

// Each font change closes the previous font element before opening the next, even at the first
// one. The size is passed as text so that values such as "14.5" appear exactly, and the colour is
// six hex digits with no prefix.
QString Font(const char* face, int legacy, const char* size, const char* colour)
{
    return QStringLiteral("</font><font face=\"%1\" size=%2 style=\"font-size:%3pt\" color=#%4>")
        .arg(QLatin1String(face))
        .arg(legacy)
        .arg(QLatin1String(size), QLatin1String(colour));
}

// Pieces shared by the expected streams: the left paragraph tag, the line end, the opening of a
// bullet item, and the font tag of the 10 pt default.
const QString kLeft = QStringLiteral("<p align=left>");
const QString kBr = QStringLiteral("<br>\r\n");
const QString kSpan = QStringLiteral("<span>&#8226;&nbsp;");
const QString kSans10 = Font("DejaVu Sans", 2, "10", "000000");

// Builds a char format from a setter, so cases can pass a named helper such as Bold or an inline
// lambda.
QTextCharFormat Fmt(const std::function<void(QTextCharFormat&)>& set)
{
    QTextCharFormat f;
    set(f);
    return f;
}

void Bold(QTextCharFormat& f) { f.setFontWeight(QFont::Bold); }

// Turns the cursor's current block into a disc-style list. Later insertBlock() calls without a
// format copy the block format, so they stay in that list.
void Bulleted(QTextCursor& c) { c.createList(QTextListFormat::ListDisc); }

struct HtmlCase {
    const char* name;
    std::function<void(QTextCursor&)> build;
    QString expected;
};

// Documents written to RTF as the notes store them, then converted.
class RtfToHtmlStream : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(RtfToHtmlStream, GivesTheTagStreamOfTheWalk)
{
    auto doc = NewDoc();
    QTextCursor c(doc.get());
    GetParam().build(c);
    const QString rtf = DocumentToRtf(*doc);
    // On failure the intermediate RTF is printed as well.
    EXPECT_EQ(RtfToHtml(rtf).toStdString(), GetParam().expected.toStdString()) << rtf.toStdString();
}

// In BoldToTheEndStaysOpen the stream ends with no </b>. In EmphasisInFixedOrder the tags open as
// u, b, i, s before the font tag and close in that same order. Alignments writes a paragraph tag
// only when the alignment changes, and justified text comes out as left.
INSTANTIATE_TEST_SUITE_P(
    Notes, RtfToHtmlStream,
    ::testing::Values(
        HtmlCase{"OneLetter", [](QTextCursor& c) { c.insertText(QStringLiteral("a")); },
                 kLeft + kSans10 + "a" + kBr},
        HtmlCase{"BoldInsideAWord",
                 [](QTextCursor& c) {
                     c.insertText(QStringLiteral("ab"));
                     c.insertText(QStringLiteral("cd"), Fmt(Bold));
                     c.insertText(QStringLiteral("ef"), QTextCharFormat());
                 },
                 kLeft + kSans10 + "ab<b>cd</b>ef" + kBr},
        HtmlCase{"BoldToTheEndStaysOpen",
                 [](QTextCursor& c) {
                     c.insertText(QStringLiteral("ab"));
                     c.insertText(QStringLiteral("cd"), Fmt(Bold));
                 },
                 kLeft + kSans10 + "ab<b>cd" + kBr},
        HtmlCase{"EmphasisInFixedOrder",
                 [](QTextCursor& c) {
                     c.insertText(QStringLiteral("x"), Fmt([](QTextCharFormat& f) {
                                      Bold(f);
                                      f.setFontItalic(true);
                                      f.setFontUnderline(true);
                                      f.setFontStrikeOut(true);
                                  }));
                     c.insertText(QStringLiteral("y"), QTextCharFormat());
                 },
                 kLeft + "<u><b><i><s>" + kSans10 + "x</u></b></i></s>y" + kBr},
        HtmlCase{"TwoBulletsThenPlain",
                 [](QTextCursor& c) {
                     Bulleted(c);
                     c.insertText(QStringLiteral("one"));
                     // insertBlock() without a format copies the current block format, so "two"
                     // joins the same list.
                     c.insertBlock();
                     c.insertText(QStringLiteral("two"));
                     // The empty block format leaves the list, so "three" is written with no span.
                     c.insertBlock(QTextBlockFormat());
                     c.insertText(QStringLiteral("three"));
                 },
                 kLeft + kSpan + kSans10 + "one</span>" + kBr + kSpan + "two</span>" + kBr + "three" + kBr},
        HtmlCase{"Colours",
                 [](QTextCursor& c) {
                     c.insertText(QStringLiteral("k"));
                     c.insertText(QStringLiteral("r"), Fmt([](QTextCharFormat& f) { f.setForeground(QColor(255, 0, 0)); }));
                     c.insertText(QStringLiteral("b"), Fmt([](QTextCharFormat& f) { f.setForeground(QColor(0, 0, 255)); }));
                     c.insertText(QStringLiteral("m"), Fmt([](QTextCharFormat& f) { f.setForeground(QColor(0x12, 0x34, 0x56)); }));
                     // Explicit black gives the same 000000 as the default colour, yet the font
                     // tag is written again because the previous run had a different colour.
                     c.insertText(QStringLiteral("x"), Fmt([](QTextCharFormat& f) { f.setForeground(Qt::black); }));
                 },
                 kLeft + kSans10 + "k" + Font("DejaVu Sans", 2, "10", "FF0000") + "r" +
                     Font("DejaVu Sans", 2, "10", "0000FF") + "b" + Font("DejaVu Sans", 2, "10", "123456") + "m" +
                     kSans10 + "x" + kBr},
        HtmlCase{"FontAndSizeChanges",
                 [](QTextCursor& c) {
                     c.insertText(QStringLiteral("a"));
                     c.insertText(QStringLiteral("b"), Fmt([](QTextCharFormat& f) {
                                      f.setFontFamilies({QStringLiteral("DejaVu Serif")});
                                  }));
                     c.insertText(QStringLiteral("c"), Fmt([](QTextCharFormat& f) { f.setFontPointSize(14.5); }));
                 },
                 kLeft + kSans10 + "a" + Font("DejaVu Serif", 2, "10", "000000") + "b" +
                     Font("DejaVu Sans", 3, "14.5", "000000") + "c" + kBr},
        HtmlCase{"Alignments",
                 [](QTextCursor& c) {
                     // The first call sets the format of the document's existing block; later
                     // calls insert a new block with the given format.
                     const auto para = [&c](Qt::Alignment a, const char* text, bool first = false) {
                         QTextBlockFormat f;
                         f.setAlignment(a);
                         if (first)
                             c.setBlockFormat(f);
                         else
                             c.insertBlock(f);
                         c.insertText(QLatin1String(text));
                     };
                     para(Qt::AlignHCenter, "c", true);
                     para(Qt::AlignHCenter, "c");
                     para(Qt::AlignRight, "r");
                     para(Qt::AlignJustify, "j");
                     para(Qt::AlignLeft, "l");
                 },
                 "<p align=center>" + kSans10 + "c" + kBr + "c" + kBr + "<p align=right>r" + kBr +
                     "<p align=left>j" + kBr + "l" + kBr},
        HtmlCase{"EmptyParagraph",
                 [](QTextCursor& c) {
                     c.insertText(QStringLiteral("a"));
                     c.insertBlock();
                     c.insertBlock();
                     c.insertText(QStringLiteral("b"));
                 },
                 kLeft + kSans10 + "a" + kBr + kBr + "b" + kBr},
        HtmlCase{"SpaceRuns",
                 [](QTextCursor& c) {
                     // In the expected stream a single space stays a space. Runs of two, three and
                     // eight spaces become that many &nbsp;, and the run of seven becomes six
                     // &nbsp; followed by a space.
                     c.insertText(QStringLiteral("a b  c   d       e        f"));
                 },
                 kLeft + kSans10 + "a b&nbsp;&nbsp;c&nbsp;&nbsp;&nbsp;d" + QString("&nbsp;").repeated(6) + " e" +
                     QString("&nbsp;").repeated(8) + "f" + kBr},
        HtmlCase{"AngleBracketsKeepTheirFormatting",
                 [](QTextCursor& c) {
                     c.insertText(QStringLiteral("x"));
                     c.insertText(QStringLiteral("<"), Fmt(Bold));
                     // The angle brackets become entities, and "<" keeps its bold. The next case
                     // shows that & and &amp; pass through unchanged.
                     c.insertText(QStringLiteral("y>"), QTextCharFormat());
                 },
                 kLeft + kSans10 + "x<b>&lt;</b>y&gt;" + kBr},
        HtmlCase{"AmpersandUnchanged", [](QTextCursor& c) { c.insertText(QStringLiteral("a & b &amp;")); },
                 kLeft + kSans10 + "a & b &amp;" + kBr},
        HtmlCase{"LineBreakInsideABullet",
                 [](QTextCursor& c) {
                     Bulleted(c);
                     // The U+2028 inside a bullet becomes a line break within the same span; the
                     // span closes only at the paragraph's end.
                     c.insertText(QStringLiteral("a") + QChar::LineSeparator + "b");
                 },
                 kLeft + kSpan + kSans10 + "a" + kBr + "b</span>" + kBr}),
    [](const auto& info) { return std::string(info.param.name); });

// Built directly as documents: characters and sizes the RTF layer does not
// carry (character 31 is dropped there, sizes go in half points).
class DocumentToHtml : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(DocumentToHtml, GivesTheTagStreamOfTheWalk)
{
    auto doc = NewDoc();
    QTextCursor c(doc.get());
    GetParam().build(c);
    EXPECT_EQ(DocumentToHtmlStream(*doc).toStdString(), GetParam().expected.toStdString());
}

// Sets sizes directly on the document, beyond what the RTF half-point encoding keeps, such as
// 11.25 and 15.75.
QTextCharFormat Points(double pt)
{
    QTextCharFormat f;
    f.setFontPointSize(pt);
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Notes, DocumentToHtml,
    ::testing::Values(
        HtmlCase{"LegacySizesRoundHalvesToEven",
                 [](QTextCursor& c) {
                     // The expected legacy sizes match points divided by 4.5, rounded half to
                     // even: 11.25 gives 2.5 and so 2, 15.75 gives 3.5 and so 4, 12 gives about
                     // 2.67 and so 3, and 36 gives 8.
                     for (const double pt : {8.0, 9.0, 10.0, 12.0, 14.0, 18.0, 11.25, 8.25, 15.75, 36.0})
                         c.insertText(QStringLiteral("x"), Points(pt));
                 },
                 kLeft + Font("DejaVu Sans", 2, "8", "000000") + "x" + Font("DejaVu Sans", 2, "9", "000000") + "x" +
                     Font("DejaVu Sans", 2, "10", "000000") + "x" + Font("DejaVu Sans", 3, "12", "000000") + "x" +
                     Font("DejaVu Sans", 3, "14", "000000") + "x" + Font("DejaVu Sans", 4, "18", "000000") + "x" +
                     Font("DejaVu Sans", 2, "11.25", "000000") + "x" + Font("DejaVu Sans", 2, "8.25", "000000") +
                     "x" + Font("DejaVu Sans", 4, "15.75", "000000") + "x" + Font("DejaVu Sans", 8, "36", "000000") +
                     "x" + kBr},
        HtmlCase{"Character31EndsAParagraph",
                 [](QTextCursor& c) { c.insertText(QStringLiteral("ab\x1f" "cd")); },
                 kLeft + kSans10 + "ab" + kBr + "cd" + kBr},
        HtmlCase{"Character31InABulletOpensANewSpan",
                 [](QTextCursor& c) {
                     Bulleted(c);
                     // Each character 31 closes the current span and writes a line break, and the
                     // text after it, like "cd", begins in a new span.
                     c.insertText(QStringLiteral("ab\x1f" "cd\x1f"));
                 },
                 // The paragraph's own end then opens a span for itself alone.
                 kLeft + kSpan + kSans10 + "ab</span>" + kBr + kSpan + "cd</span>" + kBr + kSpan + "</span>" + kBr},
        HtmlCase{"EmptyDocument", [](QTextCursor&) {}, kLeft + kSans10 + kBr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RtfToHtml, FontNameStaysInsideItsAttribute)
{
    // The font table names a font holding a quote, angle brackets and an ampersand, ended by the
    // semicolon. In the face attribute each of these becomes an entity, unlike body text, where &
    // is kept as it is.
    const QString rtf = QStringLiteral(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Evil\" onmouseover=\"x<b>&;}}\\f0\\fs20 a\\par}");
    EXPECT_EQ(RtfToHtml(rtf).toStdString(),
              (kLeft +
               "</font><font face=\"Evil&quot; onmouseover=&quot;x&lt;b&gt;&amp;\" size=2 "
               "style=\"font-size:10pt\" color=#000000>a" +
               kBr)
                  .toStdString());
}

TEST(RtfToHtml, CallbackRunsDuringLongConversionsAndCannotStartAnother)
{
    auto doc = NewDoc();
    QTextCursor c(doc.get());
    // 10000 characters make the conversion long enough for the callback to run at least once.
    c.insertText(QString(10000, u'x'));
    const QString rtf = DocumentToRtf(*doc);

    int calls = 0;
    QString nestedFromRtf = QStringLiteral("not called");
    QString nestedFromDoc = nestedFromRtf;
    // From inside the callback, both a nested RtfToHtml and a nested DocumentToHtmlStream must
    // return empty strings, while the outer conversion still finishes with the full text.
    const QString html = DocumentToHtmlStream(*doc, [&] {
        ++calls;
        nestedFromRtf = RtfToHtml(rtf);
        nestedFromDoc = DocumentToHtmlStream(*doc);
    });
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(nestedFromRtf.isEmpty());
    EXPECT_TRUE(nestedFromDoc.isEmpty());
    const QString expected = kLeft + kSans10 + QString(10000, u'x') + kBr;
    EXPECT_EQ(html, expected);
    // The guard is released afterwards.
    EXPECT_EQ(RtfToHtml(rtf), expected);
}

TEST(RtfToHtml, PlainTextNotesAreConverted)
{
    // Input that is not RTF is still converted as text, with its angle brackets escaped. Only the
    // prefix up to the face attribute is checked, so the test does not depend on the font chosen
    // for plain notes.
    const QString html = RtfToHtml(QStringLiteral("plain <note>"));
    EXPECT_TRUE(html.startsWith(kLeft + "</font><font face=\"")) << html.toStdString();
    EXPECT_TRUE(html.endsWith(QStringLiteral(">plain &lt;note&gt;") + kBr)) << html.toStdString();
}

}  // namespace
