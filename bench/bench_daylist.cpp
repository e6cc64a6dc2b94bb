// The main window's list over the generated database, and the program's
// start-up time as a user sees it.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <csignal>
#include <memory>

#include "GenerateData.h"
#include "app/Application.h"
#include "base/Clock.h"
#include "mainwindow/frmMain.h"
#include "store/TaskDatabase.h"

using namespace tivomar;

namespace {

const BenchmarkDataShape kShape;

// One generated program folder for the whole run.
const QString& generatedFolder()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        TaskDatabase db(dir.filePath(QLatin1String(TaskDatabase::FileName)));
        db.CreateTaskDatabase();
        GenerateBenchmarkDatabase(db, kShape);
        db.Close();
        return true;
    }();
    static const QString path = (void(made), dir.path() + QLatin1Char('/'));
    return path;
}

// A running program on a copy of the generated folder.
struct RunningApp {
    QTemporaryDir home;
    ManualClock clock{QDateTime(kShape.smallDay, QTime(9, 0))};
    std::unique_ptr<Application> app;

    RunningApp()
    {
        QFile::copy(generatedFolder() + QLatin1String(TaskDatabase::FileName),
                    home.filePath(QLatin1String(TaskDatabase::FileName)));
        qputenv("TIVOMAR_HOME", home.path().toUtf8());
        Application::Options o;
        o.clock = &clock;
        o.handleUnixSignals = false;
        app = std::make_unique<Application>(o);
        app->Main();
    }
};

// Made on first use and destroyed before the QApplication goes.
RunningApp* g_running = nullptr;

RunningApp& running()
{
    if (!g_running) {
        g_running = new RunningApp;
        qAddPostRoutine([] {
            delete g_running;
            g_running = nullptr;
        });
    }
    return *g_running;
}

void showDay(benchmark::State& state, const QDate& day, int expectedRows)
{
    frmMain& w = *running().app->mainForm();
    w.SetShownDate(day);
    for (auto _ : state)
        w.ShowDayList();
    if (w.taskList()->model()->rowCount() != expectedRows)
        state.SkipWithError("the day does not hold the generated number of tasks");
}

void BM_ShowDayList_30(benchmark::State& state) { showDay(state, kShape.smallDay, kShape.smallDayTasks); }
void BM_ShowDayList_1000(benchmark::State& state) { showDay(state, kShape.bigDay, kShape.bigDayTasks); }
BENCHMARK(BM_ShowDayList_30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowDayList_1000)->Unit(benchmark::kMillisecond);

// From starting the process to its first list on screen, on a copy of the
// generated folder. Arg 0: a file no orderly exit of this folder left (every
// page is checked; the program is killed afterwards, so nothing is
// compacted); arg 1: the file as the previous run's orderly exit left it.
void BM_StartupToFirstList(benchmark::State& state)
{
    const QString exe = qEnvironmentVariable("TIVOMAR_BINARY", QStringLiteral(TIVOMAR_BINARY_DEFAULT));
    if (!QFile::exists(exe)) {
        state.SkipWithError("set TIVOMAR_BINARY to the built program");
        return;
    }
    const bool afterExit = state.range(0) != 0;
    QTemporaryDir home;
    QTemporaryDir config;  // the first start's autostart entry lands here
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIVOMAR_HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("TIVOMAR_REPORT_STARTUP"), QStringLiteral("1"));
    env.insert(QStringLiteral("TIVOMAR_CLOCK"), kShape.bigDay.toString(Qt::ISODate) + QStringLiteral("T09:00:00"));
    const QString dbPath = home.filePath(QLatin1String(TaskDatabase::FileName));
    // Starts the program; true once its first list is on screen.
    const auto run = [&](QProcess& p, double* seconds) {
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(exe, {});
        bool started = false;
        while (!started && p.waitForReadyRead(10000))
            started = p.readAllStandardOutput().contains("started");
        *seconds = t.nsecsElapsed() / 1e9;
        return started;
    };
    const auto endInOrder = [](QProcess& p) {
        p.terminate();
        if (!p.waitForFinished(60000))
            p.kill();
    };
    if (afterExit) {
        QFile::copy(generatedFolder() + QLatin1String(TaskDatabase::FileName), dbPath);
        QProcess first;
        double ignored = 0;
        if (!run(first, &ignored)) {
            state.SkipWithError("the program did not report its first list");
            return;
        }
        endInOrder(first);
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!afterExit) {
            QFile::remove(dbPath);
            QFile::remove(home.filePath(QStringLiteral("settings.ini")));
            QFile::copy(generatedFolder() + QLatin1String(TaskDatabase::FileName), dbPath);
        }
        QProcess p;
        double seconds = 0;
        state.ResumeTiming();
        const bool started = run(p, &seconds);
        state.PauseTiming();
        if (afterExit) {
            endInOrder(p);
        } else {
            p.kill();
            p.waitForFinished();
            for (const char* side : {"-wal", "-shm"})
                QFile::remove(dbPath + QLatin1String(side));
        }
        if (!started) {
            state.SkipWithError("the program did not report its first list");
            return;
        }
        state.SetIterationTime(seconds);
        state.ResumeTiming();
    }
    state.SetLabel(afterExit ? "as the last orderly exit left it" : "every page checked");
}
BENCHMARK(BM_StartupToFirstList)->Arg(0)->Arg(1)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
