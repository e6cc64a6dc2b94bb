/*
 * Checks the RTF reader against hand-written RTF. RtfToDocument fills a QTextDocument, and the
 * tests inspect it either through Dump from the support header, as paragraphs of resolved runs, or
 * through Text, which joins the raw block text. A parameterised table pins the recovered text for
 * escapes, Unicode skip counts, code pages, tables, footnotes and malformed input. The same table
 * later feeds the check that NotesText agrees with the text a loaded document gives. Other tests
 * cover rejection of non-RTF input, the undo state, LoadNotesText's choice between rich and plain
 * text, every file in the NOTES_TEST_DATA directory, and a long bullet list written back with
 * DocumentToRtf.
 */
#include "RtfTestSupport.h"

#include "find/TaskSearch.h"
#include "notes/RtfPlainText.h"
#include "notes/RtfReader.h"
#include "notes/RtfWriter.h"

#include <QHash>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

#include <gtest/gtest.h>

using namespace tivomar;
using namespace tivomar::test;

namespace {

// EXPECT_TRUE is used because a fatal GoogleTest assertion cannot appear in a function that
// returns a value. On a rejected input the test goes on and compares whatever the document holds.
std::vector<Paragraph> Read(const char* rtf)
{
    QTextDocument doc;
    EXPECT_TRUE(RtfToDocument(QByteArray(rtf), &doc));
    return Dump(doc);
}

// The raw text, paragraphs joined by newlines (toPlainText would hide
// no-break spaces and line separators).
QString Text(const QByteArray& rtf)
{
    QTextDocument doc;
    EXPECT_TRUE(RtfToDocument(rtf, &doc));
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        blocks << b.text();
    // A QTextDocument always has at least one block, so an empty document gives an empty string.
    // Newlines go only between blocks, so "a\par b\par" must come back as "a\nb" with no newline
    // at the end.
    return blocks.join(QLatin1Char('\n'));
}

// Takes the length from the literal's array type, so embedded NUL bytes survive; N - 1 drops only
// the terminator. QByteArray(const char*) would stop at the first NUL, cutting the
// ControlCharactersInText input short at its "\x00".
template <size_t N>
QByteArray Raw(const char (&s)[N])
{
    return QByteArray(s, N - 1);
}

// Gives an expected run with every flag false and the colour invalid, which is how Resolve reports
// unformatted text; tests set the flags they need afterwards.
TextRun Make(const char* text, const char* family, double points)
{
    TextRun r;
    r.text = QString::fromUtf8(text);
    r.family = QString::fromLatin1(family);
    r.points = points;
    return r;
}

// \fs20 is in half points, so both runs are 10 pt. Colour 1 is red because the colour table's
// first entry is empty. The bullet paragraph's \pntext glyph and tab must not appear among its
// runs: only "item" remains, with bullet set.
TEST(RtfReader, WordPadSampleWithColourBoldAndBullet)
{
    const auto paras = Read(
        R"({\rtf1\ansi\ansicpg1252\deff0\deflang1033{\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\fnil\fcharset2 Symbol;}})"
        R"({\colortbl ;\red255\green0\blue0;}\viewkind4\uc1\pard\f0\fs20 Hello \cf1\b bold red\cf0\b0\par)"
        R"({\pntext\f1\'B7\tab}{\*\pn\pnlvlblt\pnf1\pnindent0{\pntxtb\'B7}}\fi-200\li200 item\par)"
        "\r\n}\r\n");
    TextRun hello = Make("Hello ", "Arial", 10);
    TextRun red = Make("bold red", "Arial", 10);
    red.bold = true;
    red.colour = QColor(255, 0, 0);
    const std::vector<Paragraph> expected = {
        {Qt::AlignLeft, false, {hello, red}},
        {Qt::AlignLeft, true, {Make("item", "Arial", 10)}},
    };
    EXPECT_EQ(paras, expected);
}

TEST(RtfReader, GreekCodePageAndEveryParagraphProperty)
{
    const auto paras = Read(
        R"({\rtf1\ansi\ansicpg1253\deff0{\fonttbl{\f0\fnil\fcharset161 Tahoma;}{\f1\fnil Courier New;}})"
        R"(\pard\qc\f0\fs24\'e1\'e2\'e3 \i\ul\'c1\par)"
        R"(\pard\qr\plain\f1\strike\'e4\strike0\ulnone  x\par)"
        R"(\pard\qj\f0\ul\'f9\ul0 z\par})");
    TextRun abg = Make("αβγ ", "Tahoma", 12);
    TextRun alpha = Make("Α", "Tahoma", 12);
    alpha.italic = alpha.underline = true;
    TextRun delta = Make("δ", "Courier New", 12);
    delta.strike = true;
    TextRun omega = Make("ω", "Tahoma", 12);
    omega.underline = true;
    const std::vector<Paragraph> expected = {
        {Qt::AlignHCenter, false, {abg, alpha}},
        {Qt::AlignRight, false, {delta, Make(" x", "Courier New", 12)}},
        {Qt::AlignJustify, false, {omega, Make("z", "Tahoma", 12)}},
    };
    EXPECT_EQ(paras, expected);
}

TEST(RtfReader, BulletsAsWordAndLibreOfficeWriteThem)
{
    // The \listtext groups hold a glyph and a tab that must not become text. \ls1 alone marks the
    // list paragraphs, and \pard\plain ends the list for "after".
    const auto paras = Read(
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}{\f3\fnil\fcharset2 Symbol;}})"
        R"({\*\listtable{\list\listtemplateid1{\listlevel\levelnfc23{\leveltext\'01\u-3913 ?;}{\levelnumbers;}\f3}\listid1}})"
        R"({\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}})"
        R"(\pard\plain\ls1\ilvl0\fi-360\li720{\listtext\pard\plain\f3 \'b7\tab}first\par)"
        R"({\listtext\pard\plain\f3 \'b7\tab}second\par)"
        R"(\pard\plain after\par})");
    ASSERT_EQ(paras.size(), 3u);
    EXPECT_TRUE(paras[0].bullet);
    EXPECT_TRUE(paras[1].bullet);
    EXPECT_FALSE(paras[2].bullet);
    QTextDocument doc;
    // A bare \ls1 with no list table still yields a list. Both paragraphs must join the same
    // QTextList with the disc style, and the glyph comes from the list format.
    RtfToDocument(QByteArray(R"({\rtf1\pard\ls1 a\par b\par})"), &doc);
    EXPECT_EQ(doc.begin().textList(), doc.begin().next().textList()) << "one list, not one per item";
    EXPECT_EQ(doc.begin().textList()->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(doc.toPlainText(), "a\nb") << "the bullet glyph is not text";
}

// As LibreOffice writes Chinese, Arabic and Hebrew: the Latin properties
// (\f, \fs, \b, \i) and, after \rtlch or \dbch, the ones of complex-script or
// East Asian text (\af, \afs, \ab, \ai); with the direction of paragraphs,
// paragraph properties that end with their group, and a link's target.
TEST(RtfReader, ScriptPropertiesParagraphDirectionAndLinks)
{
    // In the \dbch group, \af6 and \afs40 give the chinese run the second East Asian font at 20
    // pt, with bold from \ab and italic from \i. The Arabic run takes \af7 from the paragraph
    // start and 18 pt from \afs36, and the digits after it stay in that run. Only the paragraph
    // with \rtlpar is right-to-left; the first keeps the automatic direction.
    QTextDocument doc;
    ASSERT_TRUE(RtfToDocument(
        QByteArray(R"({\rtf1\ansi{\fonttbl{\f3 Liberation Serif;}{\f5 Noto Sans CJK SC;}{\f6 Noto Serif CJK SC;}{\f7 DejaVu Sans;}})"
                   R"(\pard\plain\rtlch\af7\afs24 \ltrch\hich\af3\loch\f3\fs24\dbch\af5 {\loch Latin }{\dbch\afs40\i\ab\af6\dbch )"
                   R"(\u20013?\u25991?, }{\loch end}\par)"
                   R"(\pard\plain\rtlch\af7\afs24 \ltrch\loch\f3\fs24\rtlpar{\ltrch \rtlch\afs36\ai\ab )"
                   R"(\u1605?\u1585?\u1581?\u1576?\u1575? 12}{ \u1513?\u1500?\u1493?\u1501?}\par)"
                   R"({\pard\qc centred\par}not centred {\field{\*\fldinst HYPERLINK "http://example.com/a?b=1" }{\fldrslt {\ul link}}}.\par})"),
        &doc));
    const auto paras = Dump(doc);
    ASSERT_EQ(paras.size(), 4u);

    TextRun latin = Make("Latin ", "Liberation Serif", 12);
    TextRun chinese = Make("中文, ", "Noto Serif CJK SC", 20);
    chinese.bold = chinese.italic = true;
    const std::vector<TextRun> first = {latin, chinese, Make("end", "Liberation Serif", 12)};
    EXPECT_EQ(paras[0].runs, first);
    EXPECT_EQ(doc.begin().blockFormat().layoutDirection(), Qt::LayoutDirectionAuto);

    TextRun arabic = Make("مرحبا 12", "DejaVu Sans", 18);
    arabic.bold = arabic.italic = true;
    const std::vector<TextRun> second = {arabic, Make(" שלום", "DejaVu Sans", 12)};
    EXPECT_EQ(paras[1].runs, second) << "the space goes with the text before it";
    EXPECT_EQ(doc.begin().next().blockFormat().layoutDirection(), Qt::RightToLeft);

    EXPECT_EQ(paras[2].align, Qt::AlignHCenter);
    EXPECT_EQ(paras[3].align, Qt::AlignLeft) << "the group's alignment ended with it";
    // The link text has its own format, underline plus anchor, so it forms a separate fragment.
    // The loop finds it by its text and reads the target from its char format. The quotes around
    // the HYPERLINK target are dropped, and the query string is kept.
    const QTextBlock last = doc.lastBlock();
    EXPECT_EQ(last.text(), "not centred link.");
    QString href;
    for (auto it = last.begin(); !it.atEnd(); ++it)
        if (it.fragment().text() == "link")
            href = it.fragment().charFormat().anchorHref();
    EXPECT_EQ(href, "http://example.com/a?b=1");
}

// One row of the text table. The name becomes the GoogleTest parameter name, so it must be unique
// and use only letters, digits and underscores.
struct TextCase {
    const char* name;
    QByteArray rtf;
    QString text;
};

class RtfReaderText : public ::testing::TestWithParam<TextCase> {};

// Compares the joined block text, so paragraph breaks, tabs, no-break spaces and U+2028 all count.
TEST_P(RtfReaderText, RecoversTheText)
{
    EXPECT_EQ(Text(GetParam().rtf), GetParam().text);
}

// A QString, so the "+" in the Escapes row builds a QString around it. The Escapes row expects \~
// to become this character.
const QString Nbsp = QString(QChar(0xA0));

const TextCase TextCases[] = {
    TextCase{"Escapes", R"({\rtf1 a\\b\{c\}\~d\tab e\line f})", "a\\b{c}" + Nbsp + "d\te\u2028f"},
    TextCase{"UnicodeWithSkipCounts", R"({\rtf1 \u233?\uc2\u20013\'d6\'d0x{\uc0\u8364}\u8364?})",
             "é中x€€"},
    TextCase{"SurrogatePair", R"({\rtf1 \u-10179?\u-8704?!})", "😀!"},
    TextCase{"LoneSurrogateReplaced", R"({\rtf1 a\u-10179?b})", "a\uFFFDb"},
    TextCase{"HugeUcSkipsOnlyToGroupEnd", R"({\rtf1 {\uc99999999999\u65 lost}kept})", "Akept"},
    TextCase{"SpecialCharacterWords", R"({\rtf1 \lquote x\rquote  \emdash\endash\bullet})",
             "\u2018x\u2019 \u2014\u2013\u2022"},
    TextCase{"SkippedDestinations",
             "{\\rtf1{\\info{\\title T}{\\author A}}{\\stylesheet{\\s0 Normal;}}{\\header H}"
             "{\\*\\generator G;}{\\pict\\pngblip 89504e47}{\\object{\\*\\objdata 0102}}a"
             "{\\*\\unknowndest secret}b}",
             "ab"},
    TextCase{"FieldKeepsItsResult",
             R"({\rtf1 see {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt {\ul http://x}}} now})",
             "see http://x now"},
    TextCase{"BinaryDataSkipped", Raw("{\\rtf1 a{\\pict\\bin5 }{\\\x01}}b}"), "ab"},
    TextCase{"BinaryCountPastTheEnd", R"({\rtf1 a\bin99999999999 xyz})", "a"},
    TextCase{"TrailingParAddsNoParagraph", R"({\rtf1 a\par b\par})", "a\nb"},
    TextCase{"MissingClosingBraces", R"({\rtf1 a{\b b{\i c)", "abc"},
    TextCase{"TextAfterTheDocumentIgnored", R"({\rtf1 a}b}c)", "a"},
    TextCase{"TruncatedEscape", R"({\rtf1 a\'e9\')", "aé"},
    TextCase{"TruncatedControlWord", R"({\rtf1 a\)", "a"},
    TextCase{"HugeNumbers", R"({\rtf1\fs99999999999\f-99999999999\cf99999999 big\fs0 x\uc-5\u66 y})",
             "bigxBy"},
    TextCase{"ControlCharactersInText", Raw("{\\rtf1 a\x01\x00\x1f\x7f\tb}"), "a\tb"},
    TextCase{"CharactersDocumentsUseForStructure", R"({\rtf1 a\u8233?b\u-560?\u10?c})",
             "a\u2028b\uFFFD c"},
    TextCase{"RawHighBytesInTheCodePage", "{\\rtf1\\ansi\\ansicpg1251 \xcf\xf0\xe8}", "При"},
    TextCase{"UnknownCodePageFallsBackTo1252", R"({\rtf1\ansi\ansicpg99999 \'e9\'80})", "é€"},
    TextCase{"ShiftJisWithAsciiTrailByte",
             R"({\rtf1\ansi\ansicpg932{\fonttbl{\f0\fcharset128 MS Mincho;}}\f0 \'83e\'83X\'83g})",
             "テスト"},
    TextCase{"FontNameInItsCodePage",
             R"({\rtf1{\fonttbl{\f0\fcharset134 \'cb\'ce\'cc\'e5;}}\f0 \'d6\'d0})", "中"},
    TextCase{"TableCellsAndRows", R"({\rtf1\trowd a\cell b\cell\row c})", "a\tb\nc"},
    TextCase{"TableEmptyCellsKeepTheirPlace",
             R"({\rtf1\trowd\intbl a\cell\cell c\cell\row\trowd\intbl\cell e\cell\cell\row})", "a\t\tc\n\te"},
    TextCase{"NumberedListsKeepTheirNumbers",
             R"({\rtf1{\fonttbl{\f0 Arial;}{\f1\fcharset2 Symbol;}}\pard\ls1{\listtext\pard\plain  1.\tab}one\par)"
             R"({\listtext\pard\plain 2.\tab}two\par\pard{\pntext\f0 a)\tab}{\*\pn\pnlvlbody\pnlcltr}three\par)"
             R"(\pard{\pntext\f1\'B7\tab}{\*\pn\pnlvlblt{\pntxtb\'B7}}dot\par})",
             "1.\tone\n2.\ttwo\na)\tthree\ndot"},
    TextCase{"FootnotesFollowTheText",
             R"({\rtf1 word{\super\chftn}{\footnote\pard {\super\chftn} Word's note.} and)"
             R"({\super \chftn{\*\footnote \chftn\pard\plain{\tab Office's note.\par second line}}} end\par next\par})",
             "word1 and2 end\nnext\n1 Word's note.\n2\tOffice's note.\nsecond line"},
    TextCase{"FootnoteMarkIsAWordOfItsOwn",
             R"({\rtf1 text{\super\chftn}{\footnote\pard{\super\chftn}the footnote text}\par})",
             "text1\n1 the footnote text"},
    TextCase{"OptionalHyphenIsKept", R"({\rtf1 hy\-phen\-ation\par})", "hy\u00ADphen\u00ADation"},
    TextCase{"DeletedAndHiddenTextDropped",
             R"({\rtf1 keep{\deleted gone\par} this{\v  hidden} \v secret\v0 shown\deleted x\deleted0\par})",
             "keep this shown"},
    TextCase{"BreaksStartParagraphs", R"({\rtf1 before\page after\sect third\column fourth\par\page\sect next})",
             "before\nafter\nthird\nfourth\nnext"},
    TextCase{"UnicodeAlternativeWins", R"({\rtf1 {\upr{\f1 ??}{\*\ud{\f1 \u20320?\u22909?}}}!})", "你好!"},
    TextCase{"SymbolFontRecoded",
             R"({\rtf1{\fonttbl{\f0 Arial;}{\f1\fcharset2 Symbol;}}\f1 abg \'b7\'a3\'d2\u-3913?\f0  abg})",
             "αβγ •≤®• abg"},
    TextCase{"OutOfRangeUnicode", R"({\rtf1 a\u70000?b\u-70000?c\u0?d})", "a\uFFFDb\uFFFDcd"},
};

// The part of each test name after "Inputs/" is the row's name field.
INSTANTIATE_TEST_SUITE_P(Inputs, RtfReaderText, ::testing::ValuesIn(TextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The font name is written only as \' escapes. They must be decoded in the code page of the font's
// own \fcharset134 before being stored as the run's family.
TEST(RtfReader, ReadsTheFontNameOfCodePageFonts)
{
    QTextDocument doc;
    ASSERT_TRUE(RtfToDocument(QByteArray(R"({\rtf1{\fonttbl{\f0\fcharset134 \'cb\'ce\'cc\'e5;}}\f0 x})"), &doc));
    EXPECT_EQ(Dump(doc).at(0).runs.at(0).family, "宋体");
}

// Uses 100000 nested groups, once closed and once never closed. Either way the text around and
// inside them must come back; the \b inside the nesting does not affect the text compared.
TEST(RtfReader, DeepNestingIsBoundedAndKeepsText)
{
    const int depth = 100000;
    QByteArray rtf = "{\\rtf1 a";
    rtf += QByteArray(depth, '{') + "\\b deep" + QByteArray(depth, '}') + "z}";
    EXPECT_EQ(Text(rtf), "adeepz");

    QByteArray unclosed = "{\\rtf1 a" + QByteArray(depth, '{') + "x";
    EXPECT_EQ(Text(unclosed), "ax");
}

// Each rejected input must leave the earlier "kept" content in place, so a failed load does not
// clear the document. The rejected inputs are: empty, plain text, a cut-off header, a header
// without its backslash, and one without its opening brace. CR, LF and a space before "{\rtf1" are
// accepted, and a successful load replaces the content.
TEST(RtfReader, ReportsWhatIsNotRtf)
{
    QTextDocument doc;
    QTextCursor(&doc).insertText(QStringLiteral("kept"));
    for (const char* text : {"", "plain text", "{\\rt", "{rtf1}", "\\rtf1"})
        EXPECT_FALSE(RtfToDocument(QByteArray(text), &doc)) << text;
    EXPECT_EQ(doc.toPlainText(), "kept");
    EXPECT_TRUE(RtfToDocument(QStringLiteral("\r\n {\\rtf1 x}"), &doc));
    EXPECT_EQ(doc.toPlainText(), "x");
}

// Through the QString overload, characters already outside ASCII pass through unchanged, while
// \'e0 is still decoded in code page 1251.
TEST(RtfReader, StringInputTakesNonAsciiCharactersAsTheyAre)
{
    QTextDocument doc;
    ASSERT_TRUE(RtfToDocument(QStringLiteral("{\\rtf1\\ansicpg1251 Ωμέγα \\'e0}"), &doc));
    EXPECT_EQ(doc.toPlainText(), "Ωμέγα а");
}

// After a load there must be no undo step, and undo and redo must not be left switched off.
TEST(RtfReader, LoadingDoesNotLeaveAnUndoStep)
{
    QTextDocument doc;
    RtfToDocument(QByteArray("{\\rtf1 x}"), &doc);
    EXPECT_FALSE(doc.isUndoAvailable());
    EXPECT_TRUE(doc.isUndoRedoEnabled());
}

// A null string, an empty one and a lone NUL each replace the earlier "old" content with nothing.
// Text that is not RTF is loaded as it stands, braces and backslashes included; only the last case
// is parsed as RTF.
TEST(LoadNotesText, ChoosesBetweenRichAndPlainText)
{
    struct {
        QString stored;
        QString text;
    } const cases[] = {
        {QString(), ""},
        {QString(""), ""},
        {QString(QChar(0)), ""},
        {"just words {\\b not rtf}", "just words {\\b not rtf}"},
        {"{\\rtf1 \\b rich}", "rich"},
    };
    for (const auto& c : cases) {
        QTextDocument doc;
        QTextCursor(&doc).insertText(QStringLiteral("old"));
        LoadNotesText(c.stored, &doc);
        EXPECT_EQ(doc.toPlainText(), c.text) << c.stored.toStdString();
    }
}

// Inputs that once broke the reader (many found by the fuzzer): each loads
// without a crash or sanitizer report, to the text it holds, and no DEL
// (what a broken group once left behind) survives.
TEST(RtfReader, RegressionInputs)
{
    // Every file in the data directory needs an entry here, because an unknown name stops the test
    // with a fatal assertion. The exact text is checked only for the byte-array path. The same
    // bytes decoded as UTF-8 go through the QString overload and are checked only for the absence
    // of DEL.
    const QHash<QString, QString> expected = {
        {QStringLiteral("fuzz-crash-a8f4195feb391fe9d798c631824d44128dbe679f"),
         QStringLiteral("\u00C1253\u00D8\u00A3fs20 Hello\u00B8 =bold red")},
        {QStringLiteral("fuzz-crash-fe0e490653db806f4e94c9c5189544171157b006"),
         QStringLiteral("seseeilTahoma;MS Mincho;")},
        {QStringLiteral("greek-codepage.rtf"), QStringLiteral("\u03B1\u03B2\u03B3 \u0391\n\u30C6\u30B9\u30C8\u30C6")},
        {QStringLiteral("seed-minimal.rtf"), QStringLiteral("seed")},
        {QStringLiteral("word-list-field-table.rtf"), QStringLiteral("first\nsee http://x\na\tb")},
        {QStringLiteral("wordpad-bullets.rtf"), QStringLiteral("Hello bold red\nitem\ncentred \u20AC")},
    };
    const QDir dir(QStringLiteral(NOTES_TEST_DATA));
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << dir.path().toStdString();
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(expected.contains(name)) << "a new input needs its expected text here";
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        QTextDocument doc;
        RtfToDocument(data, &doc);
        EXPECT_EQ(doc.toPlainText(), expected.value(name));
        EXPECT_FALSE(doc.toPlainText().contains(QChar(0x7F)));
        RtfToDocument(QString::fromUtf8(data), &doc);
        EXPECT_FALSE(doc.toPlainText().contains(QChar(0x7F)));
    }
}

// Notes read straight from their RTF give the text (and so the search
// words) the document gives, for rich and plain notes alike.
TEST(NotesText, MatchesTheDocumentsPlainText)
{
    // The samples mix hand-written notes, every TextCases row read as Latin-1, and every data file
    // read both as UTF-8 and as Latin-1, so malformed and non-RTF inputs are compared too.
    // NotesPlainText goes through a document and NotesText does not; their results, and the
    // SearchWords of each, must match.
    QStringList samples = {
        QString(),
        QString(QChar(0)),
        QStringLiteral("plain words {\\b not rtf}"),
        QStringLiteral("lines\r\nand\rmore\nend\r\n"),
        QStringLiteral("para\u2029line\u2028nbsp\u00A0frame\uFDD0\uFDD1obj\uFFFC\ttab"),
        QStringLiteral(" \r\n\uFEFF{\\rtf1 after blanks\\par}"),
        QStringLiteral("{\\rtf1 \\pard\\par\\par two empty\\par\\par}"),
        QStringLiteral("{\\rtf1 \\b \u03A9\u03BC\u03AD\\b0 \\'e9\\~x\\line y\\tab z\\u8233?w}"),
    };
    for (const TextCase& c : TextCases)
        samples << QString::fromLatin1(c.rtf);
    const QDir dir(QStringLiteral(NOTES_TEST_DATA));
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        samples << QString::fromUtf8(data) << QString::fromLatin1(data);
    }
    // One scratch document serves every sample in turn.
    QTextDocument scratch;
    for (const QString& stored : samples) {
        const QString viaDocument = NotesPlainText(stored, scratch);
        EXPECT_EQ(NotesText(stored), viaDocument) << stored.left(200).toStdString();
        EXPECT_EQ(SearchWords(NotesText(stored)), SearchWords(viaDocument));
    }
}

} // namespace

TEST(RtfReader, EveryItemOfALongBulletListStaysABulletBetweenPlainParagraphs)
{
    // Writes 200 items as repeated \pntext and \pn groups with no \pard between them, between two
    // plain paragraphs. The final \pard must end the list so that "after" has none.
    QByteArray rtf("{\\rtf1\\ansi before\\par ");
    for (int i = 0; i < 200; ++i)
        rtf += "{\\pntext\\'B7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'B7}}item\\par ";
    rtf += "\\pard after\\par}";
    QTextDocument doc;
    ASSERT_TRUE(RtfToDocument(rtf, &doc));
    // 202 blocks are "before", the 200 items and "after"; the last \par adds no empty block.
    ASSERT_EQ(doc.blockCount(), 202);
    int bullets = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const bool bullet = b.textList() != nullptr;
        EXPECT_EQ(bullet, b.text() == QStringLiteral("item")) << b.blockNumber();
        bullets += bullet;
    }
    EXPECT_EQ(bullets, 200);
    // Written again, it reads back the same.
    QTextDocument again;
    // The document goes back through DocumentToRtf and is read again; block 1, the first item,
    // must still be in a list.
    ASSERT_TRUE(RtfToDocument(DocumentToRtf(doc), &again));
    EXPECT_EQ(again.toPlainText(), doc.toPlainText());
    EXPECT_EQ(again.begin().next().textList() != nullptr, true);
}
