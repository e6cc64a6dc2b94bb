/*
 * Runs each task change as one database transaction, with an undo step when it has a name, and
 * keeps changes a busy database refused so they can be tried again in their order. Run, AddTask
 * and the other commands go through attempt; refused ones join queue_, and typed notes join notes_
 * and notesOrder_. keepWaiting starts the single-shot retry_ timer, and drain replays commands
 * first and notes after. A command that comes while anything waits is queued behind it rather than
 * run. Errors are logged to stderr and handed to reporter_ later from the event loop.
 */
#include "commands/TaskCommands.h"

#include <QDir>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSet>

#include <cstdio>
#include <map>

#include "recurrence/Recurrence.h"
#include "store/TaskDatabase.h"
#include "store/UndoHistory.h"

namespace tivomar {

namespace {

void logLine(const QString& text)
{
    // The flush makes the line appear at once, even if the process ends right after.
    std::fprintf(stderr, "Tivomar: %s\n", qPrintable(text));
    std::fflush(stderr);
}

QString storedReminder(const TaskValues& v)
{
    // The time is stored only when the reminder is used and has text; otherwise the field gets
    // EmptyFieldText.
    return v.reminderUsed && !v.reminderTime.isEmpty() ? v.reminderTime : EmptyFieldText();
}

}  // namespace

TaskCommands::TaskCommands(TaskDatabase& db, DayListOps& ops, UndoHistory& undo, QObject* parent)
    : QObject(parent), db_(db), ops_(ops), undo_(undo)
{
    // Single-shot: only keepWaiting starts it again, and only while something still waits, so
    // retries stop by themselves once all is written.
    retry_.setSingleShot(true);
    retry_.setInterval(RetryMs);
    connect(&retry_, &QTimer::timeout, this, [this] { drain(); });
}

TaskCommands::~TaskCommands()
{
    // The count adds queued commands and notes still waiting, per task, to be written.
    if (waiting())
        logLine(QStringLiteral("%1 change(s) could not be written: the task database \"%2\" stayed in use "
                               "by another program.")
                    .arg(queue_.size() + notes_.size())
                    .arg(db_.path()));
}

CommandOutcome TaskCommands::attempt(const QString& name, const std::function<void()>& work)
{
    // An empty name records no undo step. The Recording is opened before the transaction and
    // closed after it, so the step spans the whole change. A busy database gives Waiting without a
    // report; any other DatabaseError is reported and gives Failed. Other exceptions are not
    // caught here.
    try {
        std::optional<UndoHistory::Recording> step;
        if (!name.isEmpty())
            step.emplace(undo_, name);
        TaskDatabase::Transaction t(db_);
        work();
        t.commit();
        return CommandOutcome::Done;
    } catch (const DatabaseBusyError& e) {
        // Said when the wait begins, not at every retry.
        if (!draining_)
            logLine(QString::fromUtf8(e.what()) + QStringLiteral(" (the change is kept and tried again)"));
        return CommandOutcome::Waiting;
    } catch (const DatabaseError& e) {
        report(QString::fromUtf8(e.what()));
        return CommandOutcome::Failed;
    }
}

CommandOutcome TaskCommands::attemptNotes(qint64 key, const QString& rtf)
{
    // Notes are written by key alone, with no transaction and no undo step.
    if (db_.readOnly()) {
        // Notes are saved as they are typed: said once, not at every key.
        if (!toldReadOnlyNotes_) {
            toldReadOnlyNotes_ = true;
            report(QStringLiteral("The task database \"%1\" is open read-only: you may not write to it. "
                                  "Changes to notes are not saved.")
                       .arg(QDir::toNativeSeparators(db_.path())));
        }
        return CommandOutcome::Failed;
    }
    try {
        db_.SetNotesByKey(key, rtf);
        return CommandOutcome::Done;
    } catch (const DatabaseBusyError&) {
        return CommandOutcome::Waiting;
    } catch (const DatabaseError& e) {
        report(QString::fromUtf8(e.what()));
        return CommandOutcome::Failed;
    }
}

CommandOutcome TaskCommands::Run(const QString& name, std::function<void()> work)
{
    // aboutToRun is emitted even when the command is then refused or queued.
    emit aboutToRun();
    if (db_.readOnly()) {
        // Refused before anything starts: no undo step, nothing kept to retry.
        report(QStringLiteral("The task database \"%1\" is open read-only: you may not write to it. "
                              "%2 was not done.")
                   .arg(QDir::toNativeSeparators(db_.path()),
                        name.isEmpty() ? QStringLiteral("The change") : QStringLiteral("\"%1\"").arg(name)));
        return CommandOutcome::Failed;
    }
    // Behind a waiting command, a later one would act on a list that is not
    // yet what the user saw.
    if (!queue_.isEmpty() || draining_) {
        queue_.append({name, std::move(work)});
        keepWaiting();
        return CommandOutcome::Waiting;
    }
    // Tried once at once; only when the file is held is the work moved into the queue, after
    // attempt used it by reference.
    if (const CommandOutcome outcome = attempt(name, work); outcome != CommandOutcome::Waiting)
        return outcome;
    queue_.append({name, std::move(work)});
    keepWaiting();
    return CommandOutcome::Waiting;
}

bool TaskCommands::Guard(const std::function<void()>& work)
{
    // For reads: no transaction, no undo step and nothing kept to retry, so a busy read just
    // returns false.
    emit aboutToRun();
    try {
        work();
        return true;
    } catch (const DatabaseBusyError& e) {
        // A read another program's work held up: the next refresh shows it.
        logLine(QString::fromUtf8(e.what()));
        return false;
    } catch (const DatabaseError& e) {
        report(QString::fromUtf8(e.what()));
        return false;
    }
}

void TaskCommands::keepWaiting()
{
    // Not started while draining: drain calls this itself once draining_ is false again, and
    // starts the timer then if anything was left.
    if (waiting() && !retry_.isActive() && !draining_)
        retry_.start();
    // waitingChanged fires only when the state flips, not on every queued change.
    if (waiting() != wasWaiting_) {
        wasWaiting_ = waiting();
        emit waitingChanged(wasWaiting_);
    }
}

void TaskCommands::retryNow(int busyWaitMs)
{
    retry_.stop();
    drain(busyWaitMs);
}

void TaskCommands::drain(int busyWaitMs)
{
    // Guards against re-entry, for example a retry reached from inside a command's work.
    if (draining_)
        return;
    {
        QScopedValueRollback<bool> busy(draining_, true);
        // A retry gives the window back quickly when the file is still held.
        db_.setBusyTimeout(busyWaitMs);
        // Restores the normal busy wait before keepWaiting, and whether the loops end normally or
        // by an exception.
        const auto restore = qScopeGuard([this] { db_.setBusyTimeout(TaskDatabase::BusyTimeoutMs); });
        bool held = false;
        // Stops at the first command still held, so later commands never overtake it. A Failed
        // command is dropped, since retrying cannot help it.
        while (!queue_.isEmpty() && !held) {
            const CommandOutcome a = attempt(queue_.first().name, queue_.first().work);
            if (a == CommandOutcome::Waiting)
                held = true;
            else
                queue_.removeFirst();
        }
        // Notes are written only once every queued command has gone through, because of !held.
        while (!held && !notesOrder_.isEmpty()) {
            const qint64 key = notesOrder_.first();
            const CommandOutcome a = attemptNotes(key, notes_.value(key));
            if (a == CommandOutcome::Waiting) {
                held = true;
            } else {
                notesOrder_.removeFirst();
                notes_.remove(key);
            }
        }
    }
    keepWaiting();
}

void TaskCommands::report(const QString& text)
{
    logLine(text);
    if (!reporter_)
        return;
    // Told from the event loop: the command has returned and left the
    // window as the store is before any box opens its own loop.
    QTimer::singleShot(0, this, [this, text] {
        // Checked again because reporter_ may have been cleared before the deferred call runs.
        if (reporter_)
            reporter_(text);
    });
}

std::optional<TaskRecord> TaskCommands::task(qint64 key) const
{
    return db_.TaskByKey(key);
}

CommandOutcome TaskCommands::AddTask(const QDate& day, const TaskValues& values, bool atTop, qint64* newKey,
                                     const QString& name)
{
    // Cleared first: a queued command sets it only when it runs later, so the caller gets 0 unless
    // the add was Done now.
    lastAddedKey_ = 0;
    const CommandOutcome outcome = Run(name, [this, day, values, atTop] {
        const int category = values.category.value_or(0);
        // A new task keeps the time shown in the window, used or not.
        const QString time = StoredFieldText(values.reminderTime);
        // Inserting at the top gives order 1. Otherwise the task goes after the last one, and
        // FindTask looks it up at that same place to learn its key.
        int position = 1;
        if (atTop && db_.HasTasks(day)) {
            ops_.InsertTaskAtTop(values.subject, day, values.priority, category, values.reminderUsed, time,
                                 values.done);
        } else {
            position = ops_.NextOrderId(day);
            ops_.AddTaskRecord(values.subject, day, values.priority, category, values.reminderUsed, time,
                               position, values.done);
        }
        if (const std::optional<TaskRecord> added = db_.FindTask(day, position))
            lastAddedKey_ = added->key;
    });
    if (newKey)
        *newKey = outcome == CommandOutcome::Done ? lastAddedKey_ : 0;
    return outcome;
}

CommandOutcome TaskCommands::EditTask(qint64 key, const TaskValues& values)
{
    return Run(QStringLiteral("Edit Task"), [this, key, values] {
        // Read again inside the work, because a queued command runs after the task may have
        // changed or gone.
        std::optional<TaskRecord> t = task(key);
        if (!t)
            return;  // removed meanwhile: nothing to change
        t->task = values.subject;
        t->priority = values.priority;
        t->reminderUsed = values.reminderUsed;
        t->reminderTime = storedReminder(values);
        // A task keeps its category when values names none.
        if (values.category)
            t->category = *values.category;
        t->done = values.done;
        db_.UpdateTask(t->date, t->orderId, *t);
    });
}

CommandOutcome TaskCommands::RemoveTasks(const QList<qint64>& keys)
{
    const QString name = keys.size() < 2 ? QStringLiteral("Remove Task")
                                         : QStringLiteral("Remove %1 Tasks").arg(keys.size());
    return Run(name, [this, keys] {
        // Grouped by day because ops_ acts per day on order ids. Keys whose tasks are gone are
        // skipped, and std::map visits the days in ascending order.
        std::map<QDate, QList<int>> byDay;
        for (qint64 key : keys) {
            if (const std::optional<TaskRecord> t = task(key))
                byDay[t->date].append(t->orderId);
        }
        for (const auto& [day, ids] : byDay)
            ops_.RemoveTasks(day, ids);
    });
}

CommandOutcome TaskCommands::SetField(const QList<qint64>& keys, TaskField what, int value)
{
    QString name = QStringLiteral("Set Priority");
    if (what == TaskField::Done)
        name = value ? QStringLiteral("Mark As Done") : QStringLiteral("Mark As Undone");
    else if (what == TaskField::Category)
        name = QStringLiteral("Set Category");
    return Run(name, [this, keys, what, value] {
        std::map<QDate, QList<int>> byDay;
        for (qint64 key : keys) {
            if (const std::optional<TaskRecord> t = task(key))
                byDay[t->date].append(t->orderId);
        }
        for (const auto& [day, ids] : byDay)
            ops_.ApplyToTasks(day, ids, what, value);
    });
}

CommandOutcome TaskCommands::ShiftTask(qint64 key, bool up)
{
    return Run(up ? QStringLiteral("Move Task Up") : QStringLiteral("Move Task Down"), [this, key, up] {
        if (const std::optional<TaskRecord> t = task(key))
            ops_.ShiftTask(t->date, up, t->orderId);
    });
}

CommandOutcome TaskCommands::MoveTaskTo(qint64 key, int position, const QString& name)
{
    return Run(name, [this, key, position] {
        const std::optional<TaskRecord> t = task(key);
        if (!t)
            return;
        // Example: a day with 5 tasks has NextOrderId 6, so last is 5. Position 9 becomes 5 and
        // position 0 becomes 1; on a day where last is 0, max(1, last) keeps the range at 1..1.
        const int last = ops_.NextOrderId(t->date) - 1;
        ops_.MoveTaskTo(t->date, t->orderId, std::clamp(position, 1, std::max(1, last)));
    });
}

CommandOutcome TaskCommands::MoveTasksToDate(const QList<qint64>& keys, const QDate& target)
{
    const QString name = keys.size() == 1 ? QStringLiteral("Move Task")
                                          : QStringLiteral("Move %1 Tasks").arg(keys.size());
    return Run(name, [this, keys, target] {
        std::map<QDate, QList<int>> byDay;
        // Tasks already on target are left alone. Each day's ids are sorted ascending before the
        // move.
        for (const TaskRecord& t : db_.TasksByKeys(keys)) {
            if (t.date != target)
                byDay[t.date].append(t.orderId);
        }
        for (auto& [day, ids] : byDay) {
            std::sort(ids.begin(), ids.end());
            ops_.MoveTasksToDate(day, target, ids);
        }
    });
}

CommandOutcome TaskCommands::ReorderDay(const QDate& day, const QList<qint64>& keysInOrder, const QString& name)
{
    return Run(name, [this, day, keysInOrder] {
        QList<int> order;
        order.reserve(keysInOrder.size());
        // Keys that are gone or on another day are dropped from the order.
        for (qint64 key : keysInOrder) {
            if (const std::optional<TaskRecord> t = task(key); t && t->date == day)
                order.append(t->orderId);
        }
        ops_.ReorderDay(day, order);
    });
}

CommandOutcome TaskCommands::RollOverDay(const QDate& day, bool carryOver, bool inject, bool undoable)
{
    // Unlike Run, nothing is queued or reported here: the caller gets Failed or Waiting and must
    // try again. Capturing by reference is fine because attempt runs the work before returning.
    emit aboutToRun();
    // The walk waits for a file it may write, and runs behind what waits.
    if (db_.readOnly())
        return CommandOutcome::Failed;
    if (!queue_.isEmpty() || draining_)
        return CommandOutcome::Waiting;
    // An undo step is recorded only for an undoable carry-over; an injection alone records none.
    return attempt(carryOver && undoable ? QStringLiteral("Carry Over Undone Tasks") : QString(), [&] {
        if (carryOver)
            ops_.CarryOverUndoneTasks(day.addDays(-1), day);
        if (inject)
            InsertRecurrentInstances(db_, ops_, day);
    });
}

CommandOutcome TaskCommands::GetUndoneTasks(const QDate& day)
{
    return Run(QStringLiteral("Get Undone Tasks"), [this, day] {
        // Example: yesterday has undone "Water plants" and "Call bank", "water plants" is
        // recurrent, and today already has it undone. The case-folded match skips it, and only
        // "Call bank" is moved. With nothing skipped, the whole carry-over runs instead.
        const QDate from = day.addDays(-1);
        // A recurrent task's copy of yesterday would stand twice beside
        // today's own copy, which the injection already put there.
        const QSet<QString> recurrent = RecurrentSubjects(db_);
        QSet<QString> undoneHere;
        if (!recurrent.isEmpty()) {
            for (const TaskRecord& t : db_.DayTasks(day)) {
                if (!t.done)
                    undoneHere.insert(ShownFieldText(t.task).toCaseFolded());
            }
        }
        QList<int> move;
        bool skipped = false;
        for (const TaskRecord& t : db_.DayTasks(from)) {
            if (t.done)
                continue;
            const QString subject = ShownFieldText(t.task).toCaseFolded();
            if (recurrent.contains(subject) && undoneHere.contains(subject)) {
                skipped = true;
                continue;
            }
            move.append(t.orderId);
        }
        if (!skipped)
            ops_.CarryOverUndoneTasks(from, day);
        else if (!move.isEmpty())
            ops_.MoveTasksToDate(from, day, move);
    });
}

CommandOutcome TaskCommands::SetReminder(qint64 key, bool used, const QString& time, const QString& name)
{
    return Run(name, [this, key, used, time] {
        if (const std::optional<TaskRecord> t = task(key))
            db_.SetReminder(t->date, t->orderId, used, used ? time : EmptyFieldText());
    });
}

CommandOutcome TaskCommands::ReminderAction(qint64 key, ReminderChoice choice, const QTime& now,
                                            bool moveToTomorrow, const QString& name)
{
    return Run(name, [this, key, choice, now, moveToTomorrow] {
        ApplyReminderChoice(db_, ops_, key, choice, now, moveToTomorrow);
    });
}

CommandOutcome TaskCommands::MarkDoneAndQuiet(qint64 key, const QString& name)
{
    return Run(name, [this, key] {
        if (const std::optional<TaskRecord> t = task(key)) {
            db_.SetDone(t->date, t->orderId, true);
            db_.SetReminder(t->date, t->orderId, false, EmptyFieldText());
        }
    });
}

CommandOutcome TaskCommands::SnoozeToNextDay(qint64 key, const QString& time, const QString& name)
{
    return Run(name, [this, key, time] {
        const std::optional<TaskRecord> t = task(key);
        if (!t)
            return;
        // The reminder is set before the move, while date and orderId still name the task.
        db_.SetReminder(t->date, t->orderId, true, time);
        ops_.MoveTasksToDate(t->date, t->date.addDays(1), {t->orderId});
    });
}

CommandOutcome TaskCommands::CleanTasks(const QDate& first, const QDate& last, CleanResult* removed)
{
    // Same pattern as AddTask: removed is filled only when the clean ran now.
    lastCleaned_ = CleanResult();
    const CommandOutcome outcome = Run(QStringLiteral("Clean Tasks"),
                                       [this, first, last] { lastCleaned_ = RemoveDayRange(db_, first, last); });
    if (removed)
        *removed = outcome == CommandOutcome::Done ? lastCleaned_ : CleanResult();
    return outcome;
}

std::optional<QString> TaskCommands::waitingNotes(qint64 key) const
{
    const auto it = notes_.constFind(key);
    return it == notes_.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

CommandOutcome TaskCommands::SaveNotes(qint64 key, const QString& rtf)
{
    // A key of 0 or less names no stored task, so it is reported Done without writing.
    if (key <= 0)
        return CommandOutcome::Done;
    // Written at once only when nothing waits, so a note never gets ahead of queued commands.
    if (!waiting() && !draining_) {
        if (const CommandOutcome outcome = attemptNotes(key, rtf); outcome != CommandOutcome::Waiting)
            return outcome;
    }
    // Only the newest text of a note needs writing.
    if (!notes_.contains(key))
        notesOrder_.append(key);
    notes_.insert(key, rtf);
    keepWaiting();
    return CommandOutcome::Waiting;
}

CommandOutcome TaskCommands::Undo(QSet<QDate>* days)
{
    return undoOrRedo(false, days);
}

CommandOutcome TaskCommands::Redo(QSet<QDate>* days)
{
    return undoOrRedo(true, days);
}

CommandOutcome TaskCommands::undoOrRedo(bool redo, QSet<QDate>* days)
{
    // A kept command runs after this call has returned: it hands its days
    // over through the object, never through the caller's pointer.
    lastUndoDays_.clear();
    // Run with an empty name, so undoing or redoing records no undo step of its own. The days are
    // returned only when this call did the work.
    const CommandOutcome outcome =
        Run(QString(), [this, redo] { lastUndoDays_ = redo ? undo_.Redo() : undo_.Undo(); });
    if (days)
        *days = outcome == CommandOutcome::Done ? lastUndoDays_ : QSet<QDate>();
    return outcome;
}

}  // namespace tivomar
