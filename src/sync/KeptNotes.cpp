/*
 * Appends kept texts to a task's notes. RTF notes are edited through the scratch QTextDocument;
 * otherwise lines are appended to the plain text. Either way, notesText ends up holding the
 * appended lines.
 */
#include "sync/KeptNotes.h"

#include "notes/RtfReader.h"
#include "notes/RtfWriter.h"

#include <QTextCursor>
#include <QTextDocument>

namespace tivomar {

void AppendKeptTexts(SyncedTask& task, const QList<KeptText>& kept, QTextDocument& scratch)
{
    if (kept.isEmpty())
        return;
    if (task.notesRtf.isEmpty()) {
        for (const KeptText& k : kept) {
            if (!task.notesText.isEmpty())
                task.notesText += u'\n';
            task.notesText += KeptTextLine(k);
        }
        return;
    }
    // RTF that cannot be read falls back to the plain text, which is then written out as new RTF.
    if (!RtfToDocument(task.notesRtf, &scratch))
        scratch.setPlainText(task.notesText);
    QTextCursor cursor(&scratch);
    cursor.movePosition(QTextCursor::End);
    for (const KeptText& k : kept) {
        // Avoids an empty first paragraph when the notes were empty.
        if (!scratch.isEmpty())
            cursor.insertBlock();
        cursor.insertText(KeptTextLine(k));
    }
    task.notesRtf = DocumentToRtf(scratch);
    task.notesText = scratch.toPlainText();
    // Paragraph and line separators become '\n', the separator the plain branch uses.
    task.notesText.replace(QChar::ParagraphSeparator, u'\n');
    task.notesText.replace(QChar::LineSeparator, u'\n');
}

}  // namespace tivomar
