/*
 * Tests DayListOps's rules for one date's list, whose tasks carry OrderIDs 1..n in display order.
 * Each operation (adding, removing, shifting, moving within or between days, carrying undone tasks
 * over and setting a field on chosen tasks) is checked for the resulting order and for that dense
 * numbering. Names are read through TaskDatabase::DayTasks, which renumbers a faulty day when it
 * reads it and logs this to stderr. Raw OrderIDs are read with storedIds, which bypasses that
 * step. The failure cases show that an operation refused by a constraint is rolled back whole,
 * across both dates it touched.
 */
#include "common/TempHome.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <functional>

using namespace tivomar;

namespace {

const QDate Day(2023, 3, 14);
const QDate NextDay = Day.addDays(1);

// The OrderIDs of every row of date, in order, straight from the table.
QList<int> storedIds(TaskDatabase& db, const QDate& date)
{
    QSqlQuery q(db.connection());
    q.prepare(QStringLiteral("SELECT OrderID FROM Tivomars WHERE Date = ? ORDER BY OrderID"));
    q.addBindValue(date.toString(Qt::ISODate));
    EXPECT_TRUE(q.exec());
    QList<int> ids;
    while (q.next())
        ids << q.value(0).toInt();
    return ids;
}

// The date's tasks are numbered exactly 1..n.
void ExpectDense(TaskDatabase& db, const QDate& date)
{
    const QList<int> ids = storedIds(db, date);
    for (int i = 0; i < ids.size(); ++i)
        ASSERT_EQ(ids[i], i + 1) << date.toString(Qt::ISODate).toStdString() << " is not 1..n";
}

class DayListOpsTest : public ::testing::Test {
protected:
    void SetUp() override { db.CreateTaskDatabase(); }

    // Adds tasks named as given; a name starting with 'D' is done. ids
    // default to 1..n.
    void fill(const QDate& date, const QStringList& names, QList<int> ids = {})
    {
        for (int i = 0; i < names.size(); ++i) {
            ops.AddTaskRecord(names[i], date, 3, 1, false, QString(),
                              ids.isEmpty() ? i + 1 : ids[i], names[i].startsWith(u'D'));
        }
    }

    // Goes through DayTasks, so reading a faulty day here also renumbers it.
    QStringList names(const QDate& date)
    {
        QStringList list;
        for (const TaskRecord& t : db.DayTasks(date))
            list << t.task;
        return list;
    }

    TempHome home;
    TaskDatabase db{home.file(QString::fromLatin1(TaskDatabase::FileName))};
    DayListOps ops{db};
    const QStringList fiveTasks{"T1", "T2", "T3", "T4", "T5"};
    const QStringList fourTasks{"T1", "T2", "T3", "T4"};
};

}  // namespace

TEST_F(DayListOpsTest, NextOrderIdFollowsTheHighestNumber)
{
    // NextOrderId follows the highest number and does not fill gaps: with 1, 2 and 4 stored it
    // gives 5, and an empty day gives 1.
    EXPECT_EQ(ops.NextOrderId(Day), 1);
    EXPECT_FALSE(db.HasTasks(Day));
    fill(Day, {"T1", "T2", "T4"}, {1, 2, 4});
    EXPECT_EQ(ops.NextOrderId(Day), 5);
    EXPECT_TRUE(db.HasTasks(Day));
    EXPECT_TRUE(ops.NextOrderId(NextDay) == 1 && names(NextDay).isEmpty());
}

// A damaged or hand-edited day shows every row: it is renumbered 1..n by
// OrderID, then by the order the rows were stored, the first time it is read.
TEST_F(DayListOpsTest, ADayNumberedWithFaultsIsShownWholeAndRenumbered)
{
    const struct {
        const char* what;
        QList<int> ids;         // stored in this order, named R0, R1, ...
        QStringList expected;   // the list as read
    } cases[] = {
        {"gap", {1, 2, 4, 5}, {"R0", "R1", "R2", "R3"}},
        {"starts late", {3, 7}, {"R0", "R1"}},
        {"repeat", {1, 2, 2, 3}, {"R0", "R1", "R2", "R3"}},
        {"repeat stored out of order", {2, 1, 1}, {"R1", "R2", "R0"}},
        {"negative and zero", {1, -3, 0, 2}, {"R1", "R2", "R0", "R3"}},
        {"everything at once", {5, 5, -1, 9, 1}, {"R2", "R4", "R0", "R1", "R3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Wipes every row between cases. NextDay's single row at 3 is itself not 1..n, so its
        // staying at 3 shows that only the day read was renumbered.
        QSqlQuery(db.connection()).exec(QStringLiteral("DELETE FROM Tivomars"));
        QStringList stored;
        for (int i = 0; i < c.ids.size(); ++i)
            stored << QStringLiteral("R%1").arg(i);
        fill(Day, stored, c.ids);
        fill(NextDay, {"other"}, {3});

        // The renumbering logs the day's ISO date to stderr.
        testing::internal::CaptureStderr();
        EXPECT_EQ(names(Day), c.expected);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("2023-03-14"), std::string::npos) << log;
        ExpectDense(db, Day);
        // Only the day read was touched.
        EXPECT_EQ(storedIds(db, NextDay), QList<int>({3}));

        // Told once: the second read finds nothing to mend.
        testing::internal::CaptureStderr();
        EXPECT_EQ(names(Day), c.expected);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        // A task added now lands visibly at the end.
        const int next = ops.NextOrderId(Day);
        // After renumbering, the next number is the row count plus one.
        EXPECT_EQ(next, c.ids.size() + 1);
        ops.AddTaskRecord(QStringLiteral("new"), Day, 3, 1, false, QString(), next, false);
        EXPECT_EQ(names(Day), c.expected + QStringList{"new"});
    }
}

TEST_F(DayListOpsTest, RenumberingADayIsNotReportedAsAChange)
{
    fill(Day, {"A", "B"}, {2, 5});
    int reports = 0;
    // The listener counts change reports; the renumbering on read must not trigger one, while
    // RemoveTask must trigger exactly one.
    db.setChangeListener([&](const DayChanges&) { ++reports; });
    testing::internal::CaptureStderr();
    EXPECT_EQ(names(Day), QStringList({"A", "B"}));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(reports, 0);
    // A real change afterwards is reported as usual.
    ops.RemoveTask(Day, 1);
    EXPECT_EQ(reports, 1);
    db.setChangeListener(nullptr);
}

TEST_F(DayListOpsTest, CloseOrderGapMovesOnlyTheRunAfterN)
{
    fill(Day, {"A", "C", "D", "F"}, {1, 3, 4, 6});
    // Only 3 and 4, the run directly after 2, close up to 2 and 3; 6 lies past the next gap and
    // keeps its number.
    ops.CloseOrderGap(2, Day);
    EXPECT_EQ(storedIds(db, Day), QList<int>({1, 2, 3, 6}));
}

TEST_F(DayListOpsTest, RemovingTasksKeepsTheDayDense)
{
    const struct {
        QList<int> remove;
        QStringList expected;
    } cases[] = {
        {{2}, {"T1", "T3", "T4", "T5"}},
        {{2, 4}, {"T1", "T3", "T5"}},
        {{4, 2}, {"T1", "T3", "T5"}},
        {{1, 5}, {"T2", "T3", "T4"}},
        {{1, 2, 3, 4, 5}, {}},
        {{9}, {"T1", "T2", "T3", "T4", "T5"}},
    };
    for (const auto& c : cases) {
        // Each case uses its own date, found from its index in cases, so cases never share rows.
        // Removing 9 from five tasks changes nothing.
        const QDate date = Day.addDays(&c - cases);
        fill(date, fiveTasks);
        if (c.remove.size() == 1)
            ops.RemoveTask(date, c.remove.first());
        else
            ops.RemoveTasks(date, c.remove);
        EXPECT_EQ(names(date), c.expected) << "removing " << c.remove.size() << " from case "
                                           << (&c - cases);
        ExpectDense(db, date);
    }
}

TEST_F(DayListOpsTest, ShiftTaskSwapsWithTheNeighbourButNotPastTheEnds)
{
    const struct {
        bool up;
        int n;
        bool moved;
        QStringList expected;
    } cases[] = {
        {true, 1, false, {"T1", "T2", "T3", "T4"}},
        {false, 4, false, {"T1", "T2", "T3", "T4"}},
        {true, 3, true, {"T1", "T3", "T2", "T4"}},
        {false, 1, true, {"T2", "T1", "T3", "T4"}},
        {false, 9, false, {"T1", "T2", "T3", "T4"}},
    };
    for (const auto& c : cases) {
        const QDate date = Day.addDays(&c - cases);
        fill(date, fourTasks);
        EXPECT_EQ(ops.ShiftTask(date, c.up, c.n), c.moved) << "case " << (&c - cases);
        EXPECT_EQ(names(date), c.expected) << "case " << (&c - cases);
        ExpectDense(db, date);
    }
}

TEST_F(DayListOpsTest, MoveTaskToPlacesItAndShiftsThoseBetween)
{
    const struct {
        int from, to;
        QStringList expected;
    } cases[] = {
        {1, 4, {"T2", "T3", "T4", "T1"}},
        {4, 1, {"T4", "T1", "T2", "T3"}},
        {2, 3, {"T1", "T3", "T2", "T4"}},
        {3, 3, {"T1", "T2", "T3", "T4"}},
        {2, 99, {"T1", "T3", "T4", "T2"}},
    };
    for (const auto& c : cases) {
        const QDate date = Day.addDays(&c - cases);
        fill(date, fourTasks);
        ops.MoveTaskTo(date, c.from, c.to);
        EXPECT_EQ(names(date), c.expected) << c.from << " -> " << c.to;
        ExpectDense(db, date);
    }
}

TEST_F(DayListOpsTest, MoveTasksToDateAppendsThemInSourceOrder)
{
    fill(Day, fourTasks);
    fill(NextDay, {"N1", "N2"});
    ops.MoveTasksToDate(Day, NextDay, {1, 3});
    EXPECT_EQ(names(NextDay), QStringList({"N1", "N2", "T1", "T3"}));
    EXPECT_EQ(names(Day), QStringList({"T2", "T4"}));
    ExpectDense(db, Day);
    ExpectDense(db, NextDay);

    // Listed out of order, to an empty day, and onto the same day.
    const QDate empty = Day.addDays(10);
    // Tasks arrive in their order on the source day, not the listed order: {4, 1} appends N1
    // before T3. Moving T2, then at number 1, onto its own day puts it last.
    ops.MoveTasksToDate(NextDay, empty, {4, 1});
    EXPECT_EQ(names(empty), QStringList({"N1", "T3"}));
    EXPECT_EQ(names(NextDay), QStringList({"N2", "T1"}));
    ops.MoveTasksToDate(Day, Day, {1});
    EXPECT_EQ(names(Day), QStringList({"T4", "T2"}));
    for (const QDate& d : {Day, NextDay, empty})
        ExpectDense(db, d);
}

TEST_F(DayListOpsTest, MovingSeveralTasksOntoTheirOwnDayPutsThemLast)
{
    fill(Day, fourTasks);
    ops.MoveTasksToDate(Day, Day, {1, 3});
    EXPECT_EQ(names(Day), QStringList({"T2", "T4", "T1", "T3"}));
    ExpectDense(db, Day);
}

TEST_F(DayListOpsTest, CarryOverMovesUndoneTasksAndRenumbersDoneOnes)
{
    fill(Day, {"D1", "U2", "D3", "U4"});
    fill(NextDay, {"X"});
    // A done task with a reminder stays like any done task.
    db.SetReminder(Day, 3, true, QStringLiteral("090000"));
    ops.CarryOverUndoneTasks(Day, NextDay);
    EXPECT_EQ(names(Day), QStringList({"D1", "D3"}));
    EXPECT_EQ(names(NextDay), QStringList({"X", "U2", "U4"}));
    EXPECT_TRUE(db.FindTask(Day, 2)->reminderUsed);
    ExpectDense(db, Day);
    ExpectDense(db, NextDay);

    // Nothing undone left, and nothing at all on an empty day.
    ops.CarryOverUndoneTasks(Day, NextDay);
    const QDate empty = Day.addDays(-1);
    ops.CarryOverUndoneTasks(empty, NextDay);
    ops.CarryOverUndoneTasks(NextDay, NextDay);
    EXPECT_EQ(names(Day), QStringList({"D1", "D3"}));
    EXPECT_EQ(names(NextDay), QStringList({"X", "U2", "U4"}));
    EXPECT_TRUE(storedIds(db, empty).isEmpty());
}

TEST_F(DayListOpsTest, CarryOverStopsAtTheFirstMissingNumber)
{
    fill(Day, {"U1", "D2", "U4"}, {1, 2, 4});
    // Only the run up to the first gap is carried: U1 moves, D2 closes up to 1, and U4 beyond the
    // gap stays at 4.
    ops.CarryOverUndoneTasks(Day, NextDay);
    EXPECT_EQ(names(NextDay), QStringList({"U1"}));
    EXPECT_EQ(storedIds(db, Day), QList<int>({1, 4}));
    EXPECT_EQ(db.FindTask(Day, 4)->task, QStringLiteral("U4"));
}

TEST_F(DayListOpsTest, ApplyToTasksSetsTheFieldAndSkipsMissingTasks)
{
    const struct {
        TaskField what;
        int value;
        std::function<int(const TaskRecord&)> field;
    } cases[] = {
        {TaskField::Priority, 5, [](const TaskRecord& t) { return t.priority; }},
        {TaskField::Category, 42, [](const TaskRecord& t) { return t.category; }},
        {TaskField::Done, 7, [](const TaskRecord& t) { return int(t.done); }},
    };
    for (const auto& c : cases) {
        const QDate date = Day.addDays(&c - cases);
        fill(date, fourTasks);
        // Number 9 does not exist and is skipped. For Done, any nonzero value such as 7 is stored
        // as 1.
        ops.ApplyToTasks(date, {1, 3, 9}, c.what, c.value);
        const QList<TaskRecord> tasks = db.DayTasks(date);
        ASSERT_EQ(tasks.size(), 4);
        const int expected = c.what == TaskField::Done ? 1 : c.value;
        EXPECT_EQ(c.field(tasks[0]), expected);
        EXPECT_NE(c.field(tasks[1]), expected);
        EXPECT_EQ(c.field(tasks[2]), expected);
        EXPECT_NE(c.field(tasks[3]), expected);
    }
}

// A failure halfway through an operation leaves every date as it was: the
// target day already ends at OrderID 32766, so the second task moved there
// would need 32768, which the 16-bit constraint refuses.
TEST_F(DayListOpsTest, FailureHalfwayRollsBackTheWholeOperation)
{
    const struct {
        const char* what;
        std::function<void(DayListOps&)> run;
    } cases[] = {
        {"move to date", [](DayListOps& o) { o.MoveTasksToDate(Day, NextDay, {1, 3}); }},
        {"carry over", [](DayListOps& o) { o.CarryOverUndoneTasks(Day, NextDay); }},
    };
    for (const auto& c : cases) {
        // A fresh file for each case, so one case's failure cannot leave rows for the next. After
        // the thrown DatabaseError, RemoveTask shows that the connection works again.
        TempHome home2;
        TaskDatabase db2(home2.file(QString::fromLatin1(TaskDatabase::FileName)));
        db2.CreateTaskDatabase();
        DayListOps ops2(db2);
        for (int i = 1; i <= 4; ++i)
            ops2.AddTaskRecord(QStringLiteral("T%1").arg(i), Day, 3, 1, false, QString(), i, false);
        ops2.AddTaskRecord(QStringLiteral("Last"), NextDay, 3, 1, false, QString(), 32766, false);

        EXPECT_THROW(c.run(ops2), DatabaseError) << c.what;
        EXPECT_EQ(storedIds(db2, Day), QList<int>({1, 2, 3, 4})) << c.what;
        EXPECT_EQ(db2.FindTask(Day, 1)->task, QStringLiteral("T1")) << c.what;
        EXPECT_EQ(storedIds(db2, NextDay), QList<int>({32766})) << c.what;
        // The connection is usable again afterwards.
        ops2.RemoveTask(Day, 1);
        EXPECT_EQ(storedIds(db2, Day), QList<int>({1, 2, 3})) << c.what;
    }
}

// A damaged day with two rows at one OrderID must not crash or lose a row.
TEST_F(DayListOpsTest, DuplicateOrderIdsAreHandledWithoutLoss)
{
    fill(Day, {"A", "B1", "B2", "C"}, {1, 2, 2, 3});
    // With two rows at 2, the next number still follows the highest, 3. The count checks show that
    // shifting, removing and carrying over lose no row.
    EXPECT_EQ(ops.NextOrderId(Day), 4);
    EXPECT_TRUE(ops.ShiftTask(Day, false, 2));
    ops.RemoveTask(Day, 3);
    EXPECT_EQ(storedIds(db, Day).size(), 3);
    ops.CarryOverUndoneTasks(Day, NextDay);
    EXPECT_EQ(storedIds(db, Day).size() + storedIds(db, NextDay).size(), 3);
}

// Thousands of chosen tasks: the one-pass moves and removals give what the
// step-by-step rules give, and a damaged day still follows those rules.
TEST_F(DayListOpsTest, LargeSelectionsMoveAndRemoveInListOrder)
{
    const int count = 3000;
    QStringList all;
    for (int i = 1; i <= count; ++i)
        all << QStringLiteral("T%1").arg(i);
    // Listed backwards: MoveTasksToDate and RemoveTasks must still keep the source order.
    QList<int> chosen;  // every third task and the last, listed backwards
    QStringList chosenNames, restNames;
    for (int i = count; i >= 1; --i) {
        if (i % 3 == 0 || i == count)
            chosen << i;
    }
    for (int i = 1; i <= count; ++i)
        ((i % 3 == 0 || i == count) ? chosenNames : restNames) << all[i - 1];

    fill(Day, all);
    fill(NextDay, {"N1"});
    ops.MoveTasksToDate(Day, NextDay, chosen);
    EXPECT_EQ(names(Day), restNames);
    EXPECT_EQ(names(NextDay), QStringList{"N1"} + chosenNames);
    ExpectDense(db, Day);
    ExpectDense(db, NextDay);

    const QDate other = Day.addDays(20);
    fill(other, all);
    // Numbers 0 and count + 5 match no task and are ignored.
    ops.RemoveTasks(other, chosen + QList<int>{0, count + 5});
    EXPECT_EQ(names(other), restNames);
    ExpectDense(db, other);

    // Two rows at 2: step by step, each move closes the gap it leaves.
    const QDate damaged = Day.addDays(40);
    const QDate target = damaged.addDays(1);
    fill(damaged, {"A", "B1", "B2", "C"}, {1, 2, 2, 3});
    ops.MoveTasksToDate(damaged, target, {1, 2});
    EXPECT_EQ(storedIds(db, damaged).size() + storedIds(db, target).size(), 4);
    EXPECT_EQ(names(target), QStringList({"A", "B1"}));
}
