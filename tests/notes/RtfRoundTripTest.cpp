/*
 * Round-trips documents through the notes RTF layer. Each case describes paragraphs of runs: Build
 * inserts them through a QTextCursor, DocumentToRtf writes the RTF, RtfToDocument reads it back,
 * and Dump must give the same paragraphs. The written RTF may contain only ASCII characters, and
 * writing the read-back document must reproduce it exactly. A separate test checks that text with
 * no explicit format comes back resolved to the same default font.
 */
#include "RtfTestSupport.h"

#include "notes/RtfReader.h"
#include "notes/RtfWriter.h"

#include <QTextCursor>
#include <QTextList>

#include <gtest/gtest.h>

using namespace tivomar;
using namespace tivomar::test;

namespace {

// Builds the document the way the editor would, through a cursor.
void Build(QTextDocument& doc, const std::vector<Paragraph>& paras)
{
    QTextCursor c(&doc);
    QTextList* list = nullptr;
    for (size_t i = 0; i < paras.size(); ++i) {
        const Paragraph& p = paras[i];
        // The document starts with one empty block, so the first paragraph fills it and each later
        // one opens a new block. The empty QTextBlockFormat keeps the new block from inheriting
        // the previous one's list, which insertBlock() without a format would copy.
        if (i > 0)
            c.insertBlock(QTextBlockFormat());
        QTextBlockFormat bf;
        bf.setAlignment(p.align);
        c.setBlockFormat(bf);
        // Consecutive bullet paragraphs share one QTextList: the first creates it with the disc
        // style and later ones are added to it. A plain paragraph drops the pointer, so the next
        // bullet starts a separate list, as BulletsSplitByAPlainParagraph requires.
        if (p.bullet) {
            if (list) {
                list->add(c.block());
            } else {
                QTextListFormat lf;
                lf.setStyle(QTextListFormat::ListDisc);
                list = c.createList(lf);
            }
        } else {
            list = nullptr;
        }
        for (const TextRun& r : p.runs) {
            // Every property is set explicitly, weight Normal included. The foreground is set only
            // for a valid colour, so runs without one keep no brush, and Resolve reports them as
            // automatic colour.
            QTextCharFormat f;
            f.setFontFamilies({r.family});
            f.setFontPointSize(r.points);
            f.setFontWeight(r.bold ? QFont::Bold : QFont::Normal);
            f.setFontItalic(r.italic);
            f.setFontUnderline(r.underline);
            f.setFontStrikeOut(r.strike);
            if (r.colour.isValid())
                f.setForeground(r.colour);
            c.insertText(r.text, f);
        }
    }
}

// The defaults give most cases the same family and a 10 pt size. The family is read as UTF-8, so
// non-ASCII family names such as the one in FontNameWithNonAscii survive.
TextRun R(const char* text, const char* family = "DejaVu Sans", double points = 10)
{
    TextRun r;
    r.text = QString::fromUtf8(text);
    r.family = QString::fromUtf8(family);
    r.points = points;
    return r;
}
// Each modifier changes a copy and returns it, so they nest, as in Bold(Italic(R("x"))).
TextRun Bold(TextRun r) { r.bold = true; return r; }
TextRun Italic(TextRun r) { r.italic = true; return r; }
TextRun Under(TextRun r) { r.underline = true; return r; }
TextRun Strike(TextRun r) { r.strike = true; return r; }
TextRun Colour(TextRun r, QColor c) { r.colour = c; return r; }

// Runs come first so a case can leave out the alignment and bullet; Bullet only sets the flag.
Paragraph P(std::vector<TextRun> runs, Qt::Alignment align = Qt::AlignLeft, bool bullet = false)
{
    return Paragraph{align, bullet, std::move(runs)};
}
Paragraph Bullet(std::vector<TextRun> runs, Qt::Alignment align = Qt::AlignLeft)
{
    return P(std::move(runs), align, true);
}

struct Case {
    const char* name;
    std::vector<Paragraph> paras;
};

std::vector<Case> Cases()
{
    // The cases cover what the writer must escape or encode: non-ASCII text, emoji, braces and
    // backslashes in text, tabs and U+2028, and empty paragraphs. They also cover font names with
    // non-ASCII characters or semicolons, and sizes such as 11.25, 0.5 and 7.3 pt that must come
    // back unchanged. EmptyDocument is one paragraph with no runs, which is what Dump gives for an
    // empty document.
    return {
        {"OneLatinLine", {P({R("Crème brûlée, façade, naïve: 5 € and ½")})}},
        {"EveryCharacterProperty",
         {P({R("plain "), Bold(R("bold ")), Italic(R("italic ")), Under(R("under ")), Strike(R("strike ")),
             Colour(R("red "), QColor(255, 0, 0)), Colour(R("odd colour"), QColor(0x12, 0x34, 0x56)),
             Bold(Italic(Under(Strike(Colour(R("all"), QColor(0, 128, 0)))))), R(" back to plain")})}},
        {"FontsAndSizes",
         {P({R("serif ", "Liberation Serif", 8), R("half point ", "DejaVu Sans", 10.5),
             R("mono big", "DejaVu Sans Mono", 36), R("tiny", "Liberation Serif", 1)})}},
        {"Alignments",
         {P({R("left")}), P({R("centre")}, Qt::AlignHCenter), P({R("right")}, Qt::AlignRight),
          P({R("justified")}, Qt::AlignJustify)}},
        {"BulletsSplitByAPlainParagraph",
         {Bullet({R("one")}), Bullet({Bold(R("two"))}, Qt::AlignHCenter), P({R("between")}),
          Bullet({R("again")})}},
        {"EmptyParagraphsKept", {P({}), P({R("middle")}), P({}), P({})}},
        {"EmptyDocument", {P({})}},
        {"EmptyBulletAtEnd", {P({R("x")}), Bullet({})}},
        {"Greek", {P({R("Καλημέρα κόσμε, ΑΒΓΔ άέήίόύώ")})}},
        {"Cyrillic", {P({Bold(R("Привет, мир! Ёё Щщ"))})}},
        {"Chinese", {P({R("任务备注：明天开会", "Noto Sans CJK SC", 12)}, Qt::AlignRight)}},
        {"Emoji", {P({R("done 😀✅ 👍🏽 🇩🇪"), Colour(R("🎉"), QColor(200, 10, 10))})}},
        {"RtfSyntaxInText", {P({R("a\\b {c} \\par d;e"), Bold(R("{\\b}"))})}},
        {"TabsAndLineBreaks", {P({R("col1\tcol2\u2028next line\t"), Bold(R("\tb"))})}},
        // A run starting with a space, digit or letter right after a format
        // change must not merge into the control word before it.
        {"TextAfterControlWords",
         {P({R("a"), Bold(R(" leading space")), R("5 digits"), Italic(R("-dash")), R("letters")})}},
        {"FontNameWithNonAscii", {P({R("x", "Noto Sans Ελληνικά", 11), R("y", "Font;With;Semis", 11)})}},
        {"SizesBetweenHalfPoints",
         {P({R("quarter ", "DejaVu Sans", 11.25), R("half ", "DejaVu Sans", 0.5), R("odd", "DejaVu Sans", 7.3)})}},
        {"TextInAFontNamedSymbolBesideBullets", {P({R("abg -1", "Symbol", 10)}), Bullet({R("item")})}},
        {"ScriptsWithTheirOwnFormats",
         {P({Bold(R("مرحبا", "DejaVu Sans", 20)), R(" 12 "), Italic(R("中文", "Noto Sans CJK SC", 16)), R(" 3, "),
             R("שלום", "DejaVu Serif", 9), Bold(R("中"))},
            Qt::AlignRight)}},
    };
}

class RtfRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(RtfRoundTrip, ReadsBackTheDocumentItWrote)
{
    QTextDocument original;
    Build(original, GetParam().paras);
    const std::vector<Paragraph>& expected = GetParam().paras;
    // Checks the case itself: if Build made a different number of paragraphs, the round-trip
    // comparison would prove nothing about the RTF.
    ASSERT_EQ(Dump(original).size(), expected.size()) << "the case builds what it describes";

    const QString rtf = DocumentToRtf(original);
    // Every character must be below 0x80, so non-ASCII text and font names have to be written as
    // escapes.
    for (const QChar ch : rtf)
        ASSERT_LT(ch.unicode(), 0x80) << "RTF is 7-bit text: " << rtf.toStdString();

    QTextDocument back;
    ASSERT_TRUE(RtfToDocument(rtf, &back));
    EXPECT_EQ(Dump(back), expected) << rtf.toStdString();

    // Writing the read-back document again changes nothing.
    EXPECT_EQ(DocumentToRtf(back), rtf);
}

INSTANTIATE_TEST_SUITE_P(Documents, RtfRoundTrip, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtfRoundTrip, UnsetFormatsComeBackAsTheDocumentDefaults)
{
    // Text is inserted with no char format on a document with a set default font, and the
    // read-back document gets the same default. Dump resolves the unset family and size against
    // that default on both sides, so the two compare equal whether or not the RTF spells them out.
    QTextDocument original;
    QFont base(QStringLiteral("DejaVu Serif"));
    base.setPointSizeF(11.5);
    original.setDefaultFont(base);
    QTextCursor(&original).insertText(QStringLiteral("no explicit format"));

    QTextDocument back;
    back.setDefaultFont(base);
    ASSERT_TRUE(RtfToDocument(DocumentToRtf(original), &back));
    EXPECT_EQ(Dump(back), Dump(original));
}

} // namespace
