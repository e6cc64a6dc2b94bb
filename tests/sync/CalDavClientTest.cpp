/*
 * Exercises CalDavClient against a local CalDAV server started for each test, and against a canned
 * HTTP server for answers a real server will not give. The fixture starts the server with or
 * without a password. A Peer helper acts as a second client that creates, completes, edits and
 * deletes items behind the client's back. Items are built with WriteVTodo and read back with
 * ReadVTodo. Each client call returns a result whose ok(), value and error (status, message,
 * preconditionFailed) are checked across discovery, ETag-conditioned writes, sync tokens, merging
 * after a lost race, errors, aborts from another thread and item naming.
 */
#include "CalDavPeer.h"
#include "CannedHttpServer.h"
#include "common/RadicaleServer.h"

#include "sync/CalDavClient.h"
#include "sync/TaskMerge.h"
#include "sync/VTodoMapping.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace tivomar;

namespace {

// A fixed stamp keeps every written item identical from run to run.
const QDateTime Stamp(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC);

// Builds the calendar text of a to-do with the given UID and subject on a fixed day. The empty
// second argument means there is no earlier item text to carry over.
QByteArray TodoIcs(const QString& uid, const QString& subject)
{
    SyncedTask t;
    t.uuid = uid;
    t.day = QDate(2026, 12, 14);
    t.subject = subject;
    return WriteVTodo(t, QByteArray(), Stamp).ics;
}

// Each test gets its own server; "anna" needs no password (python3-caldav
// sends a made-up one, since it sends no user name without one).
class RadicaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips when the server cannot run. Otherwise start returns an empty string on success and
        // the reason on failure.
        if (!RadicaleServer::Installed())
            GTEST_SKIP() << "radicale is not installed for /usr/bin/python3 (scripts/setup installs it)";
        const QString why = server_.start(user(), password());
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    }
    // Empty user and password start the server without authentication. A subclass overrides both
    // to require a login.
    virtual QString user() const { return QString(); }
    virtual QString password() const { return QString(); }

    // Builds an account on this test's server, by default for the unauthenticated user with no
    // password.
    CalDavAccount account(const QString& name = QStringLiteral("anna"), const QString& password = QString()) const
    {
        return CalDavAccount{server_.url(), name, password};
    }

    // A fresh calendar for to-dos in anna's home.
    QUrl makeCalendar(CalDavClient& client)
    {
        // Uses EXPECT rather than ASSERT because gtest's fatal assertions work only in functions
        // returning void. On failure the test carries on with the failed result's value and fails
        // at later steps.
        const auto home = client.Discover();
        EXPECT_TRUE(home.ok()) << home.error.message.toStdString();
        const auto made = client.MakeCalendar(home.value.home, QStringLiteral("Tivomar"));
        EXPECT_TRUE(made.ok()) << made.error.message.toStdString();
        return made.value;
    }

    RadicaleServer server_;
};

TEST_F(RadicaleTest, DiscoversTheHomeAndListsOnlyCalendarsForTasks)
{
    CalDavClient client(account());
    const auto home = client.Discover();
    ASSERT_TRUE(home.ok()) << home.error.message.toStdString();
    // On this server the principal and the calendar home are the same path.
    EXPECT_EQ(home.value.principal.path(), QStringLiteral("/anna/"));
    EXPECT_EQ(home.value.home.path(), QStringLiteral("/anna/"));

    // A new user has no calendars yet, so the listing must be empty rather than an error.
    const auto none = client.ListCalendars(home.value.home);
    ASSERT_TRUE(none.ok()) << none.error.message.toStdString();
    EXPECT_TRUE(none.value.isEmpty());

    // The display name holds XML special characters, which must survive the request and the
    // listing unchanged.
    const auto made = client.MakeCalendar(home.value.home, QStringLiteral("Tivomar <Tasks> & Co"));
    ASSERT_TRUE(made.ok()) << made.error.message.toStdString();
    // When the peer tool is present, it adds an events calendar in the same home. The listing must
    // still show only the calendar for tasks.
    if (PeerInstalled())
        Peer(server_.url(), QStringLiteral("anna"), QStringLiteral("any")).ok({QStringLiteral("events-calendar"), QStringLiteral("Events")});

    const auto listed = client.ListCalendars(home.value.home);
    ASSERT_TRUE(listed.ok()) << listed.error.message.toStdString();
    ASSERT_EQ(listed.value.size(), 1);
    EXPECT_EQ(listed.value[0].url, made.value);
    EXPECT_EQ(listed.value[0].displayName, QStringLiteral("Tivomar <Tasks> & Co"));

    // An address inside the home finds the same principal.
    CalDavClient fromCalendar(CalDavAccount{made.value, QStringLiteral("anna"), QString()});
    EXPECT_EQ(fromCalendar.Discover().value.home, home.value.home);
}

TEST_F(RadicaleTest, ItemsAreWrittenOnlyOverTheVersionNamed)
{
    CalDavClient client(account());
    const QUrl calendar = makeCalendar(client);
    // NewItemHref derives the item path from the calendar and the UID; the last test shows how it
    // escapes.
    const QString href = CalDavClient::NewItemHref(calendar, QStringLiteral("uid-1"));

    // An empty ETag makes PutItem create only, sending If-None-Match: * as the canned-server test
    // checks. The returned value is the new ETag.
    const auto created = client.PutItem(href, TodoIcs(QStringLiteral("uid-1"), QStringLiteral("First")), QString());
    ASSERT_TRUE(created.ok()) << created.error.message.toStdString();
    ASSERT_FALSE(created.value.isEmpty());

    // A second computer creating the same item finds it there.
    const auto twice = client.PutItem(href, TodoIcs(QStringLiteral("uid-1"), QStringLiteral("Again")), QString());
    EXPECT_FALSE(twice.ok());
    // The server refuses with a failed precondition because the item already exists.
    EXPECT_TRUE(twice.error.preconditionFailed()) << twice.error.message.toStdString();

    // Naming the current ETag allows the overwrite and yields a different ETag.
    const auto changed = client.PutItem(href, TodoIcs(QStringLiteral("uid-1"), QStringLiteral("Second")), created.value);
    ASSERT_TRUE(changed.ok()) << changed.error.message.toStdString();
    EXPECT_NE(changed.value, created.value);
    // The old ETag no longer matches, so the write is refused instead of overwriting the newer
    // change.
    const auto stale = client.PutItem(href, TodoIcs(QStringLiteral("uid-1"), QStringLiteral("Stale")), created.value);
    EXPECT_TRUE(stale.error.preconditionFailed()) << stale.error.message.toStdString();

    const auto listed = client.ListItems(calendar);
    ASSERT_TRUE(listed.ok()) << listed.error.message.toStdString();
    ASSERT_EQ(listed.value.size(), 1);
    EXPECT_EQ(listed.value[0].href, href);
    EXPECT_EQ(listed.value[0].etag, changed.value);

    // One existing href and one never made: the existing one comes back with its data and ETag,
    // and the other is reported as missing, not as an error.
    const auto fetched = client.FetchItems(calendar, {href, CalDavClient::NewItemHref(calendar, QStringLiteral("none"))});
    ASSERT_TRUE(fetched.ok()) << fetched.error.message.toStdString();
    ASSERT_EQ(fetched.value.items.size(), 1);
    EXPECT_EQ(fetched.value.items[0].etag, changed.value);
    EXPECT_EQ(ReadVTodo(fetched.value.items[0].data).task.subject, QStringLiteral("Second"));
    EXPECT_EQ(fetched.value.missing.size(), 1);

    // Deletes are conditioned the same way, so a stale ETag is refused.
    const auto staleDelete = client.DeleteItem(href, created.value);
    EXPECT_TRUE(staleDelete.error.preconditionFailed()) << staleDelete.error.message.toStdString();
    const auto removed = client.DeleteItem(href, changed.value);
    ASSERT_TRUE(removed.ok()) << removed.error.message.toStdString();
    EXPECT_TRUE(removed.value);
    // Deleting an item that is already gone succeeds with false, so a repeated delete is not an
    // error.
    const auto again = client.DeleteItem(href, changed.value);
    EXPECT_TRUE(again.ok()) << again.error.message.toStdString();
    EXPECT_FALSE(again.value);
}

TEST_F(RadicaleTest, SyncCollectionReportsWhatTheOtherClientDid)
{
    if (!PeerInstalled())
        GTEST_SKIP() << "python3-caldav is not installed for /usr/bin/python3 (scripts/setup installs it)";
    CalDavClient client(account());
    const QUrl calendar = makeCalendar(client);
    const Peer peer(server_.url(), QStringLiteral("anna"), QStringLiteral("any"));
    const QString ours = CalDavClient::NewItemHref(calendar, QStringLiteral("ours"));
    ASSERT_TRUE(client.PutItem(ours, TodoIcs(QStringLiteral("ours"), QStringLiteral("Ours")), QString()).ok());

    // An empty token asks for the whole collection and returns a token for next time.
    const auto first = client.SyncCollection(calendar, QString());
    ASSERT_TRUE(first.ok()) << first.error.message.toStdString();
    ASSERT_EQ(first.value.changed.size(), 1);
    EXPECT_EQ(first.value.changed[0].href, ours);
    EXPECT_FALSE(first.value.token.isEmpty());

    // Nothing happened since the first sync, so the token reports no changes and no removals.
    const auto idle = client.SyncCollection(calendar, first.value.token);
    ASSERT_TRUE(idle.ok()) << idle.error.message.toStdString();
    EXPECT_TRUE(idle.value.changed.isEmpty());
    EXPECT_TRUE(idle.value.removed.isEmpty());

    // The peer's item carries a property this program does not know, which must survive our later
    // edit.
    peer.putTodo(calendar, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Peer//EN\r\nBEGIN:VTODO\r\nUID:theirs\r\n"
                           "DTSTAMP:20261213T090000Z\r\nSUMMARY:Theirs\r\nX-PEER-FIELD:keep me\r\nEND:VTODO\r\n"
                           "END:VCALENDAR\r\n");
    // The peer also marks our item complete, so both items have changed before the next sync.
    peer.ok({QStringLiteral("complete"), calendar.toString(), QStringLiteral("ours")});
    const auto second = client.SyncCollection(calendar, idle.value.token);
    ASSERT_TRUE(second.ok()) << second.error.message.toStdString();
    ASSERT_EQ(second.value.changed.size(), 2);
    QStringList hrefs;
    for (const DavItemRef& ref : second.value.changed)
        hrefs << ref.href;
    const auto fetched = client.FetchItems(calendar, hrefs);
    ASSERT_TRUE(fetched.ok()) << fetched.error.message.toStdString();
    ASSERT_EQ(fetched.value.items.size(), 2);
    // theirs ends up as whichever fetched item is not ours, and ours must come back done.
    DavItem theirs;
    for (const DavItem& item : fetched.value.items) {
        const VTodoRead read = ReadVTodo(item.data);
        ASSERT_EQ(read.kind, VTodoKind::Task) << read.problem.toStdString();
        if (read.task.uuid == QLatin1String("ours"))
            EXPECT_TRUE(read.task.done);
        else
            theirs = item;
    }

    // Our edit of their item keeps their property, and they see our subject.
    SyncedTask edited = ReadVTodo(theirs.data).task;
    edited.subject = QStringLiteral("Theirs, edited here");
    // Passing the fetched text as the base lets WriteVTodo keep the peer's property, and the
    // fetched ETag conditions the write.
    const auto put = client.PutItem(theirs.href, WriteVTodo(edited, theirs.data, Stamp).ics, theirs.etag);
    ASSERT_TRUE(put.ok()) << put.error.message.toStdString();
    const QString raw = peer.ok({QStringLiteral("raw"), calendar.toString(), QStringLiteral("theirs")});
    // The comma in the subject arrives escaped with a backslash, as iCalendar text values require.
    EXPECT_TRUE(raw.contains(QStringLiteral("SUMMARY:Theirs\\, edited here"))) << raw.toStdString();
    EXPECT_TRUE(raw.contains(QStringLiteral("X-PEER-FIELD:keep me"))) << raw.toStdString();

    // After the peer deletes its item, a sync from the previous token lists that item's href under
    // removed.
    peer.ok({QStringLiteral("delete"), calendar.toString(), QStringLiteral("theirs")});
    const auto third = client.SyncCollection(calendar, second.value.token);
    ASSERT_TRUE(third.ok()) << third.error.message.toStdString();
    EXPECT_EQ(third.value.removed, QStringList{theirs.href});
}

// The push of a change that another client beat: 412, fetch, three-way
// merge against the last agreed version, push again over the new ETag.
TEST_F(RadicaleTest, APushThatLostTheRaceMergesAndKeepsBothChanges)
{
    if (!PeerInstalled())
        GTEST_SKIP() << "python3-caldav is not installed for /usr/bin/python3 (scripts/setup installs it)";
    CalDavClient client(account());
    const QUrl calendar = makeCalendar(client);
    const Peer peer(server_.url(), QStringLiteral("anna"), QStringLiteral("any"));
    const QString href = CalDavClient::NewItemHref(calendar, QStringLiteral("race"));
    // The last version both sides saw, used as the base of the three-way merge.
    const QByteArray agreed = TodoIcs(QStringLiteral("race"), QStringLiteral("Plan trip"));
    const auto created = client.PutItem(href, agreed, QString());
    ASSERT_TRUE(created.ok()) << created.error.message.toStdString();

    // The peer changes the subject on the server, which gives the item a new ETag.
    peer.ok({QStringLiteral("summary"), calendar.toString(), QStringLiteral("race"), QStringLiteral("Plan the trip")});

    SyncedTask local = ReadVTodo(agreed).task;
    // Locally only the priority changes, stamped a minute after the agreed version.
    local.priority = 5;
    local.lastModified = Stamp.addSecs(60);
    // Pushed over the old ETag, so the server refuses it with a failed precondition.
    const auto lost = client.PutItem(href, WriteVTodo(local, agreed, Stamp).ics, created.value);
    ASSERT_TRUE(lost.error.preconditionFailed()) << lost.error.message.toStdString();

    const auto fetched = client.FetchItems(calendar, {href});
    ASSERT_TRUE(fetched.ok() && fetched.value.items.size() == 1) << fetched.error.message.toStdString();
    const DavItem server = fetched.value.items[0];
    // The two sides changed different fields, so kept must be empty and the server's side must
    // count as changed.
    const MergeOutcome merged = MergeTasks(ReadVTodo(agreed).task, local, ReadVTodo(server.data).task);
    EXPECT_TRUE(merged.kept.isEmpty());
    ASSERT_TRUE(merged.remoteChanged);
    // The merged task is written over the server's text and pushed under the server's ETag.
    const auto pushed = client.PutItem(href, WriteVTodo(merged.merged, server.data, Stamp).ics, server.etag);
    ASSERT_TRUE(pushed.ok()) << pushed.error.message.toStdString();

    // The raw item, read through the peer, shows the peer's subject and the local priority
    // together.
    const VTodoRead now = ReadVTodo(peer.ok({QStringLiteral("raw"), calendar.toString(), QStringLiteral("race")}).toUtf8());
    ASSERT_EQ(now.kind, VTodoKind::Task) << now.problem.toStdString();
    EXPECT_EQ(now.task.subject, QStringLiteral("Plan the trip"));
    EXPECT_EQ(now.task.priority, 5);
}

TEST_F(RadicaleTest, AForgottenTokenAsksForTheListing)
{
    CalDavClient client(account());
    const QUrl calendar = makeCalendar(client);
    // A token the server does not know is not an error: the result is ok, with tokenRefused set
    // and no changes.
    const auto refused = client.SyncCollection(calendar, QStringLiteral("http://radicale.org/ns/sync/forgotten"));
    ASSERT_TRUE(refused.ok()) << refused.error.message.toStdString();
    EXPECT_TRUE(refused.value.tokenRefused);
    EXPECT_TRUE(refused.value.changed.isEmpty());
}

TEST_F(RadicaleTest, AMissingCalendarIsAnErrorNotAnEmptyList)
{
    CalDavClient client(account());
    const QUrl calendar = makeCalendar(client);
    // A sibling path of the real calendar that was never made.
    const QUrl missing = calendar.resolved(QUrl(QStringLiteral("../gone/")));
    const auto listed = client.ListItems(missing);
    EXPECT_FALSE(listed.ok());
    // ListItems reports the 404 instead of returning an empty list.
    EXPECT_EQ(listed.error.status, 404) << listed.error.message.toStdString();
    const auto synced = client.SyncCollection(missing, QString());
    EXPECT_FALSE(synced.ok());
    EXPECT_FALSE(synced.error.message.isEmpty());
    // And the empty calendar next to it lists as empty, without error.
    const auto empty = client.ListItems(calendar);
    EXPECT_TRUE(empty.ok()) << empty.error.message.toStdString();
    EXPECT_TRUE(empty.value.isEmpty());
}

TEST_F(RadicaleTest, WorksOnAWorkerThread)
{
    // Both values are written by the worker and read only after wait returns. calendars starts at
    // -1, so an early return can never pass as a count.
    QString error;
    int calendars = -1;
    const CalDavAccount acc = account();
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // The client is built and used only on the worker thread.
        CalDavClient client(acc);
        const auto home = client.Discover();
        if (!home.ok()) {
            error = home.error.message;
            return;
        }
        // The result of MakeCalendar is not checked here; the listing of exactly one calendar
        // checks it instead.
        client.MakeCalendar(home.value.home, QStringLiteral("Tivomar"));
        const auto listed = client.ListCalendars(home.value.home);
        error = listed.error.message;
        calendars = int(listed.value.size());
    }));
    worker->start();
    // Waits at most a minute, so a hang fails the test instead of blocking the suite.
    ASSERT_TRUE(worker->wait(60000));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(calendars, 1);
}

class RadicaleWithPassword : public RadicaleTest {
protected:
    // The server for these tests starts requiring this user and password.
    QString user() const override { return QStringLiteral("anna"); }
    // The password holds a colon and a space. Basic authentication joins user and password with a
    // colon, so only the first colon may split them.
    QString password() const override { return QStringLiteral("s3cret:with colon"); }
};

TEST_F(RadicaleWithPassword, OnlyTheRightPasswordGetsIn)
{
    struct Case {
        const char* name;
        QString user;
        QString password;
        bool in;
    };
    const Case cases[] = {
        {"right", QStringLiteral("anna"), password(), true},
        {"wrong", QStringLiteral("anna"), QStringLiteral("guess"), false},
        {"none", QString(), QString(), false},
    };
    for (const Case& c : cases) {
        CalDavClient client(account(c.user, c.password));
        const auto home = client.Discover();
        EXPECT_EQ(home.ok(), c.in) << c.name << ": " << home.error.message.toStdString();
        // A 401 and a message mentioning the password are checked only when a user name was sent.
        // The case without one is only required to fail.
        if (!c.in && !c.user.isEmpty()) {
            EXPECT_EQ(home.error.status, 401) << c.name;
            EXPECT_TRUE(home.error.message.contains(QStringLiteral("password"))) << home.error.message.toStdString();
        }
    }
    // A right login then creates a calendar and an item, and a wrong password is refused on the
    // item listing too, not only on discovery.
    CalDavClient client(account(QStringLiteral("anna"), password()));
    const QUrl calendar = makeCalendar(client);
    const QString href = CalDavClient::NewItemHref(calendar, QStringLiteral("with-password"));
    EXPECT_TRUE(client.PutItem(href, TodoIcs(QStringLiteral("with-password"), QStringLiteral("x")), QString()).ok());
    CalDavClient wrong(account(QStringLiteral("anna"), QStringLiteral("guess")));
    const auto listed = wrong.ListItems(calendar);
    EXPECT_EQ(listed.error.status, 401);
}

// What no real server here does on request.

TEST(CalDavClientAnswers, OddStatusesAndBrokenBodies)
{
    // Each queue call sets the status and body of the answer to the next request, and the server
    // keeps every request it receives.
    CannedHttpServer server;
    CalDavClient client(CalDavAccount{server.url(), QStringLiteral("anna"), QString()});
    const QUrl calendar = server.url().resolved(QUrl(QStringLiteral("/anna/tasks/")));

    // With a token sent, a teapot status, a 409 and a 400 naming valid-sync-token are each read as
    // a refused token.
    server.queue(418, "I'm a teapot");
    EXPECT_TRUE(client.SyncCollection(calendar, QStringLiteral("old")).value.tokenRefused);
    server.queue(409, QByteArray());
    EXPECT_TRUE(client.SyncCollection(calendar, QStringLiteral("old")).value.tokenRefused);
    server.queue(400, "<error xmlns=\"DAV:\"><valid-sync-token/></error>");
    EXPECT_TRUE(client.SyncCollection(calendar, QStringLiteral("old")).value.tokenRefused);
    // Without a token there is nothing to refuse: an error.
    server.queue(403, "<error xmlns=\"DAV:\"><need-privileges/></error>");
    const auto forbidden = client.SyncCollection(calendar, QString());
    EXPECT_FALSE(forbidden.ok());
    EXPECT_EQ(forbidden.error.status, 403);

    // A multistatus cut off mid-response is an error saying the answer is damaged, and it yields
    // no partial list.
    server.queue(207, "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/anna/tasks/a.ics</d:href>");
    const auto broken = client.ListItems(calendar);
    EXPECT_FALSE(broken.ok());
    EXPECT_TRUE(broken.value.isEmpty());
    EXPECT_TRUE(broken.error.message.contains(QStringLiteral("damaged"))) << broken.error.message.toStdString();

    // An answer without a response for the collection itself is an error.
    server.queue(207, "<d:multistatus xmlns:d=\"DAV:\"></d:multistatus>");
    EXPECT_FALSE(client.ListItems(calendar).ok()) << "an answer without the collection lists nothing";

    // A 200 carrying an HTML page is not a DAV answer, so the listing fails.
    server.queue(200, "<html>Welcome</html>");
    EXPECT_FALSE(client.ListItems(calendar).ok());

    // The error message for a 500 keeps the page's text with its markup removed.
    server.queue(500, "<html><body><h1>Internal Server Error</h1><p>disk full</p></body></html>");
    const auto failed = client.PutItem(QStringLiteral("/anna/tasks/a.ics"), "x", QString());
    EXPECT_EQ(failed.error.status, 500);
    EXPECT_TRUE(failed.error.message.contains(QStringLiteral("disk full"))) << failed.error.message.toStdString();
    EXPECT_FALSE(failed.error.message.contains(u'<'));

    // The request carried the conditions and the user's name, and the
    // sync REPORT its token, escaped.
    ASSERT_EQ(server.requests().size(), 8);
    const auto& put = server.requests().last();
    EXPECT_EQ(put.method, "PUT");
    // The put named no ETag, so it asks for creation only.
    EXPECT_TRUE(put.head.contains("If-None-Match: *"));
    // Basic authentication is sent even with an empty password, as the base64 of the user name
    // followed by a colon.
    EXPECT_TRUE(put.head.contains("Authorization: Basic " + QByteArray("anna:").toBase64()));
    server.queue(409, QByteArray());
    // The token's < and & must be escaped in the report body, which would otherwise not be
    // well-formed XML.
    client.SyncCollection(calendar, QStringLiteral("a<b&c"));
    EXPECT_TRUE(server.requests().last().body.contains("<d:sync-token>a&lt;b&amp;c</d:sync-token>"));
}

TEST(CalDavClientAnswers, AbortStopsAHangingRequestFromAnotherThread)
{
    CannedHttpServer server;
    // holdAnswers leaves requests unanswered, so the first listing hangs until it is aborted.
    server.holdAnswers();
    const QUrl calendar = server.url().resolved(QUrl(QStringLiteral("/anna/tasks/")));
    // The worker publishes its client here; the atomic lets the main thread read the pointer
    // safely across threads.
    std::atomic<CalDavClient*> running{nullptr};
    DavError first, later;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        CalDavClient client(CalDavAccount{server.url(), QStringLiteral("anna"), QString()});
        // Set before the first request is sent, so once the server holds a request the pointer is
        // already set.
        running = &client;
        first = client.ListItems(calendar).error;
        later = client.ListItems(calendar).error;
    }));
    worker->start();
    // The server runs on this thread: serve it until the request is in.
    QElapsedTimer waited;
    waited.start();
    // Waits at most 20 seconds, pumping events in short slices.
    while (server.requests().isEmpty() && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(server.requests().size(), 1);
    ASSERT_NE(running.load(), nullptr);
    // Abort is called from the main thread on the client owned by the worker.
    running.load()->Abort();
    ASSERT_TRUE(worker->wait(20000));
    // Status 0 means no HTTP answer. Both the hanging call and the next one report being stopped.
    EXPECT_EQ(first.status, 0);
    EXPECT_TRUE(first.message.contains(QStringLiteral("stopped"))) << first.message.toStdString();
    EXPECT_TRUE(later.message.contains(QStringLiteral("stopped"))) << later.message.toStdString();
    EXPECT_EQ(server.requests().size(), 1) << "nothing is sent after the abort";
}

TEST(CalDavClientAnswers, NoServerGivesAClearError)
{
    quint16 port;
    {
        // Listening on port 0 gets a free port from the system. The probe closes at the end of the
        // block, leaving that port with no listener.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    CalDavClient client(CalDavAccount{QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), QStringLiteral("a"), QString()});
    const auto home = client.Discover();
    EXPECT_FALSE(home.ok());
    // With no answer at all, the error has status 0 and a message saying there was no answer.
    EXPECT_EQ(home.error.status, 0);
    EXPECT_TRUE(home.error.message.contains(QStringLiteral("no answer"))) << home.error.message.toStdString();
}

TEST(CalDavClientAnswers, ItemNamesStayInsideTheCalendar)
{
    // The calendar URL has no trailing slash. NewItemHref adds one and returns only the path,
    // without scheme and host.
    const QUrl calendar(QStringLiteral("https://dav.example.org/cal/anna/tasks"));
    EXPECT_EQ(CalDavClient::NewItemHref(calendar, QStringLiteral("6a1f-x_y")), QStringLiteral("/cal/anna/tasks/6a1f-x_y.ics"));
    // Slash, space, question mark and hash in the UID are percent-encoded. The name therefore
    // stays one path segment ending in .ics, and ../.. cannot climb out of the calendar.
    EXPECT_EQ(CalDavClient::NewItemHref(calendar, QStringLiteral("../../etc/p w?#")),
              QStringLiteral("/cal/anna/tasks/..%2F..%2Fetc%2Fp%20w%3F%23.ics"));
}

}  // namespace
