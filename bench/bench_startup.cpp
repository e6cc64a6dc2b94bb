// Start to the first list on screen at 10,000, 100,000 and 1,000,000 tasks,
// each file as the previous run's orderly exit left it, beside this program
// showing, in the same run, a main window of the same kinds of widgets
// built by hand and holding nothing ("Floor/", --bare-main-window) and an
// empty Qt window ("Anchor/", --bare-window): the start-up should not grow
// with the file, and should cost little beyond the widgets themselves.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "GenerateData.h"
#include "store/TaskDatabase.h"

using namespace tivomar;

namespace {

constexpr int Starts = 5;

// A program folder holding a file of count tasks, made once per size.
QTemporaryDir& folderOf(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto& dir = folders[count];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        TaskDatabase db(dir->filePath(QLatin1String(TaskDatabase::FileName)));
        db.CreateTaskDatabase();
        BenchmarkDataShape shape;
        shape.totalTasks = count;
        GenerateBenchmarkDatabase(db, shape);
        db.Close();
    }
    return *dir;
}

// Starts exe and returns the seconds until it says its window is up; <0 when it never did.
double startOnce(QProcess& p, const QString& exe, const QStringList& args, const QProcessEnvironment& env)
{
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(exe, args);
    bool started = false;
    while (!started && p.waitForReadyRead(60000))
        started = p.readAllStandardOutput().contains("started");
    return started ? t.nsecsElapsed() / 1e9 : -1;
}

void endInOrder(QProcess& p)
{
    p.terminate();
    if (!p.waitForFinished(120000))
        p.kill();
}

enum class Started { Program, BareMainWindow, BareWindow };

void StartupAtSize(benchmark::State& state, Started what, int count)
{
    const bool bare = what != Started::Program;
    const QString exe = bare ? QCoreApplication::applicationFilePath()
                             : qEnvironmentVariable("TIVOMAR_BINARY", QStringLiteral(TIVOMAR_BINARY_DEFAULT));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QTemporaryDir config;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("TIVOMAR_REPORT_STARTUP"), QStringLiteral("1"));
    const QStringList args = what == Started::BareWindow   ? QStringList{QStringLiteral("--bare-window")}
        : what == Started::BareMainWindow                    ? QStringList{QStringLiteral("--bare-main-window")}
                                                             : QStringList{};
    if (!bare) {
        env.insert(QStringLiteral("TIVOMAR_HOME"), folderOf(count).path());
        // The first start of a folder writes its settings and checks the
        // whole file; the measured starts find it as an orderly exit left it.
        QProcess first;
        if (startOnce(first, exe, args, env) < 0) {
            state.SkipWithError("the program did not report its first list");
            return;
        }
        endInOrder(first);
    }
    for (auto _ : state) {
        QProcess p;
        const double seconds = startOnce(p, exe, args, env);
        state.PauseTiming();
        endInOrder(p);
        state.ResumeTiming();
        if (seconds < 0) {
            state.SkipWithError("the program did not report its first list");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["tasks"] = count;
}

[[maybe_unused]] const bool registered = [] {
    for (const int count : {10000, 100000, 1000000}) {
        const std::string size = std::to_string(count);
        benchmark::RegisterBenchmark(("Budget/Startup/" + size).c_str(), StartupAtSize, Started::Program, count)
            ->Iterations(Starts)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Floor/Startup/" + size).c_str(), StartupAtSize, Started::BareMainWindow, count)
            ->Iterations(Starts)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Anchor/Startup/" + size).c_str(), StartupAtSize, Started::BareWindow, count)
            ->Iterations(Starts)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
