// The formatting commands of the notes and the buttons that mirror the
// formatting at the caret.
#include <QAction>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <functional>

#include "notes/NotesPanel.h"

#include "widgets/DesktopServices.h"
#include "widgets/WindowServices.h"

namespace tivomar {

namespace {

// The character formats of the selection, or the caret's format without one.
QList<QTextCharFormat> selectionFormats(const QTextEdit* edit)
{
    const QTextCursor c = edit->textCursor();
    if (!c.hasSelection())
        return {edit->currentCharFormat()};
    const int from = c.selectionStart();
    const int to = c.selectionEnd();
    QList<QTextCharFormat> out;
    for (QTextBlock b = edit->document()->findBlock(from); b.isValid() && b.position() < to;
         b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // A fragment counts when it overlaps [from, to): with a selection from 5 to 10, a
            // fragment at 0 of length 6 is kept and one starting at 10 is not.
            if (f.position() + f.length() > from && f.position() < to)
                out.append(f.charFormat());
        }
    }
    // A selection of nothing but a paragraph break meets no fragment; the caret's format keeps the
    // list non-empty, which ChooseFont needs for formats.first().
    if (out.isEmpty())
        out.append(edit->currentCharFormat());
    return out;
}

QList<QTextBlock> selectedBlocks(const QTextEdit* edit)
{
    // Without a selection, start and end are the caret's position, so only the caret's block is
    // returned.
    const QTextCursor c = edit->textCursor();
    const QTextDocument* doc = edit->document();
    QList<QTextBlock> out;
    const QTextBlock last = doc->findBlock(c.selectionEnd());
    for (QTextBlock b = doc->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
        out.append(b);
        if (b == last)
            break;
    }
    return out;
}

// True for an empty list; selectionFormats never returns one.
bool allOf(const QList<QTextCharFormat>& formats, const std::function<bool(const QTextCharFormat&)>& has)
{
    for (const QTextCharFormat& f : formats) {
        if (!has(f))
            return false;
    }
    return true;
}

enum class Align { Left, Center, Right };

Align alignOf(const QTextBlock& b)
{
    // Only horizontal bits count, centre first; justified, leading and unset alignments all read
    // as Left.
    const Qt::Alignment a = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter)
        return Align::Center;
    if (a & (Qt::AlignRight | Qt::AlignTrailing))
        return Align::Right;
    return Align::Left;
}

}  // namespace

void NotesPanel::SetAttribute(Attribute what, bool on)
{
    // Only the one property is set, so merging it leaves the selection's (or the caret's) other
    // formatting as it was.
    QTextCharFormat f;
    switch (what) {
    case Attribute::Bold: f.setFontWeight(on ? QFont::Bold : QFont::Normal); break;
    case Attribute::Italic: f.setFontItalic(on); break;
    case Attribute::Underline: f.setFontUnderline(on); break;
    case Attribute::StrikeThru: f.setFontStrikeOut(on); break;
    }
    rtfNotes->mergeCurrentCharFormat(f);
}

void NotesPanel::ToggleBullet()
{
    const QList<QTextBlock> blocks = selectedBlocks(rtfNotes);
    // Bullets are removed only when every selected paragraph is already in a list; any plain one
    // makes the whole selection a list.
    bool allBulleted = true;
    for (const QTextBlock& b : blocks)
        allBulleted = allBulleted && b.textList() != nullptr;

    QTextCursor c = rtfNotes->textCursor();
    // One edit block makes the whole toggle a single undo step.
    c.beginEditBlock();
    if (allBulleted) {
        for (const QTextBlock& b : blocks) {
            if (QTextList* list = b.textList())
                list->remove(b);
            QTextCursor at(b);
            // The indent, text indent and left margin are zeroed and the object index cleared, so
            // no list indentation or list reference stays in the block's format.
            QTextBlockFormat f = b.blockFormat();
            f.setIndent(0);
            f.setTextIndent(0);
            f.setLeftMargin(0);
            f.setObjectIndex(-1);
            at.setBlockFormat(f);
        }
    } else {
        // One list for every selected paragraph, bulleted or not before.
        QTextListFormat lf;
        lf.setStyle(QTextListFormat::ListDisc);
        lf.setIndent(1);
        QTextList* list = nullptr;
        // The first paragraph creates the disc list; the rest join it, including paragraphs taken
        // from another list.
        for (const QTextBlock& b : blocks) {
            if (!list) {
                QTextCursor at(b);
                list = at.createList(lf);
            } else if (b.textList() != list) {
                list->add(b);
            }
        }
    }
    c.endEditBlock();
}

void NotesPanel::SetAlignment(Qt::Alignment align)
{
    // AlignAbsolute makes Left and Right fixed sides rather than ones that follow the text
    // direction.
    rtfNotes->setAlignment(align | Qt::AlignAbsolute);
}

void NotesPanel::ChooseColor()
{
    // The colour merges as the only property, so font and size stay.
    const QColor initial = rtfNotes->currentCharFormat().foreground().color();
    const QColor chosen = s_.desktop.chooseColor(initial, this, QStringLiteral("Color"));
    if (!chosen.isValid())
        return;  // cancelled
    QTextCharFormat f;
    f.setForeground(chosen);
    rtfNotes->mergeCurrentCharFormat(f);
}

void NotesPanel::ChooseFont()
{
    // The dialog shows the selection's family or point size only when every format shares it; a
    // size of 0 means the format sets none.
    const QList<QTextCharFormat> formats = selectionFormats(rtfNotes);
    QFont initial = rtfNotes->currentCharFormat().font();
    const QTextCharFormat& first = formats.first();
    if (allOf(formats, [&](const QTextCharFormat& f) { return f.fontFamilies() == first.fontFamilies(); }))
        initial.setFamilies(first.font().families());
    if (allOf(formats, [&](const QTextCharFormat& f) { return f.fontPointSize() == first.fontPointSize(); })
        && first.fontPointSize() > 0)
        initial.setPointSizeF(first.fontPointSize());
    // The styles come from the buttons, which UpdateFormatButtons checks only when the whole
    // selection has the style.
    initial.setBold(Button(QStringLiteral("BOLD"))->isChecked());
    initial.setItalic(Button(QStringLiteral("ITALIC"))->isChecked());
    initial.setUnderline(Button(QStringLiteral("UNDERLINE"))->isChecked());
    initial.setStrikeOut(Button(QStringLiteral("STRIKETHRU"))->isChecked());

    const std::optional<TextFont> picked = s_.desktop.chooseFont(
        initial, rtfNotes->currentCharFormat().foreground().color(), this, QStringLiteral("Font"));
    if (!picked)
        return;
    const QFont& chosen = picked->font;
    QTextCharFormat f;
    // An empty family list falls back to the single family name; a non-positive size (QFont gives
    // -1 for a pixel size) is left out so the text keeps its size.
    f.setFontFamilies(chosen.families().isEmpty() ? QStringList{chosen.family()} : chosen.families());
    if (chosen.pointSizeF() > 0)
        f.setFontPointSize(chosen.pointSizeF());
    f.setFontWeight(chosen.bold() ? QFont::Bold : QFont::Normal);
    f.setFontItalic(chosen.italic());
    f.setFontUnderline(chosen.underline());
    f.setFontStrikeOut(chosen.strikeOut());
    if (picked->color.isValid())
        f.setForeground(picked->color);
    rtfNotes->mergeCurrentCharFormat(f);
}

void NotesPanel::UpdateFormatButtons()
{
    const QList<QTextCharFormat> formats = selectionFormats(rtfNotes);
    // Bulleted only when every selected paragraph is in a list; no blocks means not bulleted.
    const QList<QTextBlock> blocks = selectedBlocks(rtfNotes);
    bool bulleted = !blocks.isEmpty();
    for (const QTextBlock& b : blocks)
        bulleted = bulleted && b.textList() != nullptr;

    const std::pair<const char*, bool> states[] = {
        {"BOLD", allOf(formats, [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::Bold; })},
        {"ITALIC", allOf(formats, [](const QTextCharFormat& f) { return f.fontItalic(); })},
        {"UNDERLINE", allOf(formats, [](const QTextCharFormat& f) { return f.fontUnderline(); })},
        {"STRIKETHRU", allOf(formats, [](const QTextCharFormat& f) { return f.fontStrikeOut(); })},
        {"BULLET", bulleted},
    };
    for (const auto& [key, on] : states)
        Button(QLatin1String(key))->setChecked(on);

    // A mixed alignment leaves the group as it is.
    bool same = !blocks.isEmpty();
    // Alignment buttons are touched only when every block has the first block's alignment.
    for (const QTextBlock& b : blocks)
        same = same && alignOf(b) == alignOf(blocks.first());
    if (same) {
        switch (alignOf(blocks.first())) {
        case Align::Left: Button(QStringLiteral("LEFTALIGN"))->setChecked(true); break;
        case Align::Center: Button(QStringLiteral("CENTERALIGN"))->setChecked(true); break;
        case Align::Right: Button(QStringLiteral("RIGHTALIGN"))->setChecked(true); break;
        }
    }

    // The menu items copy the buttons' states, so this runs after the buttons are set.
    const std::pair<QAction*, const char*> marks[] = {
        {mnuBold, "BOLD"},           {mnuItalic, "ITALIC"},         {mnuUnderline, "UNDERLINE"},
        {mnuStrikeThru, "STRIKETHRU"}, {mnuBullet, "BULLET"},        {mnuLeftAlign, "LEFTALIGN"},
        {mnuCenterAlign, "CENTERALIGN"}, {mnuRightAlign, "RIGHTALIGN"},
    };
    for (const auto& [item, key] : marks)
        item->setChecked(Button(QLatin1String(key))->isChecked());
}

}  // namespace tivomar
