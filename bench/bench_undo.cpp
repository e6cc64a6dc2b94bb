// Moving a day of 10,000 tasks through the task commands, as one undo
// step, and undoing it, against one raw UPDATE of the same rows in one
// transaction. A third of the tasks carry notes, which neither the move
// nor its undo should copy or write.
#include "RawSqlite.h"

#include "commands/TaskCommands.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"
#include "store/UndoHistory.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tivomar;

namespace {

// Every seeded task falls on this day, and each run moves them to the next day and back again.
const QDate Day(2026, 3, 11);
constexpr int Count = 10000;

struct Seeded {
    // This is declared before path, so the directory exists by the time filePath is called for
    // path's initialiser.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("VaVeVivuvado.mdb"));

    Seeded()
    {
        TaskDatabase db(path);
        db.CreateTaskDatabase();
        DayListOps ops(db);
        TaskDatabase::Transaction t(db);
        for (int i = 1; i <= Count; ++i)
            ops.AddTaskRecord(QStringLiteral("Task %1").arg(i), Day, 1 + i % 5, i % 4, false, QString(), i,
                              i % 3 == 0);
        QSqlQuery q(db.connection());
        // This gives long RTF notes to rows whose OrderID is a multiple of three, so a move that
        // copied notes would show up in the timings.
        q.exec(QStringLiteral("UPDATE Tivomars SET Notes = '{\\rtf1\\ansi ' || hex(randomblob(300)) || '\\par}' "
                              "WHERE OrderID % 3 = 0"));
        t.commit();
        // The seeding connection is closed, so each benchmark opens the file afresh.
        db.Close();
    }
};

struct Opened {
    TaskDatabase db;
    explicit Opened(const QString& path) : db(path) { db.OpenTaskDatabase(); }
};

struct Stack : Opened {
    // These are built after the Opened base, so each one gets a database that is already open.
    DayListOps ops{db};
    UndoHistory undo{db};
    TaskCommands commands{db, ops, undo};
    QList<qint64> keys;

    explicit Stack(const QString& path) : Opened(path)
    {
        // The keys are taken once, before any move, and every iteration reuses them because the
        // undo puts the same rows back on Day.
        for (const TaskRecord& t : db.DayTasks(Day))
            keys << t.key;
    }
};

void MoveRecorded(benchmark::State& state)
{
    Seeded seeded;
    Stack s(seeded.path);
    for (auto _ : state) {
        if (s.commands.MoveTasksToDate(s.keys, Day.addDays(1)) != CommandOutcome::Done) {
            state.SkipWithError("the move failed");
            break;
        }
        // Only the move is timed. The undo that restores the rows, and its count check, run with
        // the clock paused.
        state.PauseTiming();
        if (s.commands.Undo() != CommandOutcome::Done || s.db.DayTasks(Day).size() != Count) {
            state.SkipWithError("the undo failed");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["tasks"] = Count;
}

void UndoMove(benchmark::State& state)
{
    Seeded seeded;
    Stack s(seeded.path);
    for (auto _ : state) {
        state.PauseTiming();
        if (s.commands.MoveTasksToDate(s.keys, Day.addDays(1)) != CommandOutcome::Done) {
            state.SkipWithError("the move failed");
            break;
        }
        state.ResumeTiming();
        // Only the undo is timed. Its result goes unchecked here, but the count check below stops
        // the run if the rows did not return.
        s.commands.Undo();
        state.PauseTiming();
        if (s.db.DayTasks(Day).size() != Count) {
            state.SkipWithError("the undo did not bring the tasks back");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["tasks"] = Count;
}

// The same rows moved by one statement in one transaction, back and forth.
void MoveFloor(benchmark::State& state)
{
    Seeded seeded;
    RawDatabase raw(seeded.path);
    RawStatement move(raw.handle(), "UPDATE Tivomars SET Date = ? WHERE Date = ?");
    const QByteArray here = Day.toString(Qt::ISODate).toUtf8();
    const QByteArray next = Day.addDays(1).toString(Qt::ISODate).toUtf8();
    // Each iteration moves every row one way, so the direction flips each time and the next WHERE
    // finds the rows.
    bool forth = true;
    for (auto _ : state) {
        // IMMEDIATE takes the write lock at BEGIN, as a writing command would.
        raw.exec("BEGIN IMMEDIATE");
        move.bind(1, forth ? next : here).bind(2, forth ? here : next);
        move.step();
        // The reset lets the statement be bound and stepped again on the next iteration.
        move.reset();
        raw.exec("COMMIT");
        forth = !forth;
    }
    state.counters["tasks"] = Count;
}

// Initialising a namespace-scope constant registers the benchmarks before the runner starts, each
// at a fixed five iterations in milliseconds.
[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("Budget/MoveRecorded/10000", MoveRecorded)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor/MoveRecorded/10000", MoveFloor)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Budget/UndoMove/10000", UndoMove)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor/UndoMove/10000", MoveFloor)->Iterations(5)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
