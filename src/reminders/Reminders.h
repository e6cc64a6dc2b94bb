#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include "store/TaskRecord.h"

namespace tivomar {

class TaskDatabase;

// Whether a stored HHMMSS reminder time is at or before now, to the second.
// A time that is not six digits is never due.
bool ReminderIsDue(const QString& hhmmss, const QTime& now);

// The tasks of now's date with a pending reminder that is due, in stored
// order. Every such task counts, also one behind a gap in the numbering.
QList<TaskRecord> DueReminders(const TaskDatabase& db, const QDateTime& now);

// What the reminder window's user may choose, in the order offered.
enum class ReminderChoice { Dismiss, MarkDone, Delete, Snooze5, Snooze15, Snooze30, Snooze60 };
// The minutes of a snooze choice; 0 for the others.
int SnoozeMinutes(ReminderChoice choice);

// A reminder snoozed at now for minutes: the new HHMMSS time, and whether
// it passed midnight (then the time is the one after midnight).
struct SnoozeResult {
    QString time;
    bool pastMidnight = false;
};
SnoozeResult SnoozeTime(const QTime& now, int minutes);

}  // namespace tivomar
