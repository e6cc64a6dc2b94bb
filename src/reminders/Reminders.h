#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include "store/TaskRecord.h"

namespace tivomar {

class DayListOps;
class SettingsFile;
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

// Asked when a snooze would pass midnight; Yes moves the task to tomorrow.
QString MidnightSnoozeQuestion();

// Carries out choice on the task with this row key, wherever it is now, in
// one transaction; a snooze counts from now. moveToTomorrow is the answer to
// the midnight question and only read when the snooze passes midnight.
// False, writing nothing, when the task no longer exists.
// The undo step's name for a choice ("Snooze Reminder"); a snooze past
// midnight that does not move the task turns the reminder off.
QString ReminderChoiceName(ReminderChoice choice, bool pastMidnight, bool moveToTomorrow);
bool ApplyReminderChoice(TaskDatabase& db, DayListOps& ops, qint64 key, ReminderChoice choice, const QTime& now,
                         bool moveToTomorrow);

// How a fired reminder reaches the user: "Style" in "Reminder".
enum class ReminderStyle { Window = 0, Notification = 1, Both = 2 };
ReminderStyle ReadReminderStyle(SettingsFile& settings);

}  // namespace tivomar
