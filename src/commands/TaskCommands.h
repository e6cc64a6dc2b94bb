#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

#include "reminders/Reminders.h"
#include "store/DayCleaner.h"
#include "store/DayListOps.h"
#include "store/TaskRecord.h"

namespace tivomar {

class TaskDatabase;
class UndoHistory;

enum class CommandOutcome {
    Done,     // committed
    Waiting,  // another program holds the file: kept, and written once it is free
    Failed,   // rolled back; the cause was reported
};

// What the user gives a task in the add and edit windows.
struct TaskValues {
    QString subject;
    int priority = 3;
    std::optional<int> category;  // nullopt: leave as it is (edit) or none (add)
    bool reminderUsed = false;
    QString reminderTime;         // HHMMSS; ignored without the reminder
    bool done = false;
};

// The one door through which every change of the tasks passes. A command is
// one transaction and, when it has a name, one undo step; its change records
// follow from the triggers in the file. No command throws: a file another
// program holds is waited for (the command is kept and tried again, in
// order, and later commands queue behind it; typed notes are kept until
// written), any other store error rolls the command back and is reported
// once. Commands act on row keys, looked up when they run, so a kept command
// still finds its tasks after the list around them changed.
class TaskCommands : public QObject {
    Q_OBJECT

public:
    TaskCommands(TaskDatabase& db, DayListOps& ops, UndoHistory& undo, QObject* parent = nullptr);
    ~TaskCommands() override;

    // Told the text of a store error, once per failure, after the command
    // has been rolled back (from the event loop, never from inside it).
    void setErrorReporter(std::function<void(const QString&)> reporter) { reporter_ = std::move(reporter); }

    // work as one command. An empty name records no undo step.
    CommandOutcome Run(const QString& name, std::function<void()> work);
    // Reads and other work that is no command: a store error is reported
    // and false returned, a busy file only logged. Never throws.
    bool Guard(const std::function<void()>& work);

    // --- the commands ---
    // Adds at the end of day (or at the top); newKey, when given and done, is the new row's key.
    CommandOutcome AddTask(const QDate& day, const TaskValues& values, bool atTop, qint64* newKey = nullptr,
                           const QString& name = QStringLiteral("Add Task"));
    CommandOutcome EditTask(qint64 key, const TaskValues& values);
    CommandOutcome RemoveTasks(const QList<qint64>& keys);
    CommandOutcome SetField(const QList<qint64>& keys, TaskField what, int value);
    CommandOutcome ShiftTask(qint64 key, bool up);
    // To position (clamped to the day's list).
    CommandOutcome MoveTaskTo(qint64 key, int position, const QString& name = QStringLiteral("Move Task"));
    CommandOutcome MoveTasksToDate(const QList<qint64>& keys, const QDate& target);
    // The tasks of day in the order of keys (tasks not listed keep their places).
    CommandOutcome ReorderDay(const QDate& day, const QList<qint64>& keysInOrder, const QString& name);
    // Brings the undone tasks of the day before onto day; a recurrent
    // task's copy whose subject already stands undone on day stays behind.
    CommandOutcome GetUndoneTasks(const QDate& day);
    // One passed day of the day timer's walk as one transaction: the undone
    // tasks of the day before (carryOver) and the day's recurrent instances
    // (inject); a step Undo can take back only when undoable. Never kept to
    // retry: on a held file it returns Waiting and the walk stops, to go on
    // from that day at the next tick.
    CommandOutcome RollOverDay(const QDate& day, bool carryOver, bool inject, bool undoable);
    CommandOutcome SetReminder(qint64 key, bool used, const QString& time, const QString& name);
    // A choice of the reminder window or notification (see ApplyReminderChoice).
    CommandOutcome ReminderAction(qint64 key, ReminderChoice choice, const QTime& now, bool moveToTomorrow,
                                  const QString& name);
    // Ticks the task and turns its reminder off, as one step.
    CommandOutcome MarkDoneAndQuiet(qint64 key, const QString& name);
    // A new reminder time on the next day, the task moved there.
    CommandOutcome SnoozeToNextDay(qint64 key, const QString& time, const QString& name);
    // Removes every task from first to last; removed, when given and done,
    // says how many tasks and lists went.
    CommandOutcome CleanTasks(const QDate& first, const QDate& last, CleanResult* removed = nullptr);
    // Notes are no list change: no undo step. Waiting notes are replaced by newer ones.
    CommandOutcome SaveNotes(qint64 key, const QString& rtf);
    CommandOutcome Undo(QSet<QDate>* days = nullptr);
    CommandOutcome Redo(QSet<QDate>* days = nullptr);

    // The text of a note still waiting for the file, which is newer than the stored one.
    std::optional<QString> waitingNotes(qint64 key) const;
    // True while commands or notes wait for the file.
    bool waiting() const { return !queue_.isEmpty() || !notes_.isEmpty(); }
    // Tries what waits now instead of at the next retry (tests, shutdown),
    // waiting up to busyWaitMs for the file.
    void retryNow(int busyWaitMs = RetryBusyMs);

    static constexpr int RetryMs = 500;
    // How long a retry waits for the file before it gives the window back.
    static constexpr int RetryBusyMs = 50;

signals:
    // The waiting state changed: the window says so, or stops saying so.
    void waitingChanged(bool waiting);
    // A command or a guarded read is about to touch the store: what waits
    // to be saved (typed notes) goes first.
    void aboutToRun();

private:
    struct Pending {
        QString name;
        std::function<void()> work;
    };
    // One try; Waiting when the file was held.
    CommandOutcome attempt(const QString& name, const std::function<void()>& work);
    CommandOutcome attemptNotes(qint64 key, const QString& rtf);
    void keepWaiting();
    void drain(int busyWaitMs = RetryBusyMs);
    void report(const QString& text);
    std::optional<TaskRecord> task(qint64 key) const;
    CommandOutcome undoOrRedo(bool redo, QSet<QDate>* days);

    TaskDatabase& db_;
    DayListOps& ops_;
    UndoHistory& undo_;
    std::function<void(const QString&)> reporter_;
    QList<Pending> queue_;
    QHash<qint64, QString> notes_;
    QList<qint64> notesOrder_;
    QTimer retry_;
    bool draining_ = false;
    bool wasWaiting_ = false;
    bool toldReadOnlyNotes_ = false;
    qint64 lastAddedKey_ = 0;
    CleanResult lastCleaned_;
    QSet<QDate> lastUndoDays_;
};

}  // namespace tivomar
