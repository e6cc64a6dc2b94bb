// The calendar sync against a Radicale of the run's own on 127.0.0.1:
// the first sync of 10,000 tasks beside vdirsyncer uploading the same
// items, the sync when nothing changed (time and requests the server saw),
// one changed task pushed, and typing in the notes while a sync of 10,000
// tasks runs on its thread beside the same typing with no sync.
#include "BenchApp.h"
#include "GenerateData.h"
#include "NoteSamples.h"
#include "common/RadicaleServer.h"

#include "base/Clock.h"
#include "commands/SyncCommands.h"
#include "commands/TaskCommands.h"
#include "mainwindow/frmMain.h"
#include "notes/RtfWriter.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"
#include "store/UndoHistory.h"
#include "sync/CalDavClient.h"
#include "sync/SyncEngine.h"
#include "sync/SyncRunner.h"
#include "sync/VTodoMapping.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace tivomar;

namespace {

constexpr int Tasks = 10000;
const QString User = QStringLiteral("anna");
using Clock_ = std::chrono::steady_clock;

double msSince(Clock_::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock_::now() - start).count();
}

void skip(benchmark::State& state, const std::string& why)
{
    state.SkipWithError(why.c_str());
}

class Answers : public SyncQuestions {
public:
    FirstSyncChoice firstSync(const QUrl&) override { return FirstSyncChoice::Merge; }
    RemovalAnswer removals(int, int, bool, const QString&) override { return RemovalAnswer::Stop; }
};

// The run's server, started once; its log names every request it answered.
class Server {
public:
    static Server* Get(benchmark::State& state)
    {
        static std::unique_ptr<Server> server;
        static QString failure;
        if (!server && failure.isEmpty()) {
            if (!RadicaleServer::Installed()) {
                failure = QStringLiteral("radicale is not installed for /usr/bin/python3 (scripts/setup)");
            } else {
                auto s = std::make_unique<Server>();
                s->radicale.useLauncher(QStringLiteral(RADICALE_LAUNCHER));
                s->radicale.logRequestsTo(s->log.fileName());
                failure = s->radicale.start();
                if (failure.isEmpty())
                    server = std::move(s);
            }
            // Stopped with the application, before the statics go.
            qAddPostRoutine([] { server.reset(); });
        }
        if (!server)
            skip(state, failure.toStdString());
        return server.get();
    }

    // A new, empty calendar for to-dos; empty on failure.
    QUrl newCalendar()
    {
        CalDavClient client(CalDavAccount{radicale.url(), User, QString()});
        const auto home = client.Discover();
        if (!home.ok())
            return {};
        const auto made = client.MakeCalendar(home.value.home, QStringLiteral("Bench %1").arg(++calendars_));
        return made.ok() ? made.value : QUrl();
    }

    // How many requests the server has answered so far.
    int answered()
    {
        QFile f(log.fileName());
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        return int(f.readAll().count(" response status for "));
    }

    QTemporaryDir dir;
    QFile log{dir.filePath(QStringLiteral("radicale.log"))};
    RadicaleServer radicale;

private:
    int calendars_ = 0;
};

// A program folder holding the generated tasks, with the commands the
// program's sync uses on this thread.
class Folder {
public:
    Folder()
    {
        db = std::make_unique<TaskDatabase>(dir.filePath(QString::fromLatin1(TaskDatabase::FileName)));
        db->CreateTaskDatabase();
        BenchmarkDataShape shape;
        shape.totalTasks = Tasks;
        GenerateBenchmarkDatabase(*db, shape);
        ops = std::make_unique<DayListOps>(*db);
        undo = std::make_unique<UndoHistory>(*db);
        commands = std::make_unique<TaskCommands>(*db, *ops, *undo);
        store = std::make_unique<SyncCommands>(*commands, *db, *ops);
    }

    QTemporaryDir dir;
    std::unique_ptr<TaskDatabase> db;
    std::unique_ptr<DayListOps> ops;
    std::unique_ptr<UndoHistory> undo;
    std::unique_ptr<TaskCommands> commands;
    std::unique_ptr<SyncCommands> store;
};

// One sync as the program runs it: on the runner's worker thread, the
// store here. nullopt when it did not end within the deadline.
std::optional<SyncResult> syncOnce(SyncRunner& runner, int deadlineMs = 600000)
{
    std::optional<SyncResult> result;
    QEventLoop loop;
    const auto c = QObject::connect(&runner, &SyncRunner::finished, &loop, [&](const SyncResult& r) {
        result = r;
        loop.quit();
    });
    QTimer::singleShot(deadlineMs, &loop, &QEventLoop::quit);
    if (runner.syncNow())
        loop.exec();
    QObject::disconnect(c);
    return result;
}

bool skipUnlessOk(benchmark::State& state, const std::optional<SyncResult>& r)
{
    if (r && r->ok && r->problems.isEmpty())
        return false;
    skip(state, r ? r->Lines().join(u' ').toStdString() : std::string("the sync did not end"));
    return true;
}

// A folder of 10,000 tasks after a finished first sync with its calendar:
// left by Budget/FirstSync, else made when first needed.
struct SyncedFolder {
    std::unique_ptr<Folder> folder;
    QUrl calendar;
    Answers answers;
    SystemClock clock;
    std::unique_ptr<SyncRunner> runner;
    double settleMs = 0;  // the sync right after the first one
};
std::unique_ptr<SyncedFolder>& syncedFolder()
{
    static std::unique_ptr<SyncedFolder> synced;
    static const bool cleanup = [] {
        qAddPostRoutine([] { synced.reset(); });
        return true;
    }();
    (void)cleanup;
    return synced;
}

std::unique_ptr<SyncedFolder> firstSync(benchmark::State& state, Server& server, double* ms)
{
    auto s = std::make_unique<SyncedFolder>();
    s->folder = std::make_unique<Folder>();
    s->calendar = server.newCalendar();
    if (s->calendar.isEmpty()) {
        state.SkipWithError("no calendar could be made on the server");
        return nullptr;
    }
    s->runner = std::make_unique<SyncRunner>(*s->folder->store, s->answers, s->clock);
    s->runner->setAccount(CalDavAccount{s->calendar, User, QString()});
    QElapsedTimer t;
    t.start();
    const std::optional<SyncResult> r = syncOnce(*s->runner);
    *ms = double(t.nsecsElapsed()) / 1e6;
    if (skipUnlessOk(state, r))
        return nullptr;
    if (r->pushed != Tasks) {
        state.SkipWithError(("the first sync wrote " + std::to_string(r->pushed) + " items").c_str());
        return nullptr;
    }
    return s;
}

SyncedFolder* ensureSynced(benchmark::State& state)
{
    auto& synced = syncedFolder();
    if (!synced) {
        Server* server = Server::Get(state);
        if (!server)
            return nullptr;
        double ms = 0;
        synced = firstSync(state, *server, &ms);
        if (!synced)
            return nullptr;
    }
    if (synced->settleMs == 0) {
        // The first sync keeps the token from before its own writes, so the
        // next one is told of all of them once; only later ones are idle.
        QElapsedTimer t;
        t.start();
        if (skipUnlessOk(state, syncOnce(*synced->runner)))
            return nullptr;
        synced->settleMs = double(t.nsecsElapsed()) / 1e6;
    }
    return synced.get();
}

void FirstSync(benchmark::State& state)
{
    Server* server = Server::Get(state);
    if (!server)
        return;
    for (auto _ : state) {
        double ms = 0;
        std::unique_ptr<SyncedFolder> s = firstSync(state, *server, &ms);
        if (!s)
            return;
        state.SetIterationTime(ms / 1e3);
        syncedFolder() = std::move(s);
    }
    state.counters["items"] = Tasks;
}

// vdirsyncer uploading the same items, written as Tivomar writes them,
// from a folder of .ics files to a calendar of its own on the same server.
void VdirsyncerUpload(benchmark::State& state)
{
    const QString vdirsyncer = QStandardPaths::findExecutable(QStringLiteral("vdirsyncer"));
    if (vdirsyncer.isEmpty()) {
        state.SkipWithError("vdirsyncer is not installed (scripts/setup)");
        return;
    }
    Server* server = Server::Get(state);
    if (!server)
        return;
    Folder folder;
    QList<SyncLocalRow> rows;
    if (!folder.store->ReadLocalRows(&rows) || rows.size() != Tasks) {
        state.SkipWithError("the tasks could not be read");
        return;
    }
    QList<SyncLocalTask> tasks;
    for (const SyncLocalRow& row : std::as_const(rows))
        tasks.append(LocalTaskOf(row));
    QTemporaryDir work;
    const QString items = work.filePath(QStringLiteral("items"));
    QDir().mkpath(items);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const SyncLocalTask& t : tasks) {
        QFile f(items + u'/' + t.task.uuid + QStringLiteral(".ics"));
        if (!f.open(QIODevice::WriteOnly) || f.write(WriteVTodo(t.task, {}, now).ics) <= 0) {
            state.SkipWithError("the items could not be written");
            return;
        }
    }
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QUrl calendar = server->newCalendar();
        const QString config = work.filePath(QStringLiteral("config%1").arg(++run));
        QFile c(config);
        if (calendar.isEmpty() || !c.open(QIODevice::WriteOnly)) {
            state.SkipWithError("no calendar or configuration for vdirsyncer");
            return;
        }
        c.write(QStringLiteral("[general]\nstatus_path = \"%1/status%2/\"\n\n"
                               "[pair upload]\na = \"files\"\nb = \"calendar\"\ncollections = null\n\n"
                               "[storage files]\ntype = \"filesystem\"\npath = \"%3/\"\nfileext = \".ics\"\n\n"
                               "[storage calendar]\ntype = \"caldav\"\nurl = \"%4\"\nusername = \"%5\"\n"
                               "password = \"any\"\n")
                    .arg(work.path())
                    .arg(run)
                    .arg(items, calendar.toString(QUrl::FullyEncoded), User)
                    .toUtf8());
        c.close();
        QProcess discover;
        discover.start(vdirsyncer, {QStringLiteral("-c"), config, QStringLiteral("discover")});
        // "y" to every question discover may ask.
        discover.write(QByteArray("y\n").repeated(10));
        discover.closeWriteChannel();
        if (!discover.waitForFinished(60000) || discover.exitCode() != 0) {
            skip(state, ("vdirsyncer discover failed: " + discover.readAllStandardError()).toStdString());
            return;
        }
        const int before = server->answered();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        QProcess sync;
        sync.start(vdirsyncer, {QStringLiteral("-c"), config, QStringLiteral("sync")});
        const bool ended = sync.waitForFinished(1200000) && sync.exitCode() == 0;
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!ended) {
            skip(state, ("vdirsyncer sync failed: " + sync.readAllStandardError().right(2000)).toStdString());
            return;
        }
        state.counters["requests"] = server->answered() - before;
    }
    state.counters["items"] = double(tasks.size());
}

// One sync, timed as the iteration's time; nullopt (the benchmark skipped
// with the cause) unless it went through.
std::optional<SyncResult> timedSync(benchmark::State& state, SyncRunner& runner)
{
    QElapsedTimer t;
    t.start();
    const std::optional<SyncResult> r = syncOnce(runner);
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    if (skipUnlessOk(state, r))
        return std::nullopt;
    return r;
}

void IdleSync(benchmark::State& state)
{
    SyncedFolder* s = ensureSynced(state);
    if (!s)
        return;
    Server* server = Server::Get(state);
    int requests = 0;
    int told = 0;
    for (auto _ : state) {
        const int before = server->answered();
        const std::optional<SyncResult> r = timedSync(state, *s->runner);
        if (!r)
            return;
        requests = std::max(requests, server->answered() - before);
        told = std::max(told, r->requests);
    }
    state.counters["requests"] = requests;          // as the server saw them, most in one sync
    state.counters["engine_requests"] = told;       // as the sync counted them
    state.counters["settle_ms"] = s->settleMs;      // the sync right after the first
}

// The least any client does to learn that nothing changed: one
// sync-collection request with the same token.
void IdleSyncFloor(benchmark::State& state)
{
    SyncedFolder* s = ensureSynced(state);
    if (!s)
        return;
    std::optional<QString> token;
    s->folder->store->ReadToken(SyncEngine::CalendarKey(s->calendar), &token);
    CalDavClient client(CalDavAccount{s->calendar, User, QString()});
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const auto changes = client.SyncCollection(s->calendar, token.value_or(QString()));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!changes.ok() || !changes.value.changed.isEmpty()) {
            state.SkipWithError("the calendar was not idle");
            return;
        }
    }
}

void OneChangePushed(benchmark::State& state)
{
    SyncedFolder* s = ensureSynced(state);
    if (!s)
        return;
    QList<SyncLocalRow> rows;
    s->folder->store->ReadLocalRows(&rows);
    if (rows.isEmpty())
        return state.SkipWithError("no tasks");
    const qint64 key = rows[rows.size() / 2].record.key;
    int priority = 1;
    for (auto _ : state) {
        priority = priority == 1 ? 5 : 1;
        if (s->folder->commands->SetField({key}, TaskField::Priority, priority) != CommandOutcome::Done)
            return state.SkipWithError("the task could not be changed");
        const std::optional<SyncResult> r = timedSync(state, *s->runner);
        if (!r)
            return;
        if (r->pushed != 1)
            return state.SkipWithError(("the sync wrote " + std::to_string(r->pushed) + " items").c_str());
    }
}

// Typing in the notes of the program holding 10,000 tasks, a key every
// 20 ms (a fast typist), while the first sync of every task runs on its
// thread; beside the same typing with no sync. The sync is stopped once
// the typing is done.
constexpr int KeyEveryMs = 20;
const QDate Today(2026, 3, 11);

void KeystrokeDuringSync(benchmark::State& state, bool withSync)
{
    Server* server = withSync ? Server::Get(state) : nullptr;
    if (withSync && !server)
        return;
    BenchApp bench(Today);
    {
        TaskDatabase db(bench.databasePath());
        db.CreateTaskDatabase();
        BenchmarkDataShape shape;
        shape.totalTasks = Tasks;
        GenerateBenchmarkDatabase(db, shape);
        TaskRecord t;
        t.date = Today;
        t.orderId = 1;
        t.task = QStringLiteral("A task with notes");
        t.notes = DocumentToRtf(*NoteOfRtfSize(1 << 10));
        db.InsertTask(t);
        db.Close();
    }
    if (!bench.start())
        return state.SkipWithError("the program did not start");
    auto* editor = bench.app().mainForm()->findChild<QTextEdit*>(QStringLiteral("rtfNotes"));
    if (!editor || editor->document()->isEmpty())
        return state.SkipWithError("the notes did not load");
    editor->moveCursor(QTextCursor::End);

    // Wired as the program wires its own runner: the store on this thread.
    SyncCommands store(bench.app().commands(), bench.app().database(), bench.app().ops());
    Answers answers;
    SyncRunner runner(store, answers, bench.app().clock());
    if (withSync) {
        const QUrl calendar = server->newCalendar();
        if (calendar.isEmpty())
            return state.SkipWithError("no calendar could be made on the server");
        runner.setAccount(CalDavAccount{calendar, User, QString()});
        if (!runner.syncNow())
            return state.SkipWithError("the sync did not start");
    }
    const int before = withSync ? server->answered() : 0;
    std::vector<double> ms;
    int typedAfterSync = 0;
    for (auto _ : state) {
        // The events turn between keys, as they do while someone types; a
        // key is late when the work of the sync here holds the events up,
        // so each is timed from when it was due.
        const auto due = Clock_::now() + std::chrono::milliseconds(KeyEveryMs);
        QEventLoop between;
        QTimer::singleShot(KeyEveryMs, Qt::PreciseTimer, &between, &QEventLoop::quit);
        between.exec();
        typedAfterSync += withSync && !runner.running();
        QTest::keyClick(editor, Qt::Key_X);
        QCoreApplication::processEvents();
        ms.push_back(std::max(0.0, msSince(due)));
    }
    const int requests = withSync ? server->answered() - before : 0;
    runner.stop();
    if (withSync && typedAfterSync > 0)
        return state.SkipWithError("the sync ended before the typing did");
    state.counters["p50_ms"] = Percentile(ms, 0.5);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
    state.counters["max_ms"] = Percentile(ms, 1.0);
    if (withSync)
        state.counters["requests"] = requests;  // answered while typing
}

[[maybe_unused]] const bool registered = [] {
    // One upload each: 10,000 single writes take a minute or more a client.
    benchmark::RegisterBenchmark("Budget/FirstSync/10000", FirstSync)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor/SyncUpload/10000", VdirsyncerUpload)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Budget/IdleSync/10000", IdleSync)
        ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor/IdleSync/10000", IdleSyncFloor)
        ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Budget/SyncOneChange/10000", OneChangePushed)
        ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Budget/KeystrokeSyncing/10000", KeystrokeDuringSync, true)
        ->Iterations(500)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor/KeystrokeSyncing/10000", KeystrokeDuringSync, false)
        ->Iterations(500)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
