// Reminders as desktop notifications, against python3-dbusmock's
// notification server on a private session bus.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "base/SettingsFile.h"
#include "common/AppFixture.h"
#include "common/PrivateSessionBus.h"
#include "common/WhileModal.h"
#include "mainwindow/frmMain.h"
#include "reminders/frmReminder.h"
#include "store/UndoHistory.h"

using namespace tivomar;

namespace {

const char* const kPython = PrivateSessionBus::Python;

// Each test runs the app against a private session bus shared by the whole suite. The mock
// notification server is started per test and logs every call it receives to a file in log_, and
// the tests search that file as text.
class ReminderNotification : public AppFixture {
protected:
    // Runs once per suite. skip_ collects the reason the suite cannot run, either from the bus
    // start or from a missing dbusmock module, so SetUp can skip every test with that message.
    static void SetUpTestSuite()
    {
        bus_ = new PrivateSessionBus;
        skip_ = bus_->start();
        if (skip_.isEmpty() && !PrivateSessionBus::pythonHas("dbusmock"))
            skip_ = QStringLiteral("python3-dbusmock is not installed");
        address_ = bus_->address();
    }

    static void TearDownTestSuite()
    {
        delete bus_;
        bus_ = nullptr;
    }

    void SetUp() override
    {
        // The skip comes before AppFixture::SetUp, so no app is built when there is no bus.
        if (!skip_.isEmpty())
            GTEST_SKIP() << skip_.toStdString();
        AppFixture::SetUp();
        app->settings().WriteSetting(QStringLiteral("Reminder"), QStringLiteral("PlaySound"), QStringLiteral("0"));
        // Style 1 gives a notification alone when the server offers actions, and the window
        // otherwise, as the cases of TheWindowComesWhereNoNotificationCan show.
        app->settings().WriteSetting(QStringLiteral("Reminder"), QStringLiteral("Style"), QStringLiteral("1"));
    }

    void TearDown() override
    {
        AppFixture::TearDown();
        if (server_) {
            server_->kill();
            server_->waitForFinished(3000);
            server_.reset();
        }
        // Drops the named probe connection, so the next test's connectToBus under the same name
        // opens a fresh one on the current bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("test-probe"));
    }

    // Qt hands back the existing connection named test-probe on every call after the first.
    QDBusConnection probe() { return QDBusConnection::connectToBus(QString::fromLatin1(address_), QStringLiteral("test-probe")); }

    // The mock server, offering actions or not.
    void startServer(bool actions)
    {
        // -l logs every call to the calls file. With actions, -p sets the template's capabilities
        // so the server reports body and actions support.
        server_ = std::make_unique<QProcess>();
        QStringList args{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                         QStringLiteral("notification_daemon"), QStringLiteral("-l"), log_.filePath(QStringLiteral("calls"))};
        if (actions)
            args << QStringLiteral("-p") << QStringLiteral("{\"capabilities\": \"body actions\"}");
        server_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_->start(QLatin1String(kPython), args);
        // The process registers its name asynchronously, so this polls the bus for up to 10 s
        // before the test goes on.
        ASSERT_TRUE(waitUntil([&] {
            return probe().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
        }, 10000)) << "the mock server did not come up";
    }

    QString calls()
    {
        QFile f(log_.filePath(QStringLiteral("calls")));
        // Returns an empty string until the log exists, so waitUntil conditions keep polling
        // instead of failing.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // What the server sends when the user clicks or closes notification id.
    void emitSignal(const QString& name, const QString& signature, const QVariantList& args)
    {
        // Asks dbusmock's Mock interface to emit a signal from the Notifications object, the way a
        // real server reports a click or a close.
        QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                        QStringLiteral("/org/freedesktop/Notifications"),
                                                        QStringLiteral("org.freedesktop.DBus.Mock"),
                                                        QStringLiteral("EmitSignal"));
        // The signal's arguments travel packed in one QVariantList, and `signature` gives their
        // D-Bus types, such as "us" for a uint and a string.
        m.setArguments({QStringLiteral("org.freedesktop.Notifications"), name, signature, QVariant(args)});
        const QDBusMessage reply = probe().call(m);
        // A D-Bus error reply stops the calling test with its message.
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }
    void invoke(uint id, const char* action)
    {
        emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {id, QString::fromLatin1(action)});
    }

    // A task of day due at hhmmss; returns its key.
    qint64 remindAt(const QDate& day, const QString& subject, const QString& hhmmss)
    {
        // Adds the task with its reminder on at hhmmss. Its order id was NextOrderId before the
        // add, so it is found again as the new NextOrderId minus one.
        ops().AddTaskRecord(subject, day, 3, 1, true, hhmmss, ops().NextOrderId(day), false);
        return db().FindTask(day, ops().NextOrderId(day) - 1)->key;
    }

    // One scan; the names of the windows it opened (each closed as by its close box).
    QStringList scan()
    {
        QStringList windows;
        // EverySecond runs while WhileModal hands each modal widget that opens to the handler,
        // which records its objectName.
        WhileModal([&] { app->EverySecond(); },
                   [&](QWidget* w) {
                       windows << w->objectName();
                       if (auto* d = qobject_cast<QDialog*>(w))
                           d->reject();
                   });
        return windows;
    }

    // A missing task reads as a default TaskRecord, so waitUntil conditions stay false instead of
    // dereferencing nothing.
    TaskRecord task(qint64 key) { return db().TaskByKey(key).value_or(TaskRecord{}); }

    std::unique_ptr<QProcess> server_;
    QTemporaryDir log_;
    static inline PrivateSessionBus* bus_ = nullptr;
    static inline QByteArray address_;
    static inline QString skip_;
};

}  // namespace

// The mock numbers notifications from 1 in the order of the Notify calls, so ids 1 to 4 map to
// done, snoozed, opened and dismissed. Each action must change its own task and leave one named
// undo step.
TEST_F(ReminderNotification, EachActionActsOnItsTaskAsOneUndoStep)
{
    startServer(true);
    const qint64 done = remindAt(Today(), QStringLiteral("Tom & Jerry"), QStringLiteral("095900"));
    EXPECT_EQ(scan(), QStringList()) << "a window opened beside the notification";
    ASSERT_TRUE(waitUntil([&] { return calls().contains(QLatin1String("Notify")); }));
    const QString notify = calls();
    // The logged Notify must carry the summary, the subject as typed, the short time 9:59, the
    // three action key and label pairs, and an urgency hint.
    for (const char* part : {"\"Reminder\"", "Tom & Jerry", "9:59", "\"done\"", "\"Done\"", "\"snooze\"",
                             "\"Snooze 15 min\"", "\"open\"", "\"Open\"", "urgency"})
        EXPECT_TRUE(notify.contains(QLatin1String(part))) << part << "\n" << notify.toStdString();
    EXPECT_FALSE(task(done).reminderUsed) << "the reminder fires once";

    invoke(1, "done");
    ASSERT_TRUE(waitUntil([&] { return task(done).done; }));
    // Done also clears the reminder time, not only the flag.
    EXPECT_EQ(task(done).reminderTime, EmptyFieldText());
    EXPECT_EQ(app->services().undo.undoName(), QStringLiteral("Reminder Done"));
    app->services().undo.Undo();
    EXPECT_FALSE(task(done).done);
    // The close that follows an action is no dismissal.
    emitSignal(QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {1u, 2u});

    const qint64 snoozed = remindAt(Today(), QStringLiteral("snooze me"), QStringLiteral("095900"));
    scan();
    invoke(2, "snooze");
    ASSERT_TRUE(waitUntil([&] { return task(snoozed).reminderUsed; }));
    // Snooze counts 15 minutes from the fixture clock's time, not from the 09:59 due time.
    EXPECT_EQ(task(snoozed).reminderTime, QStringLiteral("101500"));
    EXPECT_EQ(app->services().undo.undoName(), QStringLiteral("Snooze Reminder"));
    app->services().undo.Undo();
    EXPECT_FALSE(task(snoozed).reminderUsed);

    const qint64 opened = remindAt(Today(), QStringLiteral("open me"), QStringLiteral("095900"));
    scan();
    // The window is hidden and shows a day five days ahead, so Open must show it and select the
    // task by its key.
    win().hide();
    win().SetShownDate(Today().addDays(5));
    win().RefreshDayList();
    invoke(3, "open");
    ASSERT_TRUE(waitUntil([&] { return win().isVisible(); }));
    EXPECT_EQ(win().SelectedKeys(), QList<qint64>{opened});

    // Closed without an action: off for good, as "Don't remind me again".
    const qint64 dismissed = remindAt(Today(), QStringLiteral("dismiss me"), QStringLiteral("095900"));
    scan();
    // The snoozed task's time is kept aside to prove that closing notification 4 changes only its
    // own task.
    const QString otherTime = task(snoozed).reminderTime;
    // Notification 4 is closed with the reason value 2 and no action.
    emitSignal(QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {4u, 2u});
    ASSERT_TRUE(waitUntil([&] { return task(dismissed).reminderTime == EmptyFieldText(); }));
    EXPECT_FALSE(task(dismissed).reminderUsed);
    EXPECT_EQ(task(snoozed).reminderTime, otherTime) << "another task was touched";
}

TEST_F(ReminderNotification, TheWindowComesWhereNoNotificationCan)
{
    struct Case {
        const char* what;
        int server;  // 0 none, 1 without actions, 2 with actions
        const char* style;
        bool window;
        bool notified;
    };
    // Each row sets the server (none, without actions or with actions) and Style, then says
    // whether the reminder window and a Notify call are expected. Only Style 2 with an actions
    // server gives both.
    const Case cases[] = {
        {"no server", 0, "1", true, false},
        {"server without actions", 1, "1", true, false},
        {"both", 2, "2", true, true},
        {"window chosen", 2, "0", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (server_) {
            server_->kill();
            server_->waitForFinished(3000);
            server_.reset();
            // The old log is deleted, and the loop waits for the name to leave the bus, so the
            // next case sees only its own calls and startServer does not find the old server's
            // name.
            QFile::remove(log_.filePath(QStringLiteral("calls")));
            waitUntil([&] {
                return !probe().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
            });
        }
        if (c.server)
            startServer(c.server == 2);
        app->settings().WriteSetting(QStringLiteral("Reminder"), QStringLiteral("Style"), QLatin1String(c.style));
        const qint64 key = remindAt(Today(), QLatin1String(c.what), QStringLiteral("095900"));
        EXPECT_EQ(scan(), c.window ? QStringList{QStringLiteral("frmReminder")} : QStringList());
        EXPECT_EQ(calls().contains(QLatin1String(" Notify ")), c.notified) << calls().toStdString();
        // Neither path may mark the reminder used once the scan returns.
        EXPECT_FALSE(task(key).reminderUsed);
        if (c.notified) {
            // Answered in the window: the notification goes too.
            EXPECT_TRUE(waitUntil([&] { return calls().contains(QLatin1String("CloseNotification")); }));
        }
    }
}

// Both reminders are due at 23:50:00 with the clock at 23:50:10, so the snooze of "late" ends at
// 00:05:10 on the next day and the window's midnight question is asked.
TEST_F(ReminderNotification, ActionsFindTheirTaskAcrossMidnight)
{
    startServer(true);
    app->settings().WriteSetting(QStringLiteral("General"), QStringLiteral("AutoGetTasks"), QStringLiteral("1"));
    const QDate tomorrow = Today().addDays(1);
    addTasks(tomorrow, {QStringLiteral("already tomorrow")});
    clock.set(QDateTime(Today(), QTime(23, 50, 10)));
    const qint64 late = remindAt(Today(), QStringLiteral("late"), QStringLiteral("235000"));
    const qint64 carried = remindAt(Today(), QStringLiteral("carried"), QStringLiteral("235000"));
    scan();
    scan();
    // Both notifications must be up before any action, so that id 1 belongs to "late" and id 2 to
    // "carried".
    ASSERT_TRUE(waitUntil([&] { return calls().count(QLatin1String(" Notify ")) == 2; })) << calls().toStdString();

    // Snoozed past midnight: the window's question, Yes moves it to tomorrow.
    messages().setNextAnswer(MsgAnswer::Yes);
    invoke(1, "snooze");
    ASSERT_TRUE(waitUntil([&] { return task(late).date == tomorrow; }));
    EXPECT_TRUE(task(late).reminderUsed);
    // 23:50:10 plus 15 minutes is 00:05:10.
    EXPECT_EQ(task(late).reminderTime, QStringLiteral("000510"));
    EXPECT_TRUE(messages().shown().last().text.contains(QLatin1String("passed the midnight")));

    // The day changes with the notification still up: the undone task moves
    // on to tomorrow under a new number, and "Done" still finds it.
    clock.set(QDateTime(tomorrow, QTime(0, 0, 30)));
    app->CheckDateTick();
    ASSERT_EQ(task(carried).date, tomorrow);
    invoke(2, "done");
    ASSERT_TRUE(waitUntil([&] { return task(carried).done; }));
    // Tomorrow lists its own task first, then "late" from the snooze move, then "carried" from the
    // carry-over. Only "carried" is done, so the action found the task by key and not by its old
    // number.
    EXPECT_EQ(daySubjects(tomorrow), (QStringList{QStringLiteral("already tomorrow"), QStringLiteral("late"),
                                                 QStringLiteral("carried")}));
    for (const TaskRecord& t : db().DayTasks(tomorrow))
        EXPECT_EQ(t.done, t.key == carried) << t.task.toStdString();
}

TEST_F(ReminderNotification, QuittingTakesBackTheNotificationsStillShown)
{
    startServer(true);
    remindAt(Today(), QStringLiteral("still up"), QStringLiteral("095900"));
    scan();
    ASSERT_TRUE(waitUntil([&] { return calls().contains(QLatin1String(" Notify ")); }));
    // The exit comes with a notification still shown, and the orderly shutdown must withdraw it
    // from the server.
    app->RequestExit();
    expectOrderlyShutdown(1);
    EXPECT_TRUE(waitUntil([&] { return calls().contains(QLatin1String("CloseNotification")); })) << calls().toStdString();
}
