// Leaving: the orderly exit's work on the closed database of about 80 MB
// (check, compacted copy, the replaced file kept as the day's backup,
// rotation), against a plain VACUUM INTO of the same file; the backup's
// share against the compaction alone; and a second exit the same day,
// which has nothing worth copying.
#include "BenchApp.h"
#include "GenerateData.h"
#include "RawSqlite.h"

#include "store/Backups.h"
#include "store/TaskDatabase.h"

#include <QDateTime>
#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tivomar;

namespace {

constexpr int NotesBytes = 1000;

// The ~80 MB file, made once per run: the generated ten years of tasks,
// with notes of a kilobyte on five tasks in nine.
struct ExitData {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("exit.mdb"));

    ExitData()
    {
        {
            TaskDatabase db(path);
            db.CreateTaskDatabase();
            GenerateBenchmarkDatabase(db);
        }
        RawDatabase raw(path, false);
        raw.exec(QStringLiteral("UPDATE Tivomars SET Notes = '{\\rtf1\\ansi ' || hex(randomblob(%1)) || '\\par}' "
                                "WHERE rowid % 9 < 5")
                     .arg(NotesBytes / 2)
                     .toUtf8()
                     .constData());
    }
    static ExitData& get()
    {
        static ExitData* data = new ExitData;  // lives to the end of the run
        return *data;
    }
};

QString freshCopy(benchmark::State& state)
{
    ExitData& data = ExitData::get();
    const QString copy = data.dir.filePath(QStringLiteral("copy.mdb"));
    QFile::remove(copy);
    QFile::remove(copy + QLatin1String(TaskDatabase::CompactSuffix));
    if (!QFile::copy(data.path, copy))
        state.SkipWithError("cannot copy the database");
    state.counters["MB"] = double(QFileInfo(copy).size()) / 1e6;
    return copy;
}

void ExitWithBackup(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString copy = freshCopy(state);
        const Backups backups(copy);
        QDir(backups.folder()).removeRecursively();
        state.ResumeTiming();
        QString report;
        if (!backups.CompactAtExit(QDateTime::currentDateTime(), &report) || !report.isEmpty()) {
            state.SkipWithError(qPrintable(report));
            break;
        }
    }
}

void ExitSameDay(benchmark::State& state)
{
    const QString copy = freshCopy(state);
    const Backups backups(copy);
    QDir(backups.folder()).removeRecursively();
    backups.CompactAtExit(QDateTime::currentDateTime(), nullptr);
    for (auto _ : state) {
        if (backups.CompactAtExit(QDateTime::currentDateTime(), nullptr)) {
            state.SkipWithError("copied although there was nothing to reclaim");
            break;
        }
    }
    QDir(backups.folder()).removeRecursively();
}

void ExitCompaction(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString copy = freshCopy(state);
        state.ResumeTiming();
        QString error;
        if (!TaskDatabase::CompactDatabase(copy, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
}

void ExitFloor(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString copy = freshCopy(state);
        const QString target = copy + QStringLiteral(".vacuumed");
        QFile::remove(target);
        state.ResumeTiming();
        {
            RawDatabase raw(copy, false);
            RawStatement vacuum(raw.handle(), "VACUUM INTO ?");
            vacuum.bind(1, QFile::encodeName(target)).step();
        }
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("Budget/Exit/80MB", ExitWithBackup)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor/Exit/80MB", ExitFloor)->Iterations(3)->Unit(benchmark::kMillisecond);
    // The backup against the compaction that the exit ran before it had one.
    benchmark::RegisterBenchmark("Budget/ExitBackup/80MB", ExitWithBackup)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor/ExitBackup/80MB", ExitCompaction)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Budget/ExitSameDay/80MB", ExitSameDay)->Iterations(20)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
