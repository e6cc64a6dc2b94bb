/*
 * Compares, copies and names one merge unit of a SyncedTask at a time, and the three switches
 * cover the same enum values. Done carries both done and completed, and Reminder carries both the
 * flag and the time. SameField ignores completed and the time of an unused reminder, while
 * CopyField still moves both.
 */
#include "sync/SyncedTask.h"

namespace tivomar {

bool SameField(const SyncedTask& a, const SyncedTask& b, SyncedField field)
{
    switch (field) {
    case SyncedField::Day: return a.day == b.day;
    case SyncedField::Subject: return a.subject == b.subject;
    case SyncedField::Done: return a.done == b.done;
    case SyncedField::Priority: return a.priority == b.priority;
    case SyncedField::Category: return a.category == b.category;
    case SyncedField::Reminder:
        // Two unused reminders are equal whatever their times: both off, one at 09:00 and one with
        // an invalid time, compare the same.
        return a.reminderUsed == b.reminderUsed && (!a.reminderUsed || a.reminderTime == b.reminderTime);
    case SyncedField::SortOrder: return a.sortOrder == b.sortOrder;
    case SyncedField::Notes: return a.notesText == b.notesText && a.notesRtf == b.notesRtf;
    }
    // Reached only for a value outside the enum, which counts as unchanged.
    return true;
}

void CopyField(const SyncedTask& from, SyncedTask& to, SyncedField field)
{
    switch (field) {
    case SyncedField::Day: to.day = from.day; break;
    case SyncedField::Subject: to.subject = from.subject; break;
    case SyncedField::Done:
        // The completion time travels with done, so a merge never pairs one side's done flag with
        // the other side's completion time.
        to.done = from.done;
        to.completed = from.completed;
        break;
    case SyncedField::Priority: to.priority = from.priority; break;
    case SyncedField::Category: to.category = from.category; break;
    case SyncedField::Reminder:
        to.reminderUsed = from.reminderUsed;
        to.reminderTime = from.reminderTime;
        break;
    case SyncedField::SortOrder: to.sortOrder = from.sortOrder; break;
    case SyncedField::Notes:
        to.notesText = from.notesText;
        to.notesRtf = from.notesRtf;
        break;
    }
}

QString SyncedFieldName(SyncedField field)
{
    switch (field) {
    case SyncedField::Day: return QStringLiteral("day");
    case SyncedField::Subject: return QStringLiteral("subject");
    case SyncedField::Done: return QStringLiteral("done");
    case SyncedField::Priority: return QStringLiteral("priority");
    case SyncedField::Category: return QStringLiteral("category");
    case SyncedField::Reminder: return QStringLiteral("reminder");
    case SyncedField::SortOrder: return QStringLiteral("order");
    case SyncedField::Notes: return QStringLiteral("notes");
    }
    // An empty name is returned only for a value outside the enum.
    return QString();
}

}  // namespace tivomar
