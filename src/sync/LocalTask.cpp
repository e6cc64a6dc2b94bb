/*
 * Builds the sync's view of one stored task from its record, its identity and its category name.
 * It normalises the fields the sync compares: priority, reminder time, notes in RTF or plain text,
 * and line endings.
 */
#include "sync/LocalTask.h"

#include "notes/RtfPlainText.h"
#include "store/TaskIdentity.h"
#include "store/TaskRecord.h"

namespace tivomar {

SyncedTask LocalSyncedTask(const TaskRecord& task, const TaskIdentity& identity, const QString& categoryName)
{
    SyncedTask out;
    out.uuid = identity.uuid;
    out.day = task.date;
    out.subject = ShownFieldText(task.task);
    out.done = task.done;
    // A completion time is carried only for a task marked done.
    if (task.done && identity.completed)
        out.completed = *identity.completed;
    // A priority outside 1–5, such as 0 or 9, becomes 3.
    out.priority = task.priority >= 1 && task.priority <= 5 ? task.priority : 3;
    out.category = categoryName;
    if (task.reminderUsed) {
        // Stored as HHmmss, so "073000" is 07:30. A time that does not parse turns the reminder
        // off.
        const QTime time = QTime::fromString(ShownFieldText(task.reminderTime), QStringLiteral("HHmmss"));
        out.reminderUsed = time.isValid();
        out.reminderTime = time;
    }
    out.sortOrder = task.orderId;
    const QString stored = task.notes ? ShownFieldText(*task.notes) : QString();
    // Notes whose trimmed text starts with an RTF header keep the RTF and get plain text read from
    // it. Any other notes are taken as plain text.
    if (stored.trimmed().startsWith(QLatin1String("{\\rtf"))) {
        out.notesRtf = stored;
        out.notesText = NotesText(stored);
    } else {
        out.notesText = stored;
    }
    // The plain text's paragraphs end in '\n', as the calendar's do.
    out.notesText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.notesText.replace(u'\r', u'\n');
    out.notesText.replace(QChar::ParagraphSeparator, u'\n');
    out.notesText.replace(QChar::LineSeparator, u'\n');
    out.lastModified = identity.modified;
    return out;
}

}  // namespace tivomar
