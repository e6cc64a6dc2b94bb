/*
 * Checks that DocumentToRtf turns a QTextDocument into standard RTF text. Each WriterCase fills a
 * fresh document through a QTextCursor. The single parameterised test converts that document and
 * checks the fixed header with its font table and the closing brace. It then checks that every
 * expected piece appears in the output and that no absent piece does. The cases cover escaping,
 * character and paragraph formats, fonts, sizes, colours, bullets, bidirectional and CJK text, and
 * links.
 */
#include "notes/RtfWriter.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <functional>

#include <gtest/gtest.h>

using namespace tivomar;

namespace {

// The 10-point DejaVu Sans default is what the shared header check expects as font \f0. It also
// explains why plain text in the cases carries \fs20, since RTF sizes are in half-points. The
// caller owns the returned document.
QTextDocument* NewDoc()
{
    auto* doc = new QTextDocument;
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(10);
    doc->setDefaultFont(f);
    return doc;
}

// name becomes the test's suffix, build writes the content through the cursor, and absent lists
// pieces that must not occur anywhere in the output.
struct WriterCase {
    const char* name;
    std::function<void(QTextCursor&)> build;
    std::vector<const char*> expected; // pieces the output must contain
    std::vector<const char*> absent = {};
};

class RtfWriterOutput : public ::testing::TestWithParam<WriterCase> {};

TEST_P(RtfWriterOutput, WritesStandardRtf)
{
    std::unique_ptr<QTextDocument> doc(NewDoc());
    QTextCursor c(doc.get());
    GetParam().build(c);
    // The prefix check ties the output to the default font set in NewDoc: ANSI code page 1252 and
    // font 0 as DejaVu Sans with charset 0.
    const QString rtf = DocumentToRtf(*doc);
    EXPECT_TRUE(rtf.startsWith(QLatin1String("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Sans;}")))
        << rtf.toStdString();
    EXPECT_TRUE(rtf.trimmed().endsWith(QLatin1Char('}')));
    for (const char* piece : GetParam().expected)
        EXPECT_TRUE(rtf.contains(QLatin1String(piece))) << piece << "\n" << rtf.toStdString();
    for (const char* piece : GetParam().absent)
        EXPECT_FALSE(rtf.contains(QLatin1String(piece))) << piece << "\n" << rtf.toStdString();
}

// Lets a case build a character format inline from a lambda that sets only the properties it
// needs.
QTextCharFormat Fmt(const std::function<void(QTextCharFormat&)>& set)
{
    QTextCharFormat f;
    set(f);
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, RtfWriterOutput,
    ::testing::Values(
        WriterCase{"Escapes",
                   [](QTextCursor& c) { c.insertText(QString::fromUtf8("a\\b{c}\td\u2028é中😀")); },
                   {"a\\\\b\\{c\\}\\tab d\\line\\u233?\\u20013?\\u-10179?\\u-8704?\\par"},
                   {"Symbol", "\\pntext"}},
        WriterCase{"CharacterFormats",
                   [](QTextCursor& c) {
                       c.insertText("n");
                       c.insertText("B", Fmt([](auto& f) { f.setFontWeight(QFont::Bold); }));
                       c.insertText("I", Fmt([](auto& f) { f.setFontItalic(true); }));
                       c.insertText("U", Fmt([](auto& f) { f.setFontUnderline(true); }));
                       c.insertText("S", Fmt([](auto& f) { f.setFontStrikeOut(true); }));
                       // An empty format ends the strike-out run, so the last n follows \strike0.
                       c.insertText("n", QTextCharFormat());
                   },
                   {"n\\b B\\b0\\i I\\i0\\ul U\\ulnone\\strike S\\strike0 n"}},
        WriterCase{"FontsSizesColours",
                   [](QTextCursor& c) {
                       // The second family becomes \f1 after the default \f0. 10.5 points is 21
                       // half-points, giving \fs21. The colour table starts with an empty
                       // automatic entry, so the first real colour is \cf1.
                       c.insertText("x", Fmt([](auto& f) {
                                        f.setFontFamilies({QStringLiteral("Liberation Serif")});
                                        f.setFontPointSize(10.5);
                                        f.setForeground(QColor(1, 2, 3));
                                    }));
                       // This format names no family or size, so the run goes back to \f0\fs20 and
                       // uses the second colour, \cf2.
                       c.insertText("y", Fmt([](auto& f) { f.setForeground(QColor(250, 0, 0)); }));
                   },
                   {"{\\f1\\fnil\\fcharset0 Liberation Serif;}",
                    "{\\colortbl ;\\red1\\green2\\blue3;\\red250\\green0\\blue0;}", "\\f1\\fs21\\cf1 x",
                    "\\f0\\fs20\\cf2 y"}},
        WriterCase{"ParagraphsAndBullets",
                   [](QTextCursor& c) {
                       // Left alignment is the default and writes no \ql, which the absent list
                       // checks. The first paragraph still states \fs20.
                       c.insertText("left");
                       QTextBlockFormat centre;
                       centre.setAlignment(Qt::AlignHCenter);
                       c.insertBlock(centre);
                       c.insertText("centre");
                       QTextBlockFormat right;
                       // AlignAbsolute combined with AlignRight still yields \qr.
                       right.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
                       c.insertBlock(right);
                       c.insertText("right");
                       c.insertBlock(QTextBlockFormat());
                       // The disc list adds a Symbol font entry with charset 2 as \f1. Its bullet
                       // is written both as \pntext and in a \pn destination, with a hanging
                       // indent of \fi-360 and \li720 in twips.
                       c.createList(QTextListFormat::ListDisc);
                       c.insertText("item");
                   },
                   {"\\pard\\fs20 left\\par", "\\pard\\qc centre\\par", "\\pard\\qr right\\par",
                    "{\\f1\\fnil\\fcharset2 Symbol;}",
                    "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li720 item\\par"},
                   {"\\ql"}},
        WriterCase{"ScriptsAndDirection",
                   [](QTextCursor& c) {
                       // A right-to-left block gets \rtlpar. The bold 20-point Arabic run repeats
                       // its size and weight as associated properties (\afs40, \ab) inside \rtlch
                       // before switching back to \ltrch.
                       QTextBlockFormat rtl;
                       rtl.setLayoutDirection(Qt::RightToLeft);
                       c.setBlockFormat(rtl);
                       c.insertText(QString::fromUtf8("مرحبا"), Fmt([](auto& f) {
                                        f.setFontWeight(QFont::Bold);
                                        f.setFontPointSize(20);
                                    }));
                       // The plain run after it resets both the normal and the associated
                       // properties: \fs20, \b0, \afs20 and \ab0.
                       c.insertText(" x", QTextCharFormat());
                       c.insertBlock(QTextBlockFormat());
                       // The second block is left-to-right, so no \rtlpar appears with the italic.
                       // CJK text also gets a \dbch group of associated properties with \ai.
                       c.insertText(QString::fromUtf8("中文"), Fmt([](auto& f) { f.setFontItalic(true); }));
                   },
                   {"\\pard\\rtlpar\\fs40\\b\\rtlch\\af0\\afs40\\ab\\ai0\\ltrch\\u1605?",
                    "\\fs20\\b0\\rtlch\\af0\\afs20\\ab0\\ai0\\ltrch  x\\par",
                    "\\pard\\i\\rtlch\\af0\\afs20\\ab0\\ai\\ltrch\\dbch\\af0\\afs20\\ab0\\ai\\loch\\u20013?"},
                   {"\\pard\\rtlpar\\i"}},
        WriterCase{"GeneratorSizesAndFontNames",
                   [](QTextCursor& c) {
                       // 11.25 points is 22.5 half-points, written as \fs23. The exact size is
                       // kept in the ignorable destination \*\tivomarfs1125, which is hundredths
                       // of a point.
                       c.insertText("q", Fmt([](auto& f) { f.setFontPointSize(11.25); }));
                       // 0.5 points is one half-point, so \fs1.
                       c.insertText("h", Fmt([](auto& f) { f.setFontPointSize(0.5); }));
                       // A semicolon ends a font-table entry, so one inside a family name is
                       // written as \'3b. Because this case has only Latin text in a left-to-right
                       // block, no \rtlch, \dbch or \rtlpar appears.
                       c.insertText("s", Fmt([](auto& f) { f.setFontFamilies({QStringLiteral("A;B")}); }));
                   },
                   {"{\\*\\generator Tivomar " TIVOMAR_VERSION ";}", "\\fs23{\\*\\tivomarfs1125}q\\fs1 h",
                    "{\\f1\\fnil\\fcharset0 A\\'3bB;}"},
                   {"\\rtlch", "\\dbch", "\\rtlpar"}},
        WriterCase{"LinksAsFields",
                   [](QTextCursor& c) {
                       // A link becomes an RTF field, with HYPERLINK and the quoted URL in
                       // \fldinst and the formatted text in \fldrslt. The field sits inside the
                       // surrounding text.
                       c.insertText("see ");
                       c.insertText("here", Fmt([](auto& f) {
                                        f.setAnchor(true);
                                        // Inside the quoted URL a backslash is first doubled for
                                        // the field instruction and then each backslash is
                                        // RTF-escaped. One backslash therefore becomes four in the
                                        // output, and the quote becomes two backslashes and a
                                        // quote.
                                        f.setAnchorHref(QStringLiteral("http://x.org/a\\b\"c"));
                                        f.setFontWeight(QFont::Bold);
                                    }));
                       // The full stop comes right after the field's closing braces, without the
                       // link's bold.
                       c.insertText(".", QTextCharFormat());
                   },
                   {"see {\\field{\\*\\fldinst HYPERLINK \"http://x.org/a\\\\\\\\b\\\\\"c\"}{\\fldrslt \\b here}}."}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
