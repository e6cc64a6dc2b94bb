#include "notes/RtfWriter.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <functional>

#include <gtest/gtest.h>

using namespace tivomar;

namespace {

QTextDocument* NewDoc()
{
    auto* doc = new QTextDocument;
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(10);
    doc->setDefaultFont(f);
    return doc;
}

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
    const QString rtf = DocumentToRtf(*doc);
    EXPECT_TRUE(rtf.startsWith(QLatin1String("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Sans;}")))
        << rtf.toStdString();
    EXPECT_TRUE(rtf.trimmed().endsWith(QLatin1Char('}')));
    for (const char* piece : GetParam().expected)
        EXPECT_TRUE(rtf.contains(QLatin1String(piece))) << piece << "\n" << rtf.toStdString();
    for (const char* piece : GetParam().absent)
        EXPECT_FALSE(rtf.contains(QLatin1String(piece))) << piece << "\n" << rtf.toStdString();
}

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
                       c.insertText("n", QTextCharFormat());
                   },
                   {"n\\b B\\b0\\i I\\i0\\ul U\\ulnone\\strike S\\strike0 n"}},
        WriterCase{"FontsSizesColours",
                   [](QTextCursor& c) {
                       c.insertText("x", Fmt([](auto& f) {
                                        f.setFontFamilies({QStringLiteral("Liberation Serif")});
                                        f.setFontPointSize(10.5);
                                        f.setForeground(QColor(1, 2, 3));
                                    }));
                       c.insertText("y", Fmt([](auto& f) { f.setForeground(QColor(250, 0, 0)); }));
                   },
                   {"{\\f1\\fnil\\fcharset0 Liberation Serif;}",
                    "{\\colortbl ;\\red1\\green2\\blue3;\\red250\\green0\\blue0;}", "\\f1\\fs21\\cf1 x",
                    "\\f0\\fs20\\cf2 y"}},
        WriterCase{"ParagraphsAndBullets",
                   [](QTextCursor& c) {
                       c.insertText("left");
                       QTextBlockFormat centre;
                       centre.setAlignment(Qt::AlignHCenter);
                       c.insertBlock(centre);
                       c.insertText("centre");
                       QTextBlockFormat right;
                       right.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
                       c.insertBlock(right);
                       c.insertText("right");
                       c.insertBlock(QTextBlockFormat());
                       c.createList(QTextListFormat::ListDisc);
                       c.insertText("item");
                   },
                   {"\\pard\\fs20 left\\par", "\\pard\\qc centre\\par", "\\pard\\qr right\\par",
                    "{\\f1\\fnil\\fcharset2 Symbol;}",
                    "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li720 item\\par"},
                   {"\\ql"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
