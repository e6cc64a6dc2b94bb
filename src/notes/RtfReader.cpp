/*
 * Turns RTF into a QTextDocument. Load finds the opening brace, clears the document with undo
 * switched off, and hands the text to rtf::Parse with a DocumentBuilder as the sink. The builder
 * writes through one cursor inside a single edit block. Runs carrying complex-script or East Asian
 * properties are split by ScriptOf into pieces, each formatted with its own script's properties.
 * FinishParagraph sets alignment and direction and gathers bulleted paragraphs into lists of
 * bounded length.
 */
#include "notes/RtfReader.h"

#include "notes/RtfParser.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace tivomar {

namespace {

using rtf::CharState;
using rtf::ParaState;
using rtf::Tables;

// Weak characters, such as ASCII digits, spaces, punctuation and a few symbols, take the script of
// the text around them.
enum class Script : uint8_t { Latin, Weak, Complex, EastAsian };

// Classifies one UTF-16 code unit by range: 'a' is Latin, '5' Weak, 0x05D0 Complex, 0xAC00
// EastAsian.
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
    // High surrogates 0xD840 to 0xD8BF count as East Asian; their low halves are Weak and so
    // follow them.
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

// Builds a QTextDocument from what the reader finds.
class DocumentBuilder final : public rtf::Sink {
public:
    explicit DocumentBuilder(QTextDocument* doc)
        : cursor_(doc)
    {
    }

    void Read(QStringView in, bool rawBytes)
    {
        // The whole parse forms one edit block on the cursor.
        cursor_.beginEditBlock();
        rtf::Parse(in, rawBytes, *this);
        cursor_.endEditBlock();
    }

    void StartParagraph(const CharState& chr, const Tables& tables) override
    {
        // The block starts with an empty block format; FinishParagraph sets the real one once the
        // paragraph's properties are known.
        cursor_.insertBlock(QTextBlockFormat(), Format(chr, Script::Latin, tables));
    }

    void Text(const QString& run, const CharState& s, const Tables& tables) override
    {
        // Fast path: with no script-specific properties set, the whole run takes the Latin format.
        if (s.complex == rtf::Assoc{} && s.eastAsian == rtf::Assoc{}) {
            cursor_.insertText(run, Format(s, Script::Latin, tables));
            script_ = Script::Latin;
            return;
        }
        // Complex and East Asian text take their own properties; spaces
        // and punctuation go with the text before them.
        qsizetype from = 0;
        // current stays Weak until the first character is classified; a weak start borrows
        // script_. Example: script_ Complex, run " ab": the space becomes Complex, then 'a'
        // differs, so " " is inserted as Complex and "ab" as Latin.
        Script current = Script::Weak;
        for (qsizetype i = 0; i < run.size(); ++i) {
            Script sc = ScriptOf(run[i].unicode());
            if (sc == Script::Weak)
                sc = current == Script::Weak ? script_ : current;
            if (current != Script::Weak && sc != current) {
                cursor_.insertText(run.mid(from, i - from), Format(s, current, tables));
                from = i;
            }
            current = sc;
        }
        cursor_.insertText(run.mid(from), Format(s, current, tables));
        // Remembered so that leading spaces of the next run in this paragraph keep this script.
        script_ = current;
    }

    void FinishParagraph(const ParaState& para, bool bullet) override
    {
        // Each paragraph starts its script tracking afresh.
        script_ = Script::Latin;
        QTextBlockFormat bf;
        bf.setAlignment(para.align);
        if (para.direction != 0)
            bf.setLayoutDirection(para.direction == 2 ? Qt::RightToLeft : Qt::LeftToRight);
        // Replaces the format of the current block, which is the paragraph just finished.
        cursor_.setBlockFormat(bf);
        // Qt marks every item of a list as changed whenever one is added,
        // so one long list costs the square of its length. Bullets look the
        // same in lists of the same format: a long run of them is split.
        if (!bullet) {
            // A paragraph without a bullet ends the list, so the next bullet starts a new one.
            list_ = nullptr;
        } else if (list_ && listItems_ < MaxListItems) {
            list_->add(cursor_.block());
            ++listItems_;
        } else {
            // Reached when no list is open or the open one already holds MaxListItems items.
            QTextListFormat lf;
            lf.setStyle(QTextListFormat::ListDisc);
            lf.setIndent(1);
            list_ = cursor_.createList(lf);
            listItems_ = 1;
        }
    }

private:
    // Unset associated values (INT_MIN font, 0 size, -1 bold or italic) keep the Latin ones. An
    // associated font number counts only if the font table has it.
    static QTextCharFormat Format(const CharState& s, Script script, const Tables& tables)
    {
        const rtf::Assoc* a = script == Script::Complex     ? &s.complex
                              : script == Script::EastAsian ? &s.eastAsian
                                                            : nullptr;
        int fontNum = s.font < 0 ? tables.deff : s.font;
        int halfPoints = s.halfPoints;
        bool bold = s.bold;
        bool italic = s.italic;
        if (a) {
            if (a->font != INT_MIN && tables.fonts.contains(a->font))
                fontNum = a->font;
            if (a->halfPoints > 0)
                halfPoints = a->halfPoints;
            if (a->bold >= 0)
                bold = a->bold;
            if (a->italic >= 0)
                italic = a->italic;
        }
        QTextCharFormat f;
        const auto font = tables.fonts.constFind(fontNum);
        if (font != tables.fonts.constEnd() && !font->name.isEmpty())
            f.setFontFamilies({font->name});
        // The exact size applies only when no associated size replaced the Latin one. With
        // halfPoints 21 and centiPoints 1050 the size is 10.5 pt; an associated size of 28 gives
        // 14 pt.
        f.setFontPointSize(s.centiPoints > 0 && halfPoints == s.halfPoints ? s.centiPoints / 100.0
                                                                            : halfPoints / 2.0);
        f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(italic);
        f.setFontUnderline(s.underline);
        f.setFontStrikeOut(s.strike);
        const auto& colours = tables.colours;
        // Index 0, indices past the table and empty entries leave the foreground unset.
        if (s.colour > 0 && size_t(s.colour) < colours.size() && colours[size_t(s.colour)])
            f.setForeground(*colours[size_t(s.colour)]);
        if (!s.href.isEmpty()) {
            f.setAnchor(true);
            f.setAnchorHref(s.href);
        }
        return f;
    }

    QTextCursor cursor_;
    QTextList* list_ = nullptr;
    static constexpr int MaxListItems = 32;
    int listItems_ = 0;
    Script script_ = Script::Latin; // of the last text in the paragraph
};

bool Load(QStringView text, bool rawBytes, QTextDocument* doc)
{
    qsizetype start = 0;
    if (!doc || !rtf::LooksLikeRtf(text, &start))
        return false;
    // Undo is off while rebuilding so the load is not recorded; the earlier setting is restored
    // afterwards.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    DocumentBuilder(doc).Read(text.mid(start), rawBytes);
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
    // Drops a UTF-8 byte order mark. fromLatin1 maps each byte to one character, leaving Parse in
    // rawBytes mode to decode it by code page.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return Load(QString::fromLatin1(bytes), true, doc);
}

void LoadNotesText(const QString& stored, QTextDocument* doc)
{
    if (!doc)
        return;
    // A single NUL counts as empty notes.
    if (stored.isEmpty() || stored == QString(QChar(0))) {
        doc->clear();
        return;
    }
    // Text that is not RTF is shown as it stands.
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
