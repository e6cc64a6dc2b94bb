// The orderly exit's work on a large database, beside its floor: a plain
// VACUUM INTO of the same file, measured in the same run.
#include "GenerateData.h"

#include "store/Backups.h"
#include "store/TaskDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tivomar;

namespace {

// About 80 MB: the usual generated tasks, each with some 600 more bytes
// of notes, compacted so that the file has no free pages.
struct LargeDatabase {
    QTemporaryDir dir;
    QString path = dir.filePath(QString::fromLatin1(TaskDatabase::FileName));

    LargeDatabase()
    {
        TaskDatabase db(path);
        db.CreateTaskDatabase();
        GenerateBenchmarkDatabase(db);
        QSqlQuery q(db.connection());
        q.exec(QStringLiteral("UPDATE Tivomars SET Notes = coalesce(Notes, '') || printf('%.*c', 600, 'n')"));
        db.Close();
        TaskDatabase::CompactDatabase(path);
    }

    static LargeDatabase& get()
    {
        if (!instance) {
            instance = new LargeDatabase;
            qAddPostRoutine([] {
                delete instance;
                instance = nullptr;
            });
        }
        return *instance;
    }
    static inline LargeDatabase* instance = nullptr;
};

double mebibytes(const QString& path)
{
    return double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

// The floor: the engine copying the file, nothing else.
void BM_ExitFloor_VacuumInto(benchmark::State& state)
{
    LargeDatabase& data = LargeDatabase::get();
    const QString target = data.dir.filePath(QStringLiteral("floor.mdb"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("floor"));
        db.setDatabaseName(data.path);
        db.open();
        for (auto _ : state) {
            state.PauseTiming();
            QFile::remove(target);
            state.ResumeTiming();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("VACUUM INTO ?"));
            q.bindValue(0, target);
            if (!q.exec()) {
                state.SkipWithError("VACUUM INTO failed");
                break;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("floor"));
    QFile::remove(target);
    state.counters["MiB"] = mebibytes(data.path);
}
BENCHMARK(BM_ExitFloor_VacuumInto)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first exit of a day: check, copy, keep the replaced file as the
// day's backup, rotate.
void BM_ExitWithBackup(benchmark::State& state)
{
    LargeDatabase& data = LargeDatabase::get();
    const Backups backups(data.path);
    for (auto _ : state) {
        state.PauseTiming();
        QDir(backups.folder()).removeRecursively();
        state.ResumeTiming();
        QString report;
        if (!backups.CompactAtExit(QDateTime::currentDateTime(), &report) || !report.isEmpty()) {
            state.SkipWithError(qPrintable(report));
            break;
        }
    }
    QDir(backups.folder()).removeRecursively();
    state.counters["MiB"] = mebibytes(data.path);
}
BENCHMARK(BM_ExitWithBackup)->Unit(benchmark::kMillisecond)->Iterations(5);

// A later exit the same day with nothing to reclaim: no copy at all.
void BM_ExitNothingToReclaim(benchmark::State& state)
{
    LargeDatabase& data = LargeDatabase::get();
    const Backups backups(data.path);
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
BENCHMARK(BM_ExitNothingToReclaim)->Unit(benchmark::kMillisecond);

}  // namespace
