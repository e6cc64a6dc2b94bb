/*
 * Holds the benchmark program's entry point and its budget report. main sets up an offscreen Qt
 * application with throwaway config folders. It then either runs a bare window chosen by its first
 * argument, or runs the registered Google Benchmark cases through BudgetReporter. The reporter
 * keeps the usual console output and stores each iteration run's time and counters by path, under
 * its "Budget/", "Floor/" or "Anchor/" prefix. Finalize then walks Aims to print each budget
 * measure beside its floor and, in a second table, beside its anchor, with whether the aim was
 * met.
 */
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BareWindows.h"

namespace {

// What each path of the budget aims at: an absolute time, a ratio to its
// floor, or both (0 = none).
struct Aim {
    const char* path;
    const char* measure;  // "p50_ms", "p99_ms" or "time"
    // When above zero, the aim is met only while ours is strictly below this many units of the
    // measure.
    double maxMs;
    // When above zero, the aim needs a floor and ours / floor at most this value.
    double maxRatio;
    const char* text;
    // The same work in a bare Qt widget that stores nothing ("Anchor/").
    double maxAnchorRatio = 0;
    // The floor's path when it is not the path itself.
    const char* floorPath = nullptr;
};
// Fields are positional: a sixth value sets maxAnchorRatio and a seventh sets floorPath, so
// FirstSync is divided by the SyncUpload floor. Rows with neither maxMs nor maxRatio are printed
// only, with an empty "met" column.
const Aim Aims[] = {
    {"Keystroke/1KB", "p50_ms", 0.5, 0, "p50 under 0.5 ms", 2},
    {"Keystroke/1KB", "p99_ms", 0, 0, ""},
    {"Keystroke/100KB", "p50_ms", 1.5, 0, "p50 under 1.5 ms", 2},
    {"Keystroke/100KB", "p99_ms", 8, 0, "p99 under 8 ms"},
    {"Startup/10000", "time", 0, 1.3, "at most 1.3 x same widgets", 1.3},
    {"Startup/100000", "time", 0, 1.3, "at most 1.3 x same widgets", 1.3},
    {"Startup/1000000", "time", 0, 1.3, "at most 1.3 x same widgets", 1.3},
    {"Idle", "wakeups_per_s", 0, 0, ""},
    {"Idle", "rss_mib", 0, 0, ""},
    {"CatchUp/365days", "time", 0, 1.5, "at most 1.5 x floor"},
    {"MoveSelection/10000", "time", 1000, 0, "under 1 s"},
    {"MoveTasksToDate/10000", "time", 1000, 0, "under 1 s"},
    {"MoveRecorded/10000", "time", 0, 3, "at most 3 x floor"},
    {"UndoMove/10000", "time", 0, 3, "at most 3 x floor"},
    {"Exit/80MB", "time", 0, 1.2, "at most 1.2 x floor"},
    {"ExitBackup/80MB", "time", 0, 1.1, "at most 1.1 x compaction"},
    {"ExitSameDay/80MB", "time", 5, 0, "no copy: under 5 ms"},
    {"FirstSync/10000", "time", 0, 1.5, "at most 1.5 x floor", 0, "SyncUpload/10000"},
    {"IdleSync/10000", "time", 50, 0, "under 50 ms"},
    {"IdleSync/10000", "requests", 1.5, 0, "one request"},
    {"SyncOneChange/10000", "time", 100, 0, "under 100 ms"},
    {"KeystrokeSyncing/10000", "p99_ms", 0, 1.25, "about as without sync"},
    {"KeystrokeSyncing/10000", "max_ms", 0, 0, ""},
};

// Turns a counter key into its short column label; keys not listed are printed as they are.
const char* measureName(const char* measureText)
{
    const std::string measure = measureText;
    if (measure == "time")
        return "mean";
    if (measure == "p50_ms")
        return "p50";
    if (measure == "p99_ms")
        return "p99";
    if (measure == "max_ms")
        return "max";
    if (measure == "wakeups_per_s")
        return "wake/s";
    if (measure == "rss_mib")
        return "RSS MiB";
    return measureText;
}

double toMs(double value, benchmark::TimeUnit unit)
{
    switch (unit) {
    case benchmark::kNanosecond: return value / 1e6;
    case benchmark::kMicrosecond: return value / 1e3;
    case benchmark::kMillisecond: return value;
    case benchmark::kSecond: return value * 1e3;
    }
    // A unit outside the four cases is returned unconverted.
    return value;
}

// The console output as usual, and at the end a table of every "Budget/"
// benchmark beside its "Floor/" namesake from the same run.
class BudgetReporter : public benchmark::ConsoleReporter {
public:
    BudgetReporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Failed runs and aggregate rows such as means over repetitions are skipped, so only
            // plain iteration runs fill the tables.
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            const std::string name = r.benchmark_name();
            std::map<std::string, double> m;
            // The adjusted real time is per iteration in the run's own unit. Converting it to ms
            // lets "time" be compared with maxMs like the "_ms" counters.
            m["time"] = toMs(r.GetAdjustedRealTime(), r.time_unit);
            for (const auto& [key, counter] : r.counters)
                m[key] = counter.value;
            // rfind(prefix, 0) == 0 is a prefix test. substr(7) drops "Budget/" or "Anchor/", and
            // substr(6) drops "Floor/". A later run of the same path replaces the earlier one.
            if (name.rfind("Budget/", 0) == 0)
                ours_[trim(name.substr(7))] = m;
            else if (name.rfind("Floor/", 0) == 0)
                floors_[trim(name.substr(6))] = m;
            else if (name.rfind("Anchor/", 0) == 0)
                anchors_[trim(name.substr(7))] = m;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // With no budget runs, for example when a filter selects only floors or anchors, no table
        // is printed.
        if (ours_.empty())
            return;
        std::printf("\nBudget: each path beside its floor, measured in the same run (times in ms)\n");
        std::printf("(idle: wake-ups per second and resident MiB, 10 s after the first list)\n");
        std::printf("%-24s %-7s %10s %10s %7s  %-22s %s\n", "path", "measure", "ours", "floor", "ratio", "aim", "met");
        for (const Aim& a : Aims) {
            const auto o = ours_.find(a.path);
            // Aims whose path or measure was not run are left out of the table.
            if (o == ours_.end() || !o->second.count(a.measure))
                continue;
            const double ours = o->second.at(a.measure);
            const auto f = floors_.find(a.floorPath ? a.floorPath : a.path);
            // A floor of zero counts as none, which avoids a division by zero. A ratio aim then
            // reads NO.
            const bool hasFloor = f != floors_.end() && f->second.count(a.measure) && f->second.at(a.measure) > 0;
            const double floor = hasFloor ? f->second.at(a.measure) : 0;
            bool met = true;
            // Example: a Keystroke/1KB p50 of 0.4 ms against maxMs 0.5 is met; one of exactly 0.5
            // is not.
            if (a.maxMs > 0)
                met = met && ours < a.maxMs;
            if (a.maxRatio > 0)
                met = met && hasFloor && ours / floor <= a.maxRatio;
            const char* measure = measureName(a.measure);
            std::printf("%-24s %-7s %10.3f ", a.path, measure, ours);
            if (hasFloor)
                std::printf("%10.3f %7.2f  ", floor, ours / floor);
            else
                std::printf("%10s %7s  ", "-", "-");
            // Only rows with a limit get "yes" or "NO".
            std::printf("%-22s %s\n", a.text, (a.maxMs > 0 || a.maxRatio > 0) ? (met ? "yes" : "NO") : "");
        }
        bool anchorHeading = false;
        // The second table lists only aims whose path ran both as Budget and as Anchor with the
        // measure. Its heading is printed just before the first such row.
        for (const Aim& a : Aims) {
            const auto o = ours_.find(a.path);
            const auto n = anchors_.find(a.path);
            if (o == ours_.end() || n == anchors_.end() || !o->second.count(a.measure)
                || !n->second.count(a.measure))
                continue;
            if (!anchorHeading) {
                std::printf("\nBeside a bare Qt widget doing the same and storing nothing (same run)\n");
                std::printf("%-24s %-7s %10s %10s %7s  %-22s %s\n", "path", "measure", "ours", "anchor", "ratio", "aim",
                            "met");
                anchorHeading = true;
            }
            const double ours = o->second.at(a.measure);
            const double anchor = n->second.at(a.measure);
            std::printf("%-24s %-7s %10.3f %10.3f ", a.path, measureName(a.measure), ours, anchor);
            if (anchor > 0)
                std::printf("%7.2f  ", ours / anchor);
            else
                std::printf("%7s  ", "-");
            // Example: Startup/10000 at 130 ms beside an anchor of 100 ms gives 1.30, which is
            // within 1.3, so "yes".
            if (a.maxAnchorRatio > 0 && anchor > 0)
                std::printf("at most %.1f x anchor   %s\n", a.maxAnchorRatio, ours / anchor <= a.maxAnchorRatio ? "yes" : "NO");
            else
                std::printf("\n");
        }
        std::fflush(stdout);
    }

private:
    // "Keystroke/1KB/iterations:1000" names the path "Keystroke/1KB".
    static std::string trim(const std::string& name)
    {
        const auto at = name.find("/iterations:");
        return at == std::string::npos ? name : name.substr(0, at);
    }
    std::map<std::string, std::map<std::string, double>> ours_;
    std::map<std::string, std::map<std::string, double>> floors_;
    std::map<std::string, std::map<std::string, double>> anchors_;
};

}  // namespace

// Qt needs an application object for its plugins (the SQL driver, and the
// platform for window benchmarks); runs offscreen unless told otherwise.
int main(int argc, char** argv)
{
    // A platform set by the caller is kept; only an unset variable is replaced by offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every program started here, in process or as a child, writes its
    // autostart entry into a folder of the run's own, never the user's.
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    // These variables are set before QApplication is built, so the application and any child
    // started from this process see the temporary folders.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.filePath(QStringLiteral("config"))));
    qputenv("TIVOMAR_SYSTEM_CONFIG_DIR", QFile::encodeName(config.filePath(QStringLiteral("system-config"))));
    QApplication app(argc, argv);
    // The anchors of the start-up and idle figures.
    if (argc > 1 && std::string(argv[1]) == "--bare-window")
        return RunBareWindow();
    if (argc > 1 && std::string(argv[1]) == "--bare-main-window")
        return RunBareMainWindow();
    benchmark::Initialize(&argc, argv);
    // Any argument the library did not consume ends the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BudgetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
