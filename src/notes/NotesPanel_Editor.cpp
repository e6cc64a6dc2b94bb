// The notes editor itself: clipboard in plain text and RTF without
// pictures, the editor's own keys, and web and mail addresses shown and
// opened as links.
#include <QAction>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include "widgets/WindowServices.h"
#include "notes/NotesPanel.h"
#include "notes/RtfReader.h"
#include "notes/RtfWriter.h"

namespace tivomar {

namespace {

const QString kRtfMime = QStringLiteral("text/rtf");

// The bytes as the other program wrote them: RTF carries its own code page,
// so only the reader may decode bytes above 127.
QByteArray clipboardRtf(const QMimeData* source)
{
    for (const QString& type : {kRtfMime, QStringLiteral("application/rtf")}) {
        if (source->hasFormat(type)) {
            const QByteArray data = source->data(type);
            if (!data.trimmed().isEmpty())
                return data;
        }
    }
    return {};
}

}  // namespace

NotesEdit::NotesEdit(NotesPanel& panel, QWidget* parent) : QTextEdit(parent), panel_(panel)
{
    setAcceptRichText(true);
}

bool NotesEdit::event(QEvent* e)
{
    // Tab types a tab in the notes; Ctrl+Tab (with Shift: backwards) leaves
    // them, as in other editors that keep their tabs.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && (key->modifiers() & Qt::ControlModifier)) {
            const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            // QTextEdit refuses to move the focus while it takes tabs.
            QWidget::focusNextPrevChild(!back);
            e->accept();
            return true;
        }
    }
    // The notes' own shortcuts win over the editor's key bindings (Ctrl+K,
    // Ctrl+U delete text on some desktops); they arrive as key presses.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (panel_.shortcutAction(key)) {
            e->accept();
            return true;
        }
    }
    return QTextEdit::event(e);
}

void NotesEdit::keyPressEvent(QKeyEvent* e)
{
    if (QAction* a = panel_.shortcutAction(e)) {
        if (a->isEnabled())
            a->trigger();
        e->accept();
        return;
    }
    if (panel_.handleEditorKey(e)) {
        e->accept();
        return;
    }
    QTextEdit::keyPressEvent(e);
}

void NotesEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTextEdit::mouseDoubleClickEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    const QUrl url = LinkAt(e->position().toPoint());
    if (!url.isEmpty())
        OpenOrSay(panel_.s_, url);
}

QUrl NotesEdit::LinkAt(const QPoint& viewportPos) const
{
    const QTextCursor at = cursorForPosition(viewportPos);
    // A link read from a word processor's document carries its own target.
    if (const QString href = at.charFormat().anchorHref(); !href.isEmpty())
        return QUrl(href);
    const QTextBlock block = at.block();
    const int inBlock = at.position() - block.position();
    for (const NotesPanel::LinkSpan& l : NotesPanel::FindLinks(block.text())) {
        // The caret lands before the character under the pointer, or after
        // it on the right half, so both ends of the address count.
        if (inBlock >= l.start && inBlock <= l.start + l.length)
            return NotesPanel::LinkUrl(l.text);
    }
    return {};
}

bool NotesEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasText() || source->hasHtml() || !clipboardRtf(source).isEmpty();
}

void NotesEdit::insertFromMimeData(const QMimeData* source)
{
    QTextCursor c = textCursor();
    NotesPanel::InsertMime(c, source);
    setTextCursor(c);
    ensureCursorVisible();
}

QMimeData* NotesEdit::createMimeDataFromSelection() const
{
    return NotesPanel::MimeForSelection(textCursor());
}

QMimeData* NotesPanel::MimeForSelection(const QTextCursor& selection)
{
    auto* mime = new QMimeData;
    if (!selection.hasSelection())
        return mime;
    QTextDocument piece;
    QTextCursor(&piece).insertFragment(selection.selection());
    QString plain = selection.selectedText();
    plain.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    plain.replace(QChar::LineSeparator, QLatin1Char('\n'));
    mime->setText(plain);
    mime->setData(kRtfMime, DocumentToRtf(piece).toLatin1());
    return mime;
}

void NotesPanel::InsertMime(QTextCursor& cursor, const QMimeData* source)
{
    const QByteArray rtf = clipboardRtf(source);
    QTextDocument piece;
    if (!rtf.isEmpty() && RtfToDocument(rtf, &piece)) {
        cursor.insertFragment(QTextDocumentFragment(&piece));
        return;
    }
    // What browsers offer: HTML alone. It goes in as the notes will keep it
    // (through their RTF), so nothing shows that would not be stored.
    if (source->hasHtml()) {
        QTextDocument html;
        html.setHtml(source->html());
        if (!html.isEmpty() && RtfToDocument(DocumentToRtf(html), &piece)) {
            cursor.insertFragment(QTextDocumentFragment(&piece));
            return;
        }
    }
    if (source->hasText())
        cursor.insertText(source->text());
}

QList<NotesPanel::LinkSpan> NotesPanel::FindLinks(const QString& text)
{
    static const QRegularExpression address(QStringLiteral(
        R"((?:\b(?:https?://|ftp://|mailto:|www\.)[^\s<>"]+)|(?:\b[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}))"),
        QRegularExpression::CaseInsensitiveOption);
    QList<LinkSpan> out;
    // Every address the pattern takes holds one of these; most lines hold
    // none, and the test is far cheaper than the pattern.
    if (!text.contains(u'@') && !text.contains(QLatin1String("://"))
        && !text.contains(QLatin1String("www."), Qt::CaseInsensitive)
        && !text.contains(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return out;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString found = m.captured(0);
        // Sentence punctuation after an address is not part of it.
        while (!found.isEmpty() && QStringLiteral(".,;:!?)]}'").contains(found.back()))
            found.chop(1);
        if (found.size() > 4)
            out.append({int(m.capturedStart(0)), int(found.size()), found});
    }
    return out;
}

QUrl NotesPanel::LinkUrl(const QString& linkText)
{
    if (linkText.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return QUrl(QStringLiteral("http://") + linkText);
    if (!linkText.contains(QLatin1Char(':')) && linkText.contains(QLatin1Char('@')))
        return QUrl(QStringLiteral("mailto:") + linkText);
    return QUrl(linkText);
}

void NotesPanel::updateLinkLook()
{
    // Drawn over the text, never stored in it.
    QList<QTextEdit::ExtraSelection> looks;
    QTextDocument* doc = rtfNotes->document();
    const QColor linkColor = rtfNotes->palette().color(QPalette::Link);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (const LinkSpan& l : FindLinks(b.text())) {
            QTextEdit::ExtraSelection s;
            s.cursor = QTextCursor(doc);
            s.cursor.setPosition(b.position() + l.start);
            s.cursor.setPosition(b.position() + l.start + l.length, QTextCursor::KeepAnchor);
            s.format.setFontUnderline(true);
            s.format.setForeground(linkColor);
            looks.append(s);
        }
    }
    rtfNotes->setExtraSelections(looks);
}

}  // namespace tivomar
