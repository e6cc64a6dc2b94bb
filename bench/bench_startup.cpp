// Start to the first list on screen at 10,000, 100,000 and 1,000,000 tasks,
// each file as the previous run's orderly exit left it, beside this program
// showing a main window of the same kinds of widgets built by hand and
// holding nothing ("Floor/", --bare-main-window) and an empty Qt window
// ("Anchor/", --bare-window), started in turn with the program: the
// start-up should not grow with the file, and should cost little beyond the
// widgets themselves.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "GenerateData.h"
#include "store/TaskDatabase.h"

using namespace tivomar;

namespace {

constexpr int Starts = 7;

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
constexpr int Kinds = 3;

// Medians (and fastest starts) of the three kinds at one size, in seconds.
struct Round {
    double median[Kinds] = {};
    double fastest[Kinds] = {};
};
std::map<int, Round>& rounds()
{
    static std::map<int, Round> r;
    return r;
}

// Starts the program and the two bare windows in turn, Starts times each,
// so that a shared machine's load falls alike on all three; false with the
// cause when one never reported.
bool MeasureRound(int count, Round* out, std::string* why)
{
    const QString program = qEnvironmentVariable("TIVOMAR_BINARY", QStringLiteral(TIVOMAR_BINARY_DEFAULT));
    const QString self = QCoreApplication::applicationFilePath();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QTemporaryDir config;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("TIVOMAR_REPORT_STARTUP"), QStringLiteral("1"));
    QProcessEnvironment programEnv = env;
    programEnv.insert(QStringLiteral("TIVOMAR_HOME"), folderOf(count).path());
    struct Kind {
        QString exe;
        QStringList args;
        const QProcessEnvironment* env;
    };
    const Kind kinds[Kinds] = {{program, {}, &programEnv},
                               {self, {QStringLiteral("--bare-main-window")}, &env},
                               {self, {QStringLiteral("--bare-window")}, &env}};
    // The first start of a folder writes its settings and checks the whole
    // file; the measured starts find it as an orderly exit left it.
    {
        QProcess first;
        if (startOnce(first, program, {}, programEnv) < 0) {
            *why = "the program did not report its first list";
            return false;
        }
        endInOrder(first);
    }
    std::vector<double> times[Kinds];
    for (int i = 0; i < Starts; ++i) {
        for (int k = 0; k < Kinds; ++k) {
            QProcess p;
            const double seconds = startOnce(p, kinds[k].exe, kinds[k].args, *kinds[k].env);
            endInOrder(p);
            if (seconds < 0) {
                *why = k == 0 ? "the program did not report its first list" : "a bare window did not report";
                return false;
            }
            times[k].push_back(seconds);
        }
    }
    // The median, as a start is short beside the stalls such a machine throws in.
    for (int k = 0; k < Kinds; ++k) {
        std::sort(times[k].begin(), times[k].end());
        out->median[k] = times[k][times[k].size() / 2];
        out->fastest[k] = times[k].front();
    }
    return true;
}

void StartupAtSize(benchmark::State& state, Started what, int count)
{
    const int kind = int(what);
    // The program's benchmark measures the round; the bare windows' report their part of it.
    if (what == Started::Program) {
        std::string why;
        Round round;
        if (!MeasureRound(count, &round, &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        rounds()[count] = round;
    }
    const auto it = rounds().find(count);
    if (it == rounds().end()) {
        state.SkipWithError("measured with the program's start, which did not run");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(it->second.median[kind]);
    state.counters["min_ms"] = it->second.fastest[kind] * 1e3;
    state.counters["tasks"] = count;
}

[[maybe_unused]] const bool registered = [] {
    for (const int count : {10000, 100000, 1000000}) {
        const std::string size = std::to_string(count);
        benchmark::RegisterBenchmark(("Budget/Startup/" + size).c_str(), StartupAtSize, Started::Program, count)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Floor/Startup/" + size).c_str(), StartupAtSize, Started::BareMainWindow, count)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Anchor/Startup/" + size).c_str(), StartupAtSize, Started::BareWindow, count)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
