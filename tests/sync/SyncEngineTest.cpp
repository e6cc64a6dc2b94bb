/*
 * Runs the sync engine end to end against a local CalDAV server started for each test. Two
 * Computer objects stand for two program folders and Peer for a third, independent client. Each
 * SyncTest makes a fresh calendar in SetUp and changes tasks on one or more sides. It then syncs
 * in a set order, often A, B, A, and compares the sorted lists of both folders with the server's,
 * read back through CalDavClient. The later tests run the built program with --sync in a child
 * process to check passwords, the keyring, certificate pinning and a run killed after a set number
 * of requests.
 */
#include "CalDavPeer.h"
#include "common/RadicaleServer.h"
#include "TestCertificate.h"
#include "common/KeyringBus.h"

#include "base/SingleInstance.h"
#include "commands/SyncCommands.h"
#include "commands/TaskCommands.h"
#include "recurrence/Recurrence.h"
#include "store/Backups.h"
#include "store/DayListOps.h"
#include "store/SyncState.h"
#include "store/TaskDatabase.h"
#include "store/TaskIdentity.h"
#include "store/UndoHistory.h"
#include "sync/CalDavClient.h"
#include "sync/Keyring.h"
#include "base/Clock.h"
#include "sync/SyncEngine.h"
#include "sync/SyncRunner.h"
#include "sync/VTodoMapping.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace tivomar;

namespace {

// The default day for tasks added here, and the same day PeerTodo writes as DUE, so local and peer
// tasks land on one list.
const QDate Day(2026, 12, 14);

// Scripted SyncQuestions: gives fixed answers to the first-sync and removal questions and counts
// the removal questions, so a test can check the engine asked exactly once.
class Answers : public SyncQuestions {
public:
    FirstSyncChoice first = FirstSyncChoice::Merge;
    RemovalAnswer removal = RemovalAnswer::Stop;
    int removalQuestions = 0;
    FirstSyncChoice firstSync(const QUrl&) override { return first; }
    RemovalAnswer removals(int, int, bool, const QString&) override
    {
        ++removalQuestions;
        return removal;
    }
};

// One program folder: a computer of the user's.
class Computer {
public:
    // Builds the stack in a fresh temporary folder: database file, day-list operations, undo
    // history, task commands, then sync commands, each taking the earlier ones by reference, so
    // the members are declared in this order and destroyed in reverse.
    Computer()
    {
        db_ = std::make_unique<TaskDatabase>(dir_.filePath(QStringLiteral("VaVeVivuvado.mdb")));
        db_->CreateTaskDatabase();
        ops_ = std::make_unique<DayListOps>(*db_);
        undo_ = std::make_unique<UndoHistory>(*db_);
        commands_ = std::make_unique<TaskCommands>(*db_, *ops_, *undo_);
        store_ = std::make_unique<SyncCommands>(*commands_, *db_, *ops_);
    }

    SyncResult sync(const QUrl& calendar)
    {
        // A new engine over the same store and answers for each call, with an empty password, so
        // nothing is carried over in an engine object from one sync to the next.
        SyncEngine engine(*store_, nullptr, answers);
        return engine.Run(CalDavAccount{calendar, QStringLiteral("anna"), QString()}, QDateTime::currentDateTime());
    }

    QString add(const QString& subject, const QDate& day = Day)
    {
        // Returns the uuid the new task got, looked up from its key; tests name tasks by this
        // uuid, which is also the item's UID on the server.
        qint64 key = 0;
        TaskValues v;
        v.subject = subject;
        EXPECT_EQ(commands_->AddTask(day, v, false, &key), CommandOutcome::Done);
        return IdentityOf(*db_, key)->uuid;
    }

    std::optional<TaskRecord> task(const QString& uuid) const
    {
        const std::optional<qint64> key = KeyOfUuid(*db_, uuid);
        // Empty when no task here has this uuid, for example after a removal, or before a sync has
        // brought the item.
        return key ? db_->TaskByKey(*key, true) : std::nullopt;
    }

    void edit(const QString& uuid, const QString& subject)
    {
        // Dereferences without a check, so the uuid must exist here. Priority and done are copied
        // so that EditTask changes only the subject.
        const TaskRecord t = *task(uuid);
        TaskValues v;
        v.subject = subject;
        v.priority = t.priority;
        v.done = t.done;
        EXPECT_EQ(commands_->EditTask(t.key, v), CommandOutcome::Done);
    }
    void set(const QString& uuid, TaskField field, int value)
    {
        EXPECT_EQ(commands_->SetField({task(uuid)->key}, field, value), CommandOutcome::Done);
    }
    void remove(const QString& uuid) { EXPECT_EQ(commands_->RemoveTasks({task(uuid)->key}), CommandOutcome::Done); }

    // Every day task as "subject" (done ones "subject ✓"), sorted.
    QStringList list() const
    {
        QStringList out;
        QSqlQuery q(db_->connection());
        q.exec(QStringLiteral("SELECT Task, Done FROM Tivomars WHERE Date <> '1800-01-01'"));
        // ShownFieldText gives the text as the list shows it, and done rows get a tick, so a lost
        // tick shows up as a list difference.
        while (q.next())
            out << ShownFieldText(q.value(0).toString()) + (q.value(1).toInt() ? QStringLiteral(" ✓") : QString());
        out.sort();
        return out;
    }

    TaskDatabase& db() { return *db_; }
    SyncCommands& store() { return *store_; }
    TaskCommands& commands() { return *commands_; }
    DayListOps& ops() { return *ops_; }
    QString folder() const { return dir_.path(); }
    // Public so a test can set the answers this computer gives before it syncs.
    Answers answers;

private:
    // Declared first so the folder is removed only after the database and every object using it
    // are gone.
    QTemporaryDir dir_;
    std::unique_ptr<TaskDatabase> db_;
    std::unique_ptr<DayListOps> ops_;
    std::unique_ptr<UndoHistory> undo_;
    std::unique_ptr<TaskCommands> commands_;
    std::unique_ptr<SyncCommands> store_;
};

// A minimal VTODO as another client would write it, due on Day; extra lines go inside the VTODO,
// just before END:VTODO.
QByteArray PeerTodo(const QString& uid, const QString& subject, const QByteArray& extra = QByteArray())
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//peer//EN\r\nBEGIN:VTODO\r\nUID:" + uid.toUtf8()
        + "\r\nDTSTAMP:20261213T100000Z\r\nLAST-MODIFIED:20261213T100000Z\r\nDUE;VALUE=DATE:20261214\r\nSUMMARY:"
        + subject.toUtf8() + "\r\n" + extra + "END:VTODO\r\nEND:VCALENDAR\r\n";
}

// Waits until the wall clock has entered the next second: the calendar's
// modification times have whole seconds, and which of two changes is newer
// must be plain.
void NextSecond()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Polls until the second count moves on, failing the test after three seconds.
    ASSERT_TRUE(waitFor([now] { return QDateTime::currentSecsSinceEpoch() > now; }, 3000));
}

class SyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing server or Python client skips the test instead of failing it. Otherwise the
        // server is started, the home discovered and one calendar made that every sync in the test
        // uses.
        if (!RadicaleServer::Installed() || !PeerInstalled())
            GTEST_SKIP() << "radicale or python3-caldav is not installed for /usr/bin/python3 (scripts/setup)";
        const QString why = server_.start();
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        CalDavClient client(CalDavAccount{server_.url(), QStringLiteral("anna"), QString()});
        const auto home = client.Discover();
        ASSERT_TRUE(home.ok()) << home.error.message.toStdString();
        const auto made = client.MakeCalendar(home.value.home, QStringLiteral("Tivomar"));
        ASSERT_TRUE(made.ok()) << made.error.message.toStdString();
        calendar_ = made.value;
        peer_ = std::make_unique<Peer>(server_.url(), QStringLiteral("anna"), QStringLiteral("any"));
    }

    void expectSynced(Computer& c)
    {
        // On failure the result's own lines are printed, so a failed expectation shows what the
        // engine reported.
        const SyncResult r = c.sync(calendar_);
        EXPECT_TRUE(r.ok) << r.Lines().join(u'\n').toStdString();
        EXPECT_TRUE(r.problems.isEmpty()) << r.Lines().join(u'\n').toStdString();
    }
    // A, B, A: every change of either has reached the other.
    void syncBoth()
    {
        // B gets only what A pushed before B's sync; the second A sync brings in B's changes, so
        // some tests run B once more.
        expectSynced(a_);
        expectSynced(b_);
        expectSynced(a_);
    }

    // The server's items as "subject" (done ones "subject ✓"), sorted.
    QStringList serverList()
    {
        // Reads the server without any Computer: lists the hrefs, fetches them in one request and
        // keeps only items ReadVTodo takes as tasks, so events are not counted.
        CalDavClient client(CalDavAccount{calendar_, QStringLiteral("anna"), QString()});
        const auto listed = client.ListItems(calendar_);
        EXPECT_TRUE(listed.ok());
        QStringList hrefs;
        for (const DavItemRef& ref : listed.value)
            hrefs << ref.href;
        const auto fetched = client.FetchItems(calendar_, hrefs);
        QStringList out;
        for (const DavItem& item : fetched.value.items) {
            const VTodoRead read = ReadVTodo(item.data);
            if (read.kind == VTodoKind::Task)
                out << read.task.subject + (read.task.done ? QStringLiteral(" ✓") : QString());
        }
        out.sort();
        return out;
    }

    void putOnServer(const QString& uid, const QByteArray& ics)
    {
        CalDavClient client(CalDavAccount{calendar_, QStringLiteral("anna"), QString()});
        // Puts at the href NewItemHref makes from the uid, with an empty etag.
        const auto put = client.PutItem(CalDavClient::NewItemHref(calendar_, uid), ics, QString());
        ASSERT_TRUE(put.ok()) << put.error.message.toStdString();
    }

    RadicaleServer server_;
    QUrl calendar_;
    std::unique_ptr<Peer> peer_;
    Computer a_, b_;
};

TEST_F(SyncTest, CreateEditTickAndRemoveReachEverySide)
{
    // One task each from A, B and the peer, all on Day; after A, B, A every side must hold all
    // three.
    const QString fromA = a_.add(QStringLiteral("Written on A"));
    const QString fromB = b_.add(QStringLiteral("Written on B"));
    putOnServer(QStringLiteral("peer-1"), PeerTodo(QStringLiteral("peer-1"), QStringLiteral("Written elsewhere")));
    syncBoth();
    const QStringList three{QStringLiteral("Written elsewhere"), QStringLiteral("Written on A"),
                            QStringLiteral("Written on B")};
    EXPECT_EQ(a_.list(), three);
    EXPECT_EQ(b_.list(), three);
    EXPECT_EQ(serverList(), three);

    // Each side changes one task in its own way; every side ends with all of them.
    struct Step {
        const char* who;
        std::function<void()> change;
    };
    // Each step is followed by a full round on its own, and SCOPED_TRACE names the step in any
    // failure.
    const QList<Step> steps{
        {"A edits B's task", [&] { a_.edit(fromB, QStringLiteral("B's task, edited on A")); }},
        {"B ticks A's task", [&] { b_.set(fromA, TaskField::Done, 1); }},
        {"the peer renames its task",
         [&] { peer_->ok({QStringLiteral("summary"), calendar_.toString(), QStringLiteral("peer-1"), QStringLiteral("Renamed elsewhere")}); }},
        {"the peer ticks B's task", [&] { peer_->ok({QStringLiteral("complete"), calendar_.toString(), fromB}); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.who);
        step.change();
        syncBoth();
    }
    // B's tick on A's task and the peer's tick on B's task both show as done, and A's edit of B's
    // subject is kept.
    const QStringList changed{QStringLiteral("B's task, edited on A ✓"), QStringLiteral("Renamed elsewhere"),
                              QStringLiteral("Written on A ✓")};
    EXPECT_EQ(a_.list(), changed);
    EXPECT_EQ(b_.list(), changed);
    EXPECT_EQ(serverList(), changed);

    // A removal on B and a deletion by the peer both travel to every side in one round.
    b_.remove(fromA);
    peer_->ok({QStringLiteral("delete"), calendar_.toString(), QStringLiteral("peer-1")});
    syncBoth();
    const QStringList left{QStringLiteral("B's task, edited on A ✓")};
    EXPECT_EQ(a_.list(), left);
    EXPECT_EQ(b_.list(), left);
    EXPECT_EQ(serverList(), left);

    // Nothing changed anywhere: one request, nothing written.
    const SyncResult idle = a_.sync(calendar_);
    // With nothing changed anywhere the sync makes a single request and writes nothing in either
    // direction.
    EXPECT_TRUE(idle.ok);
    EXPECT_EQ(idle.requests, 1);
    EXPECT_EQ(idle.pushed + idle.added + idle.changed, 0);
}

TEST_F(SyncTest, ChangesOnBothSidesMergePerField)
{
    const QString uuid = a_.add(QStringLiteral("Shared"));
    syncBoth();

    // Different fields: both changes stay.
    a_.set(uuid, TaskField::Done, 1);
    // B changes priority while A changed done: different fields, so a per-field merge keeps both
    // changes.
    b_.set(uuid, TaskField::Priority, 5);
    syncBoth();
    for (Computer* c : {&a_, &b_}) {
        EXPECT_TRUE(c->task(uuid)->done);
        EXPECT_EQ(c->task(uuid)->priority, 5);
    }

    // The same field: the later change wins, the other text is kept in the notes.
    a_.edit(uuid, QStringLiteral("Earlier text from A"));
    // Puts B's edit in a later second than A's, so B's change is strictly newer and wins the
    // subject.
    NextSecond();
    b_.edit(uuid, QStringLiteral("Later text from B"));
    syncBoth();
    // One more B sync lets the outcome of A's last sync reach B as well.
    expectSynced(b_);
    for (Computer* c : {&a_, &b_}) {
        const TaskRecord t = *c->task(uuid);
        EXPECT_EQ(ShownFieldText(t.task), QStringLiteral("Later text from B"));
        ASSERT_TRUE(t.notes);
        EXPECT_TRUE(t.notes->contains(QStringLiteral("Earlier text from A"))) << t.notes->toStdString();
    }
    EXPECT_EQ(a_.list(), b_.list());
    EXPECT_EQ(serverList(), QStringList{QStringLiteral("Later text from B ✓")});
}

TEST_F(SyncTest, AnEditOutweighsARemovalWhicheverSyncsFirst)
{
    struct Case {
        const char* name;
        bool removerFirst;
    };
    // Both orders run against the same calendar with fresh Computers; the edit must survive either
    // way and appear once on the server.
    for (const Case& c : {Case{"removal reaches the server first", true}, Case{"edit reaches the server first", false}}) {
        SCOPED_TRACE(c.name);
        Computer a, b;
        const QString uuid = a.add(QStringLiteral("Kept by the edit"));
        expectSynced(a);
        expectSynced(b);
        a.edit(uuid, QStringLiteral("Edited on A"));
        b.remove(uuid);
        if (c.removerFirst) {
            expectSynced(b);
            expectSynced(a);
        } else {
            expectSynced(a);
            expectSynced(b);
        }
        expectSynced(a);
        expectSynced(b);
        EXPECT_EQ(a.list(), QStringList{QStringLiteral("Edited on A")});
        EXPECT_EQ(b.list(), QStringList{QStringLiteral("Edited on A")});
        EXPECT_EQ(serverList().count(QStringLiteral("Edited on A")), 1);
        // Clean up for the next case: the server holds only this case's item.
        a.remove(uuid);
        expectSynced(a);
    }
}

TEST_F(SyncTest, ARefusedTokenComparesEverythingWithoutDuplicates)
{
    a_.add(QStringLiteral("One"));
    a_.add(QStringLiteral("Two"));
    expectSynced(a_);
    putOnServer(QStringLiteral("peer-2"), PeerTodo(QStringLiteral("peer-2"), QStringLiteral("Three")));
    // A token the server does not know, so the next sync must fall back to comparing every item.
    SetSyncToken(a_.db(), SyncEngine::CalendarKey(calendar_), QStringLiteral("http://radicale.org/ns/sync/expired"));

    const SyncResult r = a_.sync(calendar_);
    ASSERT_TRUE(r.ok) << r.Lines().join(u'\n').toStdString();
    EXPECT_TRUE(r.fullResync);
    // Both local tasks were already on the server, so the full comparison pushes nothing and only
    // brings in Three.
    EXPECT_EQ(r.pushed, 0);
    EXPECT_EQ(a_.list(), (QStringList{QStringLiteral("One"), QStringLiteral("Three"), QStringLiteral("Two")}));
    EXPECT_EQ(serverList(), a_.list());
    const SyncResult after = a_.sync(calendar_);
    // The full resync left a usable token, so the next run is incremental again.
    EXPECT_FALSE(after.fullResync);
}

TEST_F(SyncTest, AnEmptiedServerRemovesNothingWithoutConsent)
{
    struct Case {
        const char* name;
        RemovalAnswer answer;
        int leftHere;
        int onServer;
    };
    // leftHere and onServer are the task counts afterwards. Stop fails the sync and keeps all
    // three here, KeepAndSend keeps them and sends them back, and Remove empties the folder.
    for (const Case& c : {Case{"stop", RemovalAnswer::Stop, 3, 0}, Case{"keep and send", RemovalAnswer::KeepAndSend, 3, 3},
                          Case{"remove", RemovalAnswer::Remove, 0, 0}}) {
        SCOPED_TRACE(c.name);
        Computer a;
        for (const char* s : {"One", "Two", "Three"})
            a.add(QString::fromLatin1(s));
        expectSynced(a);
        // Empties the calendar behind A's back, so A sees all three of its synced tasks gone from
        // the server.
        CalDavClient client(CalDavAccount{calendar_, QStringLiteral("anna"), QString()});
        for (const DavItemRef& ref : client.ListItems(calendar_).value)
            ASSERT_TRUE(client.DeleteItem(ref.href, QString()).ok());

        a.answers.removal = c.answer;
        const SyncResult r = a.sync(calendar_);
        EXPECT_EQ(r.ok, c.answer != RemovalAnswer::Stop) << r.Lines().join(u'\n').toStdString();
        // One question whatever the answer, and one snapshot that Backups::IsSound accepts, taken
        // even when the answer is Stop.
        EXPECT_EQ(a.answers.removalQuestions, 1);
        ASSERT_EQ(r.snapshots.size(), 1);
        EXPECT_TRUE(Backups::IsSound(r.snapshots[0]));
        EXPECT_EQ(a.list().size(), c.leftHere);
        EXPECT_EQ(serverList().size(), c.onServer);
        // Clears the server for the next case; the outcome of these deletes is not checked.
        for (const DavItemRef& ref : client.ListItems(calendar_).value)
            client.DeleteItem(ref.href, QString());
    }
}

TEST_F(SyncTest, AnEventIsSkippedAndListedAndAnUnreadableCalendarRemovesNothing)
{
    putOnServer(QStringLiteral("event-1"),
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//peer//EN\r\nBEGIN:VEVENT\r\nUID:event-1\r\n"
                "DTSTAMP:20261213T100000Z\r\nDTSTART:20261214T100000Z\r\nSUMMARY:Meeting\r\nEND:VEVENT\r\n"
                "END:VCALENDAR\r\n");
    putOnServer(QStringLiteral("good-1"), PeerTodo(QStringLiteral("good-1"), QStringLiteral("Readable")));
    const SyncResult r = a_.sync(calendar_);
    ASSERT_TRUE(r.ok) << r.Lines().join(u'\n').toStdString();
    ASSERT_EQ(r.skipped.size(), 1);
    EXPECT_TRUE(r.skipped[0].href.contains(QStringLiteral("event-1")));
    EXPECT_TRUE(r.Lines().join(u'\n').contains(QStringLiteral("event-1")));
    EXPECT_EQ(a_.list(), QStringList{QStringLiteral("Readable")});

    // An item the server itself cannot read (no client could upload it)
    // fails the whole listing: the sync stops with the server's words and
    // removes nothing here.
    for (int i = 0; i < 4; ++i)
        a_.add(QStringLiteral("Mine %1").arg(i));
    expectSynced(a_);
    // Writes a file straight into the server's storage, beside the calendar's items, whose
    // LAST-MODIFIED is not a date, so the server fails when it lists the calendar.
    QFile bad(QDir(server_.storageFolder()).filePath(QStringLiteral("collection-root") + calendar_.path()
                                                     + QStringLiteral("broken.ics")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly)) << bad.fileName().toStdString();
    bad.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VTODO\r\nUID:broken\r\n"
              "LAST-MODIFIED:soon\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    bad.close();
    // The unknown token forces a full listing, which reaches the broken file.
    SetSyncToken(a_.db(), SyncEngine::CalendarKey(calendar_), QStringLiteral("http://radicale.org/ns/sync/expired"));
    const SyncResult failed = a_.sync(calendar_);
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.error.contains(QStringLiteral("500"))) << failed.error.toStdString();
    // Four added tasks plus Readable are still here: a failed listing is never counted as
    // removals.
    EXPECT_EQ(a_.list().size(), 5);
}

TEST_F(SyncTest, OtherClientsPropertiesSurviveAnEditHere)
{
    // Lines this program has no field for, and a second category, must survive when it rewrites
    // the item.
    putOnServer(QStringLiteral("peer-3"),
                PeerTodo(QStringLiteral("peer-3"), QStringLiteral("From the phone"),
                         "X-PHONE-COLOR:teal\r\nRELATED-TO:parent-uid\r\nCATEGORIES:Work,Phone\r\n"));
    expectSynced(a_);
    a_.edit(QStringLiteral("peer-3"), QStringLiteral("Edited on A"));
    const SyncResult r = a_.sync(calendar_);
    ASSERT_TRUE(r.ok) << r.Lines().join(u'\n').toStdString();
    EXPECT_EQ(r.pushed, 1);
    const QString raw = peer_->ok({QStringLiteral("raw"), calendar_.toString(), QStringLiteral("peer-3")});
    EXPECT_TRUE(raw.contains(QStringLiteral("SUMMARY:Edited on A"))) << raw.toStdString();
    EXPECT_TRUE(raw.contains(QStringLiteral("X-PHONE-COLOR:teal"))) << raw.toStdString();
    EXPECT_TRUE(raw.contains(QStringLiteral("RELATED-TO:parent-uid"))) << raw.toStdString();
    EXPECT_TRUE(raw.contains(QStringLiteral("Phone"))) << raw.toStdString();
    // The first category is the task's, found by name.
    const std::optional<CategoryRecord> category = a_.db().FindCategory(a_.task(QStringLiteral("peer-3"))->category);
    ASSERT_TRUE(category);
    EXPECT_EQ(category->name, QStringLiteral("Work"));
}

TEST_F(SyncTest, ATaskInStepIsLeftAloneUntilItOrItsCategoryChanges)
{
    const QString uuid = a_.add(QStringLiteral("Water the plants"));
    a_.set(uuid, TaskField::Category, 2);
    expectSynced(a_);
    expectSynced(a_);
    // The item's stored agreed value is non-empty once two syncs have found it in step, and
    // SyncItemOf looks the item up by the lowercased uuid.
    const QString key = SyncEngine::CalendarKey(calendar_);
    EXPECT_FALSE(SyncItemOf(a_.db(), key, uuid.toLower())->agreed.isEmpty())
        << "a task in step is compared again at every sync";

    struct Step {
        const char* change;
        std::function<void()> make;
        QString seen;  // in the server's item
    };
    // Neither change touches the task's own row: renaming its category and saving notes must still
    // mark the item for a push, and the pushed text must show the change.
    const QList<Step> steps{
        {"its category renamed",
         [&] {
             CategoryRecord c = *a_.db().FindCategory(2);
             c.name = QStringLiteral("Garden");
             ASSERT_TRUE(a_.db().UpdateCategory(c));
         },
         QStringLiteral("CATEGORIES:Garden")},
        {"its notes written",
         [&] { ASSERT_EQ(a_.commands().SaveNotes(a_.task(uuid)->key, QStringLiteral("rain water only")),
                         CommandOutcome::Done); },
         QStringLiteral("DESCRIPTION:rain water only")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.make();
        const SyncResult r = a_.sync(calendar_);
        ASSERT_TRUE(r.ok) << r.Lines().join(u'\n').toStdString();
        EXPECT_EQ(r.pushed, 1);
        const QString raw = peer_->ok({QStringLiteral("raw"), calendar_.toString(), uuid});
        EXPECT_TRUE(raw.contains(step.seen)) << raw.toStdString();
        // A further sync after each push must find nothing left before the next step starts.
        expectSynced(a_);
    }
    // After both steps the item is in step again, so nothing is pushed.
    const SyncResult idle = a_.sync(calendar_);
    EXPECT_EQ(idle.pushed, 0);
}

// Answers the first-sync question and notes the thread it was asked on.
class AnswersHere : public Answers {
public:
    // Set by firstSync to the thread it runs on, to check the question comes to the test's thread
    // and not to the runner's worker.
    QThread* askedOn = nullptr;
    int asked = 0;
    FirstSyncChoice firstSync(const QUrl& calendar) override
    {
        askedOn = QThread::currentThread();
        ++asked;
        return Answers::firstSync(calendar);
    }
};

TEST_F(SyncTest, TheRunnerSyncsOnAWorkerWhileTheDatabaseAndTheQuestionsStayHere)
{
    a_.add(QStringLiteral("Sent from the worker"));
    putOnServer(QStringLiteral("peer-7"), PeerTodo(QStringLiteral("peer-7"), QStringLiteral("Fetched by the worker")));
    AnswersHere answers;
    SystemClock clock;
    // The runner runs with the real clock; its result arrives through the finished signal while
    // this thread's loop runs.
    SyncRunner runner(a_.store(), answers, clock);
    runner.setAccount(CalDavAccount{calendar_, QStringLiteral("anna"), QString()});
    std::optional<SyncResult> result;
    QEventLoop loop;
    QObject::connect(&runner, &SyncRunner::finished, &loop, [&](const SyncResult& r) {
        result = r;
        loop.quit();
    });
    // Ends the loop after two minutes if finished never comes; result then stays empty and the
    // next assertion fails.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    ASSERT_TRUE(runner.syncNow());
    // A second start while the first is under way must be refused.
    EXPECT_FALSE(runner.syncNow()) << "one sync at a time";
    loop.exec();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok) << result->Lines().join(u'\n').toStdString();
    // The first-sync question was answered on this thread even though the sync itself ran on the
    // worker.
    EXPECT_EQ(answers.askedOn, QThread::currentThread());
    EXPECT_EQ(result->pushed, 1);
    EXPECT_EQ(a_.list(), (QStringList{QStringLiteral("Fetched by the worker"), QStringLiteral("Sent from the worker")}));
    EXPECT_FALSE(runner.running());
    EXPECT_TRUE(runner.lastResult() && runner.lastResult()->ok);
}

TEST_F(SyncTest, StoppingTheRunnerNeverWaitsForAWorkerThatWaitsForUs)
{
    AnswersHere answers;
    SystemClock clock;
    SyncRunner runner(a_.store(), answers, clock);
    runner.setAccount(CalDavAccount{calendar_, QStringLiteral("anna"), QString()});
    bool finished = false;
    QObject::connect(&runner, &SyncRunner::finished, [&] { finished = true; });
    // The worker's first step waits for this thread, which does not turn
    // its event loop before stopping.
    ASSERT_TRUE(runner.syncNow());
    // Stop comes before this thread's loop has ever run, so the worker is still waiting on it;
    // stop must return at once without letting the sync go further.
    runner.stop();
    EXPECT_FALSE(runner.running());
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished);
    // No question asked, no Backups folder and no stored token: the sync never got past its first
    // step.
    EXPECT_EQ(answers.asked, 0);
    EXPECT_FALSE(QDir(a_.folder() + QStringLiteral("/Backups")).exists());
    std::optional<QString> token;
    ASSERT_TRUE(a_.store().ReadToken(SyncEngine::CalendarKey(calendar_), &token));
    EXPECT_FALSE(token);

    // A server that never answers: the stop ends the request under way.
    QTcpServer silent;
    // Accepts connections but never reads from them or answers.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    runner.setAccount(CalDavAccount{QUrl(QStringLiteral("http://127.0.0.1:%1/anna/tasks/").arg(silent.serverPort())),
                                    QStringLiteral("anna"), QString()});
    ASSERT_TRUE(runner.syncNow());
    QEventLoop loop;
    QObject::connect(&silent, &QTcpServer::newConnection, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // Waits, up to a minute, until the runner's request has connected.
    loop.exec();
    ASSERT_TRUE(silent.hasPendingConnections());
    // The stop must end the hanging request, and finished is still never emitted.
    runner.stop();
    EXPECT_FALSE(runner.running());
    EXPECT_FALSE(finished);
}

TEST_F(SyncTest, AnItemWithoutADayLandsOnTheDayItArrivesAndKeepsHavingNone)
{
    putOnServer(QStringLiteral("peer-4"),
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//peer//EN\r\nBEGIN:VTODO\r\nUID:peer-4\r\n"
                "DTSTAMP:20261213T100000Z\r\nSUMMARY:Someday\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    expectSynced(a_);
    ASSERT_TRUE(a_.task(QStringLiteral("peer-4")));
    EXPECT_EQ(a_.task(QStringLiteral("peer-4"))->date, QDate::currentDate());
    const SyncResult again = a_.sync(calendar_);
    EXPECT_EQ(again.pushed, 0);
    // No push and no DUE line on the server: the day given here stays a local placement.
    EXPECT_FALSE(peer_->ok({QStringLiteral("raw"), calendar_.toString(), QStringLiteral("peer-4")}).contains(QStringLiteral("DUE")));
}

TEST_F(SyncTest, ASubjectLongerThanTheListHoldsArrivesCutAndStaysWholeThere)
{
    // Twenty repeats, longer than MaxTaskLength; the list here keeps only the first MaxTaskLength
    // characters.
    const QString whole = QStringLiteral("A long subject ").repeated(20).trimmed();
    ASSERT_GT(whole.size(), MaxTaskLength);
    putOnServer(QStringLiteral("peer-8"), PeerTodo(QStringLiteral("peer-8"), whole));
    expectSynced(a_);
    EXPECT_EQ(ShownFieldText(a_.task(QStringLiteral("peer-8"))->task), whole.left(MaxTaskLength));
    a_.set(QStringLiteral("peer-8"), TaskField::Done, 1);
    const SyncResult r = a_.sync(calendar_);
    ASSERT_TRUE(r.ok) << r.Lines().join(u'\n').toStdString();
    EXPECT_EQ(r.pushed, 1);
    // Ticking the cut task sends only the tick, and the server keeps the whole subject.
    EXPECT_EQ(serverList(), QStringList{whole + QStringLiteral(" ✓")});
}

TEST_F(SyncTest, TheCarryOverOnTwoComputersMovesTheTaskOnce)
{
    // Both computers carry the undone task from Day over to the next day; afterwards there is
    // still one task, one day later, not moved twice.
    const QString uuid = a_.add(QStringLiteral("Still to do"), Day);
    syncBoth();
    for (Computer* c : {&a_, &b_})
        ASSERT_EQ(c->commands().GetUndoneTasks(Day.addDays(1)), CommandOutcome::Done);
    syncBoth();
    for (Computer* c : {&a_, &b_}) {
        EXPECT_EQ(c->list(), QStringList{QStringLiteral("Still to do")});
        EXPECT_EQ(c->task(uuid)->date, Day.addDays(1));
    }
    EXPECT_EQ(serverList(), QStringList{QStringLiteral("Still to do")});
}

TEST_F(SyncTest, TheSameTemplateInjectedOnTwoComputersIsOneItem)
{
    // Each computer inserts the same template on the template date and makes its own instance for
    // Day; the two instances must be taken as one item.
    for (Computer* c : {&a_, &b_}) {
        TaskRecord tmpl;
        tmpl.date = RecurrentTemplateDate();
        tmpl.orderId = 1;
        tmpl.task = QStringLiteral("0]Water the plants");
        c->db().InsertTask(tmpl);
        ASSERT_TRUE(InsertRecurrentInstances(c->db(), c->ops(), Day));
    }
    syncBoth();
    expectSynced(b_);
    EXPECT_EQ(a_.list(), QStringList{QStringLiteral("Water the plants")});
    EXPECT_EQ(b_.list(), QStringList{QStringLiteral("Water the plants")});
    EXPECT_EQ(serverList(), QStringList{QStringLiteral("Water the plants")});
}

// A tick on an occurrence of another client's repeating item completes
// that occurrence only: the item moves on, a done record stays on the day
// here and never reaches the server, and a split whose write was lost
// moves the series once, not twice.
TEST_F(SyncTest, TickingARepeatingItemFromElsewhereCompletesOneOccurrence)
{
    // A daily series of five from another client, starting on Day, with one line this program has
    // no field for.
    const QString uid = QStringLiteral("peer-rec");
    putOnServer(uid, PeerTodo(uid, QStringLiteral("Water the plants"),
                              "DTSTART;VALUE=DATE:20261214\r\nRRULE:FREQ=DAILY;COUNT=5\r\nX-PHONE-COLOR:teal\r\n"));
    syncBoth();
    a_.set(uid, TaskField::Done, 1);
    const SyncResult r = a_.sync(calendar_);
    ASSERT_TRUE(r.ok) << r.Lines().join(u'\n').toStdString();
    // Ticking here completes one occurrence: the item moves one day on with COUNT one less and
    // stays open, no COMPLETED is sent, and the unknown line survives.
    EXPECT_EQ(r.occurrencesDone, 1);
    EXPECT_EQ(r.pushed, 1);
    QString raw = peer_->ok({QStringLiteral("raw"), calendar_.toString(), uid});
    for (const char* line : {"DUE;VALUE=DATE:20261215", "DTSTART;VALUE=DATE:20261215", "COUNT=4", "STATUS:NEEDS-ACTION",
                             "X-PHONE-COLOR:teal"})
        EXPECT_TRUE(raw.contains(QLatin1String(line))) << line << "\n" << raw.toStdString();
    EXPECT_FALSE(raw.contains(QStringLiteral("COMPLETED:"))) << raw.toStdString();

    // Here the moved task plus a done record left on Day at order 1.
    EXPECT_EQ(a_.list(), (QStringList{QStringLiteral("Water the plants"), QStringLiteral("Water the plants ✓")}));
    EXPECT_EQ(a_.task(uid)->date, Day.addDays(1));
    EXPECT_FALSE(a_.task(uid)->done);
    ASSERT_TRUE(a_.db().FindTask(Day, 1));
    EXPECT_TRUE(a_.db().FindTask(Day, 1)->done);

    syncBoth();
    // B and the server see only the moved series; the done record stays on A.
    EXPECT_EQ(serverList(), QStringList{QStringLiteral("Water the plants")});
    EXPECT_EQ(b_.list(), QStringList{QStringLiteral("Water the plants")});
    EXPECT_EQ(b_.task(uid)->date, Day.addDays(1));

    // The split made here, its write never sent: the next sync sends it once.
    b_.set(uid, TaskField::Done, 1);
    // B ticks and splits by itself without syncing in between, so the split is not yet on the
    // server; the next round must move the series one more day, to COUNT 3, not two.
    bool split = false;
    ASSERT_EQ(b_.store().SplitOccurrence(uid, Day.addDays(2), &split), CommandOutcome::Done);
    ASSERT_TRUE(split);
    syncBoth();
    raw = peer_->ok({QStringLiteral("raw"), calendar_.toString(), uid});
    EXPECT_TRUE(raw.contains(QStringLiteral("DUE;VALUE=DATE:20261216"))) << raw.toStdString();
    EXPECT_TRUE(raw.contains(QStringLiteral("COUNT=3"))) << raw.toStdString();
    EXPECT_EQ(a_.task(uid)->date, Day.addDays(2));
    EXPECT_EQ(serverList(), QStringList{QStringLiteral("Water the plants")});
}

TEST_F(SyncTest, TheFirstSyncOfAFolderNeedsAChoiceAndKeepsACopy)
{
    a_.add(QStringLiteral("On the server"));
    expectSynced(a_);
    struct Case {
        const char* name;
        FirstSyncChoice choice;
        QStringList here;
        QStringList server;
    };
    const QString s = QStringLiteral("On the server");
    const QString l = QStringLiteral("Only on B");
    // One case per choice, with the tasks expected on B and on the server afterwards. None fails
    // and takes no snapshot, and each of the others takes one.
    for (const Case& c : {Case{"none", FirstSyncChoice::None, {l}, {s}},
                          Case{"merge", FirstSyncChoice::Merge, {s, l}, {s, l}},
                          Case{"keep local", FirstSyncChoice::KeepLocal, {l}, {l}},
                          Case{"keep server", FirstSyncChoice::KeepServer, {s}, {s}}}) {
        SCOPED_TRACE(c.name);
        // The server starts from A's one task each time.
        CalDavClient client(CalDavAccount{calendar_, QStringLiteral("anna"), QString()});
        for (const DavItemRef& ref : client.ListItems(calendar_).value)
            client.DeleteItem(ref.href, QString());
        // Forgetting the calendar makes A's next sync a first sync again; KeepLocal puts back just
        // A's one task.
        ForgetSyncCalendar(a_.db(), SyncEngine::CalendarKey(calendar_));
        a_.answers.first = FirstSyncChoice::KeepLocal;
        expectSynced(a_);

        // A fresh folder with its own task meets the non-empty calendar for the first time.
        Computer b;
        b.add(l);
        b.answers.first = c.choice;
        const SyncResult r = b.sync(calendar_);
        EXPECT_EQ(r.ok, c.choice != FirstSyncChoice::None) << r.Lines().join(u'\n').toStdString();
        EXPECT_EQ(r.snapshots.size(), c.choice == FirstSyncChoice::None ? 0 : 1);
        EXPECT_EQ(b.list(), c.here);
        EXPECT_EQ(serverList(), c.server);
        // After a first sync that succeeded, the next one is not a first sync and changes nothing.
        if (r.ok) {
            const SyncResult again = b.sync(calendar_);
            EXPECT_TRUE(again.ok && !again.firstSync);
            EXPECT_EQ(again.pushed + again.added + again.removed, 0);
        }
    }
}

// --- the command line, killed hard in the middle of a sync ---

struct CliRun {
    // Stays -1 when the program has not finished within two minutes.
    int exitCode = -1;
    // True when the process ended in a crash, which a run with killAfter is expected to do.
    bool killed = false;
    QString out;
};

// The environment of a tivomar run: the folder, and a session bus address
// where none listens, so no run reaches (or prompts for) the keyring of the
// desktop the tests run on.
QProcessEnvironment ProgramEnvironment(const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIVOMAR_HOME"), folder);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=%1/no-bus").arg(folder));
    return env;
}

CliRun RunSync(const QString& folder, const QStringList& args, int killAfter = 0)
{
    QProcess p;
    QProcessEnvironment env = ProgramEnvironment(folder);
    // Offscreen, so the program needs no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // With killAfter set, the variable the engine names makes the program end itself after that
    // many answered requests.
    if (killAfter > 0)
        env.insert(QLatin1String(SyncEngine::KillAfterRequestsVariable), QString::number(killAfter));
    p.setProcessEnvironment(env);
    // Merged channels, so out holds standard output and error together in the order written.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(TIVOMAR_BINARY_DEFAULT), QStringList{QStringLiteral("--sync")} + args);
    CliRun r;
    if (!p.waitForFinished(120000))
        return r;
    r.killed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAll());
    return r;
}

QByteArray FileText(const QString& path)
{
    QFile f(path);
    // Empty when the file cannot be opened, so a missing file reads as containing nothing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList FolderList(const QString& folder)
{
    // Opens the folder's database directly after a run; unlike Computer::list it returns the
    // stored Task text and adds no ticks.
    TaskDatabase db(folder + QStringLiteral("/VaVeVivuvado.mdb"));
    db.OpenTaskDatabase();
    QStringList out;
    QSqlQuery q(db.connection());
    q.exec(QStringLiteral("SELECT Task FROM Tivomars WHERE Date <> '1800-01-01'"));
    while (q.next())
        out << q.value(0).toString();
    out.sort();
    // Closed, so the next run of the program finds the database free.
    db.Close();
    return out;
}

void WriteSettings(const QString& folder, const QUrl& calendar, const QString& user)
{
    QFile ini(folder + QStringLiteral("/settings.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Only Url and User are written: no password, so the program must get one from elsewhere.
    ini.write("[Sync]\r\nUrl=" + calendar.toString().toUtf8() + "\r\nUser=" + user.toUtf8() + "\r\n");
}

TEST_F(SyncTest, CommandLineRefusesAFirstSyncWithoutAChoiceAndARunningTivomar)
{
    QTemporaryDir folder;
    WriteSettings(folder.path(), calendar_, QStringLiteral("anna"));
    {
        // Holds the folder's single-instance lock as a running program would; the sync must refuse
        // and not even create the database.
        SingleInstance running(folder.path() + u'/');
        ASSERT_EQ(running.acquire(), SingleInstance::Outcome::Acquired);
        const CliRun busy = RunSync(folder.path(), {QStringLiteral("--first-sync"), QStringLiteral("merge")});
        EXPECT_EQ(busy.exitCode, 1);
        EXPECT_TRUE(busy.out.contains(QStringLiteral("running"))) << busy.out.toStdString();
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("VaVeVivuvado.mdb"))));
    }
    // With the lock released but no --first-sync, the program refuses, names the option and makes
    // no backup.
    const CliRun refused = RunSync(folder.path(), {});
    EXPECT_EQ(refused.exitCode, 1) << refused.out.toStdString();
    EXPECT_TRUE(refused.out.contains(QStringLiteral("--first-sync"))) << refused.out.toStdString();
    EXPECT_FALSE(QDir(folder.filePath(QStringLiteral("Backups"))).exists());
    // With a choice given, the first sync goes through.
    const CliRun done = RunSync(folder.path(), {QStringLiteral("--first-sync"), QStringLiteral("merge")});
    EXPECT_EQ(done.exitCode, 0) << done.out.toStdString();
    EXPECT_TRUE(done.out.contains(QStringLiteral("First sync"))) << done.out.toStdString();
}

TEST(SyncCommandLine, ThePasswordComesFromStandardInputAndARefusalIsTold)
{
    if (!RadicaleServer::Installed())
        GTEST_SKIP() << "radicale is not installed for /usr/bin/python3 (scripts/setup installs it)";
    RadicaleServer server;
    // The server accepts only this user and password.
    const QString why = server.start(QStringLiteral("bert"), QStringLiteral("s3cret pass"));
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    CalDavClient client(CalDavAccount{server.url(), QStringLiteral("bert"), QStringLiteral("s3cret pass")});
    const auto home = client.Discover();
    ASSERT_TRUE(home.ok()) << home.error.message.toStdString();
    const auto made = client.MakeCalendar(home.value.home, QStringLiteral("Tivomar"));
    ASSERT_TRUE(made.ok()) << made.error.message.toStdString();
    QTemporaryDir folder;
    WriteSettings(folder.path(), made.value, QStringLiteral("bert"));

    struct Case {
        const char* name;
        QByteArray input;
        int exitCode;
    };
    // A wrong password ends with exit 1 and the server's 401 in the output; the right one
    // succeeds.
    for (const Case& c : {Case{"wrong", "guess\n", 1}, Case{"right", "s3cret pass\n", 0}}) {
        SCOPED_TRACE(c.name);
        QProcess p;
        p.setProcessEnvironment(ProgramEnvironment(folder.path()));
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(TIVOMAR_BINARY_DEFAULT),
                {QStringLiteral("--sync"), QStringLiteral("--password-stdin"), QStringLiteral("--first-sync"),
                 QStringLiteral("merge")});
        p.write(c.input);
        // Closing the write channel ends standard input, so the program's read of the password
        // returns.
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_EQ(p.exitCode(), c.exitCode) << out.toStdString();
        if (c.exitCode) {
            EXPECT_TRUE(out.contains(QStringLiteral("401"))) << out.toStdString();
        }
    }
    const QString settings = QString::fromUtf8(FileText(folder.filePath(QStringLiteral("settings.ini"))));
    // The password given on standard input is not written into settings.ini.
    EXPECT_FALSE(settings.contains(QStringLiteral("s3cret")));
}

// The password kept in the desktop's keyring (a gnome-keyring of the test's
// own) is what "--sync" uses, unless standard input gives one; on a bus
// without a keyring the command says where a password can come from.
TEST(SyncCommandLine, ThePasswordComesFromTheKeyringUnlessStandardInputGivesOne)
{
    if (!RadicaleServer::Installed())
        GTEST_SKIP() << "radicale is not installed for /usr/bin/python3 (scripts/setup installs it)";
    KeyringBus keyringBus;
    // The test is skipped when a keyring cannot be started here, but the bus without a keyring
    // must start.
    if (const QString why = keyringBus.start(true); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    KeyringBus emptyBus;
    const QString emptyWhy = emptyBus.start(false);
    ASSERT_TRUE(emptyWhy.isEmpty()) << emptyWhy.toStdString();
    RadicaleServer server;
    const QString why = server.start(QStringLiteral("bert"), QStringLiteral("s3cret pass"));
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const CalDavAccount account{server.url(), QStringLiteral("bert"), QStringLiteral("s3cret pass")};
    CalDavClient client(account);
    const auto home = client.Discover();
    ASSERT_TRUE(home.ok()) << home.error.message.toStdString();
    const auto made = client.MakeCalendar(home.value.home, QStringLiteral("Tivomar"));
    ASSERT_TRUE(made.ok()) << made.error.message.toStdString();

    // Kept through the program's own keyring access, on the keyring's bus.
    const QByteArray oldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The session bus address is pointed at the keyring's bus only while the password is written,
    // then restored for the rest of the test.
    qputenv("DBUS_SESSION_BUS_ADDRESS", keyringBus.address());
    Keyring keyring;
    std::optional<bool> kept;
    keyring.write(CalDavAccount{made.value, account.user, account.password}, &keyring, [&](bool ok) { kept = ok; });
    QElapsedTimer waited;
    waited.start();
    // The write answers through a callback, so events are pumped for up to 20 seconds until it
    // comes.
    while (!kept && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    qputenv("DBUS_SESSION_BUS_ADDRESS", oldAddress);
    ASSERT_TRUE(kept.value_or(false)) << keyring.problem().toStdString();

    struct Case {
        const char* name;
        bool keyringOnBus;
        QByteArray input;  // empty: no --password-stdin
        int exitCode;
        const char* said;
    };
    // said is text the output must contain: the first-sync report on success, the server's 401 for
    // a wrong password on standard input, and the option name when no keyring is on the bus.
    for (const Case& c : {Case{"kept in the keyring", true, {}, 0, "First sync"},
                          Case{"standard input wins over the keyring", true, "guess\n", 1, "401"},
                          Case{"no keyring on the bus", false, {}, 1, "--password-stdin"},
                          Case{"no keyring, from standard input", false, "s3cret pass\n", 0, "Here:"}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        WriteSettings(folder.path(), made.value, QStringLiteral("bert"));
        QProcess p;
        QProcessEnvironment env = ProgramEnvironment(folder.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QString::fromUtf8(c.keyringOnBus ? keyringBus.address() : emptyBus.address()));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral("--sync"), QStringLiteral("--first-sync"), QStringLiteral("merge")};
        // An empty input means no --password-stdin, so only the keyring can supply the password.
        if (!c.input.isEmpty())
            args << QStringLiteral("--password-stdin");
        p.start(QStringLiteral(TIVOMAR_BINARY_DEFAULT), args);
        p.write(c.input);
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_EQ(p.exitCode(), c.exitCode) << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String(c.said))) << out.toStdString();
        EXPECT_FALSE(FileText(folder.filePath(QStringLiteral("settings.ini"))).contains("s3cret"));
    }
}

// https with a certificate that cannot be verified: refused with its
// fingerprint until exactly that one is pinned for the server; another
// certificate on the same server is refused again.
TEST(SyncCommandLine, AnUnverifiedCertificateIsRefusedUntilPinnedAndAChangedOneAgain)
{
    if (!RadicaleServer::Installed())
        GTEST_SKIP() << "radicale is not installed for /usr/bin/python3 (scripts/setup installs it)";
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        GTEST_SKIP() << "openssl is not installed (scripts/setup installs it)";
    QTemporaryDir dir;
    QString why;
    // Two self-made certificates with different fingerprints; a fingerprint holds colons as
    // openssl prints it.
    const std::optional<TestCertificate> first = MakeCertificate(QDir(dir.path()), QStringLiteral("first"), &why);
    ASSERT_TRUE(first) << why.toStdString();
    const std::optional<TestCertificate> second = MakeCertificate(QDir(dir.path()), QStringLiteral("second"), &why);
    ASSERT_TRUE(second) << why.toStdString();
    ASSERT_TRUE(first->fingerprint.contains(u':') && first->fingerprint != second->fingerprint) << first->fingerprint.toStdString();
    RadicaleServer server;
    server.useTls(first->certificate, first->key);
    why = server.start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();

    // With no pin, discovery is refused and the message names the certificate's fingerprint.
    const DavResult<CalendarHome> refused = CalDavClient(CalDavAccount{server.url(), {}, {}, {}}).Discover();
    ASSERT_TRUE(refused.error.certificateRefused()) << refused.error.message.toStdString();
    EXPECT_TRUE(refused.error.message.contains(first->fingerprint)) << refused.error.message.toStdString();
    // The pin as settings.ini keeps it, from openssl's own fingerprint.
    const QString pin = QStringLiteral("127.0.0.1:%1 %2").arg(server.url().port()).arg(QString(first->fingerprint).remove(u':'));
    // The pin form is host:port, a space and the fingerprint without colons, compared
    // case-insensitively with the pin the refusal offers.
    EXPECT_EQ(refused.error.certificate.pin().compare(pin, Qt::CaseInsensitive), 0) << refused.error.certificate.pin().toStdString();
    CalDavClient pinned(CalDavAccount{server.url(), QStringLiteral("anna"), {}, pin});
    const auto home = pinned.Discover();
    ASSERT_TRUE(home.ok()) << home.error.message.toStdString();
    const auto made = pinned.MakeCalendar(home.value.home, QStringLiteral("Tivomar"));
    ASSERT_TRUE(made.ok()) << made.error.message.toStdString();

    QTemporaryDir folder;
    // Writes settings.ini with the calendar and the given pin, and no User line.
    const auto settingsWith = [&](const QString& pinned) {
        QFile ini(folder.filePath(QStringLiteral("settings.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Sync]\r\nUrl=" + made.value.toString().toUtf8() + "\r\nPinnedCertificate=" + pinned.toUtf8() + "\r\n");
    };
    const QStringList merge{QStringLiteral("--first-sync"), QStringLiteral("merge")};
    settingsWith(QString());
    const CliRun unpinned = RunSync(folder.path(), merge);
    EXPECT_EQ(unpinned.exitCode, 1) << unpinned.out.toStdString();
    EXPECT_TRUE(unpinned.out.contains(first->fingerprint)) << unpinned.out.toStdString();

    settingsWith(pin);
    const CliRun accepted = RunSync(folder.path(), merge);
    EXPECT_EQ(accepted.exitCode, 0) << accepted.out.toStdString();
    EXPECT_TRUE(accepted.out.contains(QStringLiteral("First sync"))) << accepted.out.toStdString();

    // Same host and port with the second certificate: the stored pin no longer matches, so the run
    // fails and names the new fingerprint.
    server.useTls(second->certificate, second->key);
    why = server.restart();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const CliRun changed = RunSync(folder.path(), {});
    EXPECT_EQ(changed.exitCode, 1) << changed.out.toStdString();
    EXPECT_TRUE(changed.out.contains(second->fingerprint)) << changed.out.toStdString();
}

TEST_F(SyncTest, AKilledSyncLeavesNoDuplicateAndLosesNothing)
{
    struct Case {
        const char* name;
        int killAfter;  // requests answered before the kill
    };
    // A first sync of three new tasks with two on the server: the listing,
    // the fetch, then the pushes.
    for (const Case& c : {Case{"after the listing", 1}, Case{"after the fetch, before anything was stored", 2},
                          Case{"after the first push, before it was recorded", 3},
                          Case{"after the second push", 4}}) {
        SCOPED_TRACE(c.name);
        CalDavClient client(CalDavAccount{calendar_, QStringLiteral("anna"), QString()});
        // Each case starts from a server holding only the two peer items and a new folder with
        // three local tasks that have never synced.
        for (const DavItemRef& ref : client.ListItems(calendar_).value)
            client.DeleteItem(ref.href, QString());
        putOnServer(QStringLiteral("peer-5"), PeerTodo(QStringLiteral("peer-5"), QStringLiteral("Server one")));
        putOnServer(QStringLiteral("peer-6"), PeerTodo(QStringLiteral("peer-6"), QStringLiteral("Server two")));

        QTemporaryDir folder;
        WriteSettings(folder.path(), calendar_, QStringLiteral("anna"));
        {
            TaskDatabase db(folder.filePath(QStringLiteral("VaVeVivuvado.mdb")));
            db.CreateTaskDatabase();
            DayListOps ops(db);
            // Added directly through DayListOps, so the folder has never seen the calendar.
            for (const char* s : {"Local one", "Local two", "Local three"})
                ops.AddTaskRecord(QString::fromLatin1(s), Day, 3, 0, false, QString(), ops.NextOrderId(Day), false);
            db.Close();
        }
        const QStringList merge{QStringLiteral("--first-sync"), QStringLiteral("merge")};
        // The first run is killed after killAfter answered requests; the second must finish the
        // merge, and a third must find nothing left to do.
        const CliRun killed = RunSync(folder.path(), merge, c.killAfter);
        EXPECT_TRUE(killed.killed) << killed.out.toStdString();
        const CliRun again = RunSync(folder.path(), merge);
        EXPECT_EQ(again.exitCode, 0) << again.out.toStdString();
        const CliRun idle = RunSync(folder.path(), {});
        EXPECT_EQ(idle.exitCode, 0) << idle.out.toStdString();
        const QStringList all{QStringLiteral("Local one"), QStringLiteral("Local three"), QStringLiteral("Local two"),
                              QStringLiteral("Server one"), QStringLiteral("Server two")};
        // Five distinct subjects on both sides: nothing lost and nothing doubled, wherever the
        // kill came.
        EXPECT_EQ(FolderList(folder.path()), all);
        EXPECT_EQ(serverList(), all);
    }
}

}  // namespace
