/*
 * Times the task store on a generated database: building it, listing a day, the next order ID,
 * carrying undone tasks over, and compacting a copy. Every benchmark but BM_GenerateDatabase
 * shares one database, made lazily on first use. The carry-over benchmark puts both days back
 * after each timed step, so the data stays the same for its own iterations and for the benchmarks
 * after it.
 */
#include "GenerateData.h"

#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tivomar;

namespace {

const BenchmarkDataShape Shape;

// The generated database, made once per run and shared by the benchmarks.
struct SharedData {
    QTemporaryDir dir;
    // Initialised from dir, which is declared first; swapping the two members would read an
    // uninitialised dir.
    QString path = dir.filePath(QString::fromLatin1(TaskDatabase::FileName));
    std::unique_ptr<TaskDatabase> db;

    SharedData()
    {
        db = std::make_unique<TaskDatabase>(path);
        db->CreateTaskDatabase();
        GenerateBenchmarkDatabase(*db, Shape);
    }

    // Made on first use and destroyed with the application object, while
    // the SQL driver is still loaded (a plain static would outlive it).
    static SharedData& get()
    {
        // qAddPostRoutine runs when the application object is destroyed; clearing the pointer lets
        // a later call build the data again.
        if (!instance) {
            instance = new SharedData;
            qAddPostRoutine([] {
                delete instance;
                instance = nullptr;
            });
        }
        return *instance;
    }
    static inline SharedData* instance = nullptr;
};

void BM_GenerateDatabase(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        TaskDatabase db(dir.filePath(QString::fromLatin1(TaskDatabase::FileName)));
        db.CreateTaskDatabase();
        // A new temporary folder each iteration, so every file is built from nothing.
        GenerateBenchmarkDatabase(db, Shape);
    }
    state.counters["tasks"] = Shape.totalTasks;
}
BENCHMARK(BM_GenerateDatabase)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DayTasks(benchmark::State& state)
{
    TaskDatabase& db = *SharedData::get().db;
    // An argument equal to bigDayTasks picks the big day, any other the small day; the check below
    // skips when the count differs from the argument.
    const QDate day = state.range(0) == Shape.bigDayTasks ? Shape.bigDay : Shape.smallDay;
    qsizetype listed = 0;
    for (auto _ : state) {
        const QList<TaskRecord> tasks = db.DayTasks(day);
        listed = tasks.size();
        benchmark::DoNotOptimize(tasks.constData());
    }
    if (listed != state.range(0))
        state.SkipWithError("the day does not hold the expected tasks");
    state.SetItemsProcessed(state.iterations() * listed);
}
BENCHMARK(BM_DayTasks)->Arg(30)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_NextOrderId(benchmark::State& state)
{
    TaskDatabase& db = *SharedData::get().db;
    DayListOps ops(db);
    int next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(next = ops.NextOrderId(Shape.bigDay));
    if (next != Shape.bigDayTasks + 1)
        state.SkipWithError("unexpected next OrderID");
}
BENCHMARK(BM_NextOrderId)->Unit(benchmark::kMicrosecond);

// Carries the undone tasks of the 50-task day to the following day, then
// (untimed) puts both days back as they were.
void BM_CarryOverUndoneTasks(benchmark::State& state)
{
    TaskDatabase& db = *SharedData::get().db;
    DayListOps ops(db);
    const QDate from = Shape.carryDay;
    const QDate to = from.addDays(1);
    QList<TaskRecord> original;
    // Full records are kept so the originals can be inserted back unchanged.
    for (const TaskRecord& t : db.DayTasks(from))
        original << *db.FindTask(from, t.orderId, true);
    const int targetCount = int(db.DayTasks(to).size());
    int undone = 0;
    for (const TaskRecord& t : original)
        undone += t.done ? 0 : 1;

    for (auto _ : state) {
        ops.CarryOverUndoneTasks(from, to);

        state.PauseTiming();
        if (db.DayTasks(to).size() != targetCount + undone) {
            state.SkipWithError("carry-over moved the wrong tasks");
            break;
        }
        // Restoring inside one transaction means a failed step commits nothing.
        TaskDatabase::Transaction t(db);
        QList<int> carried;
        // Assumes the carried tasks were appended after the target's own: with 3 already there and
        // 4 undone, IDs 4 to 7 go.
        for (int id = targetCount + 1; id <= targetCount + undone; ++id)
            carried << id;
        ops.RemoveTasks(to, carried);
        QList<int> kept;
        // Assumes the source day kept its done tasks renumbered from 1: with 50 tasks and 20
        // undone, IDs 1 to 30 go before the 50 originals return.
        for (int id = 1; id <= int(original.size()) - undone; ++id)
            kept << id;
        ops.RemoveTasks(from, kept);
        for (const TaskRecord& task : std::as_const(original))
            db.InsertTask(task);
        t.commit();
        state.ResumeTiming();
    }
    state.counters["moved"] = undone;
}
BENCHMARK(BM_CarryOverUndoneTasks)->Unit(benchmark::kMicrosecond);

// Compacts a copy of the whole generated file (closed, as compaction needs).
void BM_CompactDatabase(benchmark::State& state)
{
    SharedData& data = SharedData::get();
    const QString copy = data.dir.filePath(QStringLiteral("copy.mdb"));
    // QFile::copy does not overwrite, so an old copy is removed first.
    QFile::remove(copy);
    // Closed so the copy is a complete file, then reopened for the benchmarks that follow.
    data.db->Close();
    const bool copied = QFile::copy(data.path, copy);
    data.db->OpenTaskDatabase();
    if (!copied) {
        state.SkipWithError("cannot copy the database");
        return;
    }
    for (auto _ : state) {
        QString error;
        // After the first iteration each pass compacts an already compacted copy.
        if (!TaskDatabase::CompactDatabase(copy, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
    // The size after the last compaction.
    state.counters["MiB"] = double(QFileInfo(copy).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CompactDatabase)->Unit(benchmark::kMillisecond);

}  // namespace
