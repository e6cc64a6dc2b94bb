/*
 * Reminder rules over stored HHMMSS text and the task database: whether a reminder is due, which
 * due tasks a date has, what a snooze yields, the undo-step name of a choice, carrying out a
 * choice, and reading the reminder style. Callers take DueReminders' tasks, then pass each choice
 * to ApplyReminderChoice. It looks the task up again by row key inside one transaction, so a day
 * renumbered in between does not matter.
 */
#include "reminders/Reminders.h"

#include <QSqlQuery>
#include <QVariant>

#include "base/SettingsFile.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

namespace tivomar {

namespace {

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

}  // namespace

bool ReminderIsDue(const QString& hhmmss, const QTime& now)
{
    if (hhmmss.size() != 6)
        return false;
    bool okH = false, okM = false, okS = false;
    // Each two-digit field must parse, or the reminder is not due.
    const int h = hhmmss.mid(0, 2).toInt(&okH);
    const int m = hhmmss.mid(2, 2).toInt(&okM);
    const int s = hhmmss.mid(4, 2).toInt(&okS);
    if (!okH || !okM || !okS)
        return false;
    // The first field that differs decides; e.g. "093000" is not due at 09:29:59 but is due at
    // 09:30:00.
    if (h != now.hour())
        return h < now.hour();
    if (m != now.minute())
        return m < now.minute();
    return s <= now.second();
}

QList<TaskRecord> DueReminders(const TaskDatabase& db, const QDateTime& now)
{
    QList<TaskRecord> due;
    for (const TaskRecord& t : db.RemindersOn(now.date())) {
        if (ReminderIsDue(t.reminderTime, now.time()))
            due.append(t);
    }
    return due;
}

int SnoozeMinutes(ReminderChoice choice)
{
    switch (choice) {
    case ReminderChoice::Snooze5: return 5;
    case ReminderChoice::Snooze15: return 15;
    case ReminderChoice::Snooze30: return 30;
    case ReminderChoice::Snooze60: return 60;
    // Dismiss, MarkDone and Delete give 0, so SnoozeTime never passes midnight for them.
    default: return 0;
    }
}

SnoozeResult SnoozeTime(const QTime& now, int minutes)
{
    int hour = now.hour();
    int minute = now.minute() + minutes;
    // e.g. 23:50:10 plus 15 gives minute 65, which becomes hour 24 minute 5, so pastMidnight is
    // true and the time is "000510".
    while (minute >= 60) {
        minute -= 60;
        ++hour;
    }
    SnoozeResult r;
    r.pastMidnight = hour >= 24;
    // The seconds are carried over from now unchanged.
    r.time = twoDigits(hour % 24) + twoDigits(minute) + twoDigits(now.second());
    return r;
}

QString MidnightSnoozeQuestion()
{
    return QStringLiteral("The reminder time has passed the midnight. Do you want to move this task "
                          "to tomorrow to-do list?\n\nIf you select 'No', the reminder will be "
                          "deactivated for this task.");
}

QString ReminderChoiceName(ReminderChoice choice, bool pastMidnight, bool moveToTomorrow)
{
    switch (choice) {
    case ReminderChoice::Dismiss:
        return QStringLiteral("Turn Reminder Off");
    case ReminderChoice::MarkDone:
        return QStringLiteral("Mark As Done");
    case ReminderChoice::Delete:
        return QStringLiteral("Remove Task");
    // Only the snooze choices reach here; without the move, ApplyReminderChoice turns the reminder
    // off.
    default:
        return pastMidnight && !moveToTomorrow ? QStringLiteral("Turn Reminder Off")
                                               : QStringLiteral("Snooze Reminder");
    }
}

bool ApplyReminderChoice(TaskDatabase& db, DayListOps& ops, qint64 key, ReminderChoice choice, const QTime& now,
                         bool moveToTomorrow)
{
    TaskDatabase::Transaction t(db);
    const std::optional<TaskRecord> task = db.TaskByKey(key);
    // Returns before commit, so nothing is written for a task that is gone.
    if (!task)
        return false;
    // Computed for every choice, but only the snooze branch reads it.
    const SnoozeResult snooze = SnoozeTime(now, SnoozeMinutes(choice));
    switch (choice) {
    case ReminderChoice::Dismiss:
        db.SetReminder(task->date, task->orderId, false, EmptyFieldText());
        break;
    case ReminderChoice::MarkDone:
        db.SetDone(task->date, task->orderId, true);
        db.SetReminder(task->date, task->orderId, false, EmptyFieldText());
        break;
    case ReminderChoice::Delete:
        ops.RemoveTask(task->date, task->orderId);
        break;
    default:
        if (!snooze.pastMidnight) {
            db.SetReminder(task->date, task->orderId, true, snooze.time);
        } else if (moveToTomorrow) {
            // The reminder keeps the after-midnight time, and the task moves to the next day,
            // where that time falls.
            db.SetReminder(task->date, task->orderId, true, snooze.time);
            ops.MoveTasksToDate(task->date, task->date.addDays(1), {task->orderId});
        } else {
            // A refused move turns the reminder off instead of snoozing it to a time that would
            // wait for tomorrow on today's list.
            db.SetReminder(task->date, task->orderId, false, EmptyFieldText());
        }
        break;
    }
    t.commit();
    return true;
}

ReminderStyle ReadReminderStyle(SettingsFile& settings)
{
    const double style = settings.ReadNumber(setting::ReminderStyle);
    // The setting is read as a number; any value other than 1 or 2 means the window.
    if (style == 1)
        return ReminderStyle::Notification;
    if (style == 2)
        return ReminderStyle::Both;
    return ReminderStyle::Window;
}

}  // namespace tivomar
