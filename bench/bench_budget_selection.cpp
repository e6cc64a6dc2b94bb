// Moving a whole day of 10,000 tasks to the next day: the window's command
// (select all, Ctrl+O, the list rebuilt) and the store operation alone,
// against one raw UPDATE of the same rows in one transaction.
#include "BenchApp.h"
#include "RawSqlite.h"

#include "mainwindow/frmMain.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

#include <QAction>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tivomar;

namespace {

// The date every seeded task starts on; each benchmark moves the whole day forward from here.
const QDate Day(2026, 3, 11);
constexpr int Count = 10000;

// Creates the database and adds Count tasks to Day inside one transaction, with the other
// arguments varied by i modulo 5, 4 and 3. It then closes the database so that each benchmark
// opens the file its own way.
void seed(const QString& path)
{
    TaskDatabase db(path);
    db.CreateTaskDatabase();
    DayListOps ops(db);
    TaskDatabase::Transaction t(db);
    for (int i = 1; i <= Count; ++i)
        ops.AddTaskRecord(QStringLiteral("Task %1").arg(i), Day, 1 + i % 5, i % 4, false, QString(), i, i % 3 == 0);
    t.commit();
    db.Close();
}

// The keys 1 to Count, used to move the seeded tasks back to Day by key.
QList<int> allIds()
{
    QList<int> ids;
    for (int i = 1; i <= Count; ++i)
        ids << i;
    return ids;
}

void MoveSelectionCommand(benchmark::State& state)
{
    BenchApp bench(Day);
    seed(bench.databasePath());
    if (!bench.start()) {
        state.SkipWithError("the program did not start");
        return;
    }
    frmMain& win = *bench.app().mainForm();
    // Only the triggered menu action is timed. Selecting all and moving the tasks back run with
    // the clock paused, so every iteration starts from the same full list of Day.
    for (auto _ : state) {
        state.PauseTiming();
        win.taskList()->selectAll();
        state.ResumeTiming();

        win.findChild<QAction*>(QStringLiteral("mnuMoveToNextDay"))->trigger();

        state.PauseTiming();
        // The command counts as done only when the shown list is empty and the next day holds all
        // Count tasks; otherwise the run is skipped and the loop stops.
        if (win.taskList()->model()->rowCount() != 0
            || bench.app().database().DayTasks(Day.addDays(1)).size() != Count) {
            state.SkipWithError("the tasks did not move");
            break;
        }
        // Puts the tasks back on Day so that the next iteration again moves 10,000 of them.
        bench.app().ops().MoveTasksToDate(Day.addDays(1), Day, allIds());
        state.ResumeTiming();
    }
    state.counters["tasks"] = Count;
}

void MoveTasksToDate(benchmark::State& state)
{
    BenchApp bench(Day);
    seed(bench.databasePath());
    TaskDatabase db(bench.databasePath());
    db.OpenTaskDatabase();
    DayListOps ops(db);
    const QList<int> ids = allIds();
    QDate from = Day;
    // Nothing is moved back: each iteration moves the tasks on from where the last one left them.
    // After 5 iterations they lie on Day + 5, the value of from that the check reads.
    for (auto _ : state) {
        ops.MoveTasksToDate(from, from.addDays(1), ids);
        from = from.addDays(1);
    }
    if (db.DayTasks(from).size() != Count)
        state.SkipWithError("the tasks did not move");
    state.counters["tasks"] = Count;
}

void MoveFloor(benchmark::State& state)
{
    BenchApp bench(Day);
    seed(bench.databasePath());
    RawDatabase raw(bench.databasePath());
    // Matches rows by date, not by key, so one statement moves the whole day.
    RawStatement move(raw.handle(), "UPDATE Tivomars SET Date = ? WHERE Date = ?");
    QDate from = Day;
    for (auto _ : state) {
        raw.exec("BEGIN IMMEDIATE");
        // Both dates are bound as ISO text; from advances a day per iteration, as in
        // MoveTasksToDate.
        move.bind(1, from.addDays(1).toString(Qt::ISODate).toUtf8()).bind(2, from.toString(Qt::ISODate).toUtf8());
        move.step();
        move.reset();
        raw.exec("COMMIT");
        from = from.addDays(1);
    }
    state.counters["tasks"] = Count;
}

// Both Floor entries run MoveFloor, so one raw UPDATE is the floor for the window's command and
// for the store operation alike.
[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("Budget/MoveSelection/10000", MoveSelectionCommand)
        ->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Budget/MoveTasksToDate/10000", MoveTasksToDate)
        ->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor/MoveSelection/10000", MoveFloor)
        ->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor/MoveTasksToDate/10000", MoveFloor)
        ->Iterations(5)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
