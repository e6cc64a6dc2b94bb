#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace tivomar {

class TaskDatabase;

enum class TaskField { Priority = 1, Category = 2, Done = 3 };

// The operations that insert, remove, reorder or move the tasks of a day
// while keeping each touched date numbered 1..n. Every operation is one
// transaction. OrderIDs are the tasks' positions as the window shows them.
class DayListOps {
public:
    explicit DayListOps(TaskDatabase& db);

    // One more than the highest OrderID of the date; 1 for an empty date.
    int NextOrderId(const QDate& date);

    // Appends one row with exactly these values; an empty reminder time is
    // stored as one NUL character. Notes stay Null.
    void AddTaskRecord(const QString& task, const QDate& date, int priority, int category,
                       bool reminderUsed, const QString& reminderTime, int orderId, bool done);

    // Renumbers the run of tasks directly after position n down by one,
    // stopping at the first missing OrderID.
    void CloseOrderGap(int n, const QDate& date);

    // Deletes the task at orderId (nothing when there is none) and closes the gap.
    void RemoveTask(const QDate& date, int orderId);
    // Deletes several tasks of one date (any order given), bottom-up.
    void RemoveTasks(const QDate& date, QList<int> orderIds);

    // Swaps task n with its upper (up) or lower neighbour. Returns false
    // when n is already first (last) and nothing moved.
    bool ShiftTask(const QDate& date, bool up, int n);

    // Moves task `from` to position `to` by repeated shifts.
    void MoveTaskTo(const QDate& date, int from, int to);

    // Moves the tasks at orderIds (in list order) from `from` to the end
    // of target's list, keeping their relative order.
    void MoveTasksToDate(const QDate& from, const QDate& target, const QList<int>& orderIds);

    // Sets a field of each listed task; a missing task is skipped.
    void ApplyToTasks(const QDate& date, const QList<int>& orderIds, TaskField what, int value);

    // Inserts a task at position 1 of date, moving every task of the date
    // down by one. Notes stay Null.
    void InsertTaskAtTop(const QString& task, const QDate& date, int priority, int category,
                         bool reminderUsed, const QString& reminderTime, bool done);

    // Renumbers the tasks of date so that the task that had OrderID
    // oldOrderIds[k] gets k + 1. Tasks not listed keep their numbers.
    void ReorderDay(const QDate& date, const QList<int>& oldOrderIds);

    // Moves every undone task of `from` to the end of `to`'s list in its old
    // order; done tasks stay, renumbered 1..m.
    void CarryOverUndoneTasks(const QDate& from, const QDate& to);

private:
    TaskDatabase& db_;
};

}  // namespace tivomar
