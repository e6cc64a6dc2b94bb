// What an idle program costs the machine: wake-ups per second and resident
// memory, 10 s after its first list is on screen, beside a bare Qt window
// (this benchmark program started with --bare-window) in the same run.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include "GenerateData.h"
#include "store/TaskDatabase.h"

using namespace tivomar;

namespace {

// Context switches of every thread of pid: each is a wake-up or a preemption.
double contextSwitches(qint64 pid)
{
    // Sums both the voluntary and the nonvoluntary counters over all threads.
    double total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    // Each entry under /proc/<pid>/task is one thread.
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + QLatin1Char('/') + tid + QStringLiteral("/status"));
        // A thread that ended between the listing and the open is skipped, not counted as zero.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            // The number after the colon is parsed as a double.
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
        }
    }
    return total;
}

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS:   20480 kB" loses its six-character prefix, keeps its first field
    // "20480", and divides to 20 MiB.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    // Returns 0 when there is no VmRSS line.
    return 0;
}

void IdleAfterStart(benchmark::State& state, bool bare)
{
    // For the bare window this benchmark runs its own binary; otherwise TIVOMAR_BINARY or the
    // built-in default.
    const QString exe = bare ? QCoreApplication::applicationFilePath()
                             : qEnvironmentVariable("TIVOMAR_BINARY", QStringLiteral(TIVOMAR_BINARY_DEFAULT));
    // Fresh temporary home and config folders keep both runs away from the user's files.
    QTemporaryDir home;
    QTemporaryDir config;
    if (!bare) {
        // Only the program gets a generated database, and it is closed before the child opens the
        // same file.
        TaskDatabase db(home.filePath(QLatin1String(TaskDatabase::FileName)));
        db.CreateTaskDatabase();
        GenerateBenchmarkDatabase(db, BenchmarkDataShape{});
        db.Close();
    }
    // These keep the last iteration's figures; with Iterations(1) there is exactly one.
    double wakeups = 0;
    double rss = 0;
    for (auto _ : state) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TIVOMAR_HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("TIVOMAR_REPORT_STARTUP"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(exe, bare ? QStringList{QStringLiteral("--bare-window")} : QStringList{});
        bool started = false;
        // Reads stdout for up to 20 s per wait until "started" appears; a process that never says
        // it is skipped.
        while (!started && p.waitForReadyRead(20000))
            started = p.readAllStandardOutput().contains("started");
        if (!started) {
            state.SkipWithError("the program did not report its first list");
            // Returning here leaves both counters unset.
            return;
        }
        // The measure is idleness itself: 10 s to settle, 10 s counted.
        QThread::sleep(10);
        rss = residentMiB(p.processId());
        const double before = contextSwitches(p.processId());
        QThread::sleep(10);
        // For example, 1500 switches before and 1800 after gives 300 over 10 s, i.e. 30 wake-ups
        // per second.
        wakeups = (contextSwitches(p.processId()) - before) / 10.0;
        // Asks the process to end, and kills it only if it has not finished within 30 s.
        p.terminate();
        if (!p.waitForFinished(30000))
            p.kill();
    }
    state.counters["wakeups_per_s"] = wakeups;
    state.counters["rss_mib"] = rss;
}

// Registers at static initialisation: false starts the program (Budget), true the bare window
// (Anchor).
[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("Budget/Idle", IdleAfterStart, false)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("Anchor/Idle", IdleAfterStart, true)->Iterations(1)->Unit(benchmark::kSecond);
    return true;
}();

}  // namespace
