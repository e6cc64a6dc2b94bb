// The sync in the running program: the Sync dialog against a real Radicale,
// the runner's changes in the shown list, "--sync" handed to a running
// Tivomar, and a quit while the dialog and its question are open.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include "common/AppFixture.h"
#include "common/FileBytes.h"
#include "common/KeyringBus.h"
#include "common/WhileModal.h"
#include "desktop/frmPopUpMenu.h"
#include "desktop/frmSync.h"
#include "sync/CalDavPeer.h"
#include "sync/Keyring.h"
#include "common/RadicaleServer.h"
#include "sync/TestCertificate.h"
#include "sync/SyncRunner.h"
#include "sync/VTodoMapping.h"

using namespace tivomar;

namespace {

// A minimal calendar object as another client would upload it: one to-do with a date-only DUE on
// day and fixed stamps.
QByteArray TodoOn(const QDate& day, const QString& uid, const QString& subject)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//peer//EN\r\nBEGIN:VTODO\r\nUID:" + uid.toUtf8()
        + "\r\nDTSTAMP:20260310T100000Z\r\nLAST-MODIFIED:20260310T100000Z\r\nDUE;VALUE=DATE:"
        + day.toString(QStringLiteral("yyyyMMdd")).toUtf8() + "\r\nSUMMARY:" + subject.toUtf8()
        + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

// Clicks the button of a message box by its name.
void Click(QWidget* box, const char* name)
{
    // Buttons are found by object name; if none matches, a failure is recorded and nothing is
    // clicked.
    auto* button = box->findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

// Answers the message box named box with button whenever it comes up; for
// boxes that open while a WhileModal drive is still running (its own
// timer does not fire again until the drive returns).
std::unique_ptr<QTimer> AnswerWhenAsked(const char* box, const char* button)
{
    // Polls every 10 ms. The caller must keep the returned pointer alive for as long as answers
    // are wanted, since destroying it deletes the timer and ends the polling.
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QObject::connect(timer.get(), &QTimer::timeout, [box, button] {
        // Only the active modal widget is looked at, so a box covered by another modal is answered
        // only once that one closes.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == QLatin1String(box))
            Click(modal, button);
    });
    timer->start();
    return timer;
}

}  // namespace

class SyncUiTest : public AppFixture {
protected:
    void SetUp() override
    {
        // Needs both the CalDAV server and the helper that acts as another client; without them
        // the test is skipped rather than failed.
        if (!RadicaleServer::Installed() || !PeerInstalled())
            GTEST_SKIP() << "radicale or python3-caldav is not installed for /usr/bin/python3 (scripts/setup)";
        // The server starts before the fixture's own set-up; start returns an empty string on
        // success and otherwise the reason.
        const QString why = server.start();
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        // No keyring unless a test brings its own: nothing reaches the
        // keyring of the desktop the tests run on.
        oldBus_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // Points the session bus at a path inside the test's home folder instead of the desktop's
        // bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.file(QStringLiteral("no-bus")).toUtf8());
        AppFixture::SetUp();
    }

    void TearDown() override
    {
        // The old bus address comes back only after the fixture has torn down.
        AppFixture::TearDown();
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus_);
    }

    // A calendar made on the server, as another client would.
    QUrl makeCalendar()
    {
        // Acts as another client: discovers the user's calendar home and makes a calendar there,
        // so the program finds a calendar it did not create.
        CalDavClient client(CalDavAccount{server.url(), QStringLiteral("anna"), QString()});
        const auto home = client.Discover();
        EXPECT_TRUE(home.ok()) << home.error.message.toStdString();
        const auto made = client.MakeCalendar(home.value.home, QStringLiteral("Elsewhere"));
        EXPECT_TRUE(made.ok()) << made.error.message.toStdString();
        return made.value;
    }

    // Reads every item's subject back from the server, sorted so comparisons do not depend on the
    // server's listing order.
    QStringList serverSubjects(const QUrl& calendar)
    {
        CalDavClient client(CalDavAccount{calendar, QStringLiteral("anna"), QString()});
        const auto listed = client.ListItems(calendar);
        EXPECT_TRUE(listed.ok());
        QStringList hrefs;
        for (const DavItemRef& ref : listed.value)
            hrefs << ref.href;
        QStringList out;
        for (const DavItem& item : client.FetchItems(calendar, hrefs).value.items)
            out << ReadVTodo(item.data).task.subject;
        out.sort();
        return out;
    }

    RadicaleServer server;
    QByteArray oldBus_;
};

TEST_F(SyncUiTest, TheDialogFindsAndCreatesACalendarAndSyncsAfterTheFirstQuestion)
{
    // This local task is what the first sync must send to the newly created calendar.
    addTasks(Today(), {QStringLiteral("Written here")});
    const QUrl elsewhere = makeCalendar();
    bool checked = false;
    // The first-sync question opens while the dialog's sync runs inside the WhileModal drive, so a
    // polling timer answers it with the merge-both button.
    const auto answering = AnswerWhenAsked("msgFirstSync", "cmdMergeBoth");
    WhileModal([&] { trigger("mnuSync"); }, [&](QWidget* modal) {
        auto* dialog = qobject_cast<frmSync*>(modal);
        ASSERT_NE(dialog, nullptr);
        // 15 is what the interval box shows before anything is set.
        EXPECT_EQ(dialog->spnInterval->value(), 15);

        // Plain http to another computer is used only after a warning.
        dialog->txtServer->setText(QStringLiteral("http://192.0.2.7/"));
        messages().setNextAnswer(MsgAnswer::No);
        dialog->cmdFindCalendars->click();
        ASSERT_FALSE(messages().shown().isEmpty());
        EXPECT_TRUE(messages().shown().last().text.contains(QStringLiteral("plain http")));
        EXPECT_EQ(dialog->lstCalendars->count(), 0);

        messages().clearShown();
        dialog->txtServer->setText(server.url().toString());
        dialog->txtUser->setText(QStringLiteral("anna"));
        dialog->txtPassword->setText(QStringLiteral("secret"));
        // A loopback server needs no warning; the search runs in the background, so the list is
        // polled for up to 20 s.
        dialog->cmdFindCalendars->click();
        ASSERT_TRUE(waitUntil([&] { return dialog->lstCalendars->count() == 1; }, 20000))
            << dialog->lblStatus->text().toStdString();
        EXPECT_TRUE(messages().shown().isEmpty()) << "no warning for a loopback address";
        // The calendar made by makeCalendar is the only one found, so it is the one chosen.
        EXPECT_EQ(dialog->chosenCalendar(), elsewhere);

        // Creating a calendar adds a second, selected one whose name contains the program's name.
        dialog->cmdCreateCalendar->click();
        ASSERT_TRUE(waitUntil([&] { return dialog->lstCalendars->count() == 2; }, 20000))
            << dialog->lblStatus->text().toStdString();
        const QUrl made = dialog->chosenCalendar();
        EXPECT_NE(made, elsewhere);
        EXPECT_TRUE(dialog->lstCalendars->currentItem()->text().contains(QStringLiteral("Tivomar")));

        // 30 minutes is set before syncing, so the saved settings and the runner can be checked
        // for it after OK.
        dialog->spnInterval->setValue(30);
        dialog->cmdSyncNow->click();
        // "Here:" in the last result marks a finished sync; up to 30 s is allowed.
        ASSERT_TRUE(waitUntil([&] { return dialog->lblLastResult->text().contains(QStringLiteral("Here:")); }, 30000))
            << dialog->lblStatus->text().toStdString();
        EXPECT_TRUE(dialog->lblLastResult->text().contains(QStringLiteral("First sync"))) << dialog->lblLastResult->text().toStdString();
        // The only task is the local one, so it is all the created calendar holds.
        EXPECT_EQ(serverSubjects(made), QStringList{QStringLiteral("Written here")});
        // Without a keyring the window says the password stays in memory.
        EXPECT_TRUE(waitUntil([&] { return dialog->lblPasswordKept->text().contains(QStringLiteral("No keyring")); }))
            << dialog->lblPasswordKept->text().toStdString();
        EXPECT_TRUE(app->popUpMenu()->trayToolTip().contains(QStringLiteral("Sync at"))) << app->popUpMenu()->trayToolTip().toStdString();
        // Set last, so an ASSERT that fails inside the callback, which returns early, leaves
        // checked false.
        checked = true;
        dialog->cmdOK->click();
    });
    ASSERT_TRUE(checked);
    SettingsFile ini(home.file(QStringLiteral("settings.ini")));
    EXPECT_FALSE(ini.ReadSetting(QStringLiteral("Sync"), QStringLiteral("Url")).isEmpty());
    EXPECT_EQ(ini.ReadSetting(QStringLiteral("Sync"), QStringLiteral("User")), QStringLiteral("anna"));
    EXPECT_EQ(ini.ReadSetting(QStringLiteral("Sync"), QStringLiteral("IntervalMinutes")), QStringLiteral("30"));
    // The password never reaches the settings file, yet the runner still holds it in memory.
    EXPECT_FALSE(readBytes(home.file(QStringLiteral("settings.ini"))).contains("secret"));
    ASSERT_NE(app->syncRunner(), nullptr);
    EXPECT_EQ(app->syncRunner()->account().password, QStringLiteral("secret"));
    EXPECT_EQ(app->syncRunner()->interval(), 30);
}

TEST_F(SyncUiTest, WhatTheRunningProgramsSyncBringsShowsInTheList)
{
    const QUrl calendar = makeCalendar();
    const Peer peer(server.url(), QStringLiteral("anna"), QStringLiteral("any"));
    peer.putTodo(calendar, TodoOn(Today(), QStringLiteral("peer-1"), QStringLiteral("From the phone")));
    // The account points straight at the calendar; this test starts each sync itself through
    // syncNow.
    SyncRunner& runner = app->UseSyncAccount(CalDavAccount{calendar, QStringLiteral("anna"), QString()}, 0);
    const auto syncAndWait = [&] {
        ASSERT_TRUE(runner.syncNow());
        ASSERT_TRUE(waitUntil([&] { return !runner.running(); }, 30000));
    };
    // The first sync asks the first-sync question, answered inside the drive; the phone's task
    // must then reach the shown list within a second.
    WhileModal(syncAndWait, [](QWidget* modal) { Click(modal, "cmdMergeBoth"); });
    ASSERT_TRUE(runner.lastResult() && runner.lastResult()->ok) << runner.lastResult()->Lines().join(u'\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return rowTexts().contains(QStringLiteral("From the phone")); }, 1000)) << rowTexts().join(u',').toStdString();

    // A later sync, as the interval starts it: the shown day follows
    // without anything else refreshing it.
    peer.putTodo(calendar, TodoOn(Today(), QStringLiteral("peer-2"), QStringLiteral("Also from the phone")));
    // This sync runs with nothing to answer a question, so it must not ask the first-sync question
    // again.
    syncAndWait();
    EXPECT_TRUE(waitUntil([&] { return rowTexts().contains(QStringLiteral("Also from the phone")); }, 1000))
        << rowTexts().join(u',').toStdString();
}

TEST_F(SyncUiTest, QuittingWithTheDialogAndItsQuestionOpenEndsInOrder)
{
    addTasks(Today(), {QStringLiteral("Kept")});
    const QUrl calendar = makeCalendar();
    app->UseSyncAccount(CalDavAccount{calendar, QStringLiteral("anna"), QString()}, 0);
    // The calendar's URL is written to the settings so the dialog opens with it.
    SettingsFile(home.file(QStringLiteral("settings.ini"))).WriteSetting(QStringLiteral("Sync"), QStringLiteral("Url"), calendar.toString());
    bool asked = false;
    // The callback runs for each modal that comes up: first the dialog, where the sync is started,
    // then the question that opens over it.
    WhileModal([&] { trigger("mnuSync"); }, [&](QWidget* modal) {
        if (auto* dialog = qobject_cast<frmSync*>(modal)) {
            dialog->cmdSyncNow->click();
            return;
        }
        // The first sync's question is open over the dialog: quit.
        EXPECT_EQ(modal->objectName(), QStringLiteral("msgFirstSync"));
        asked = true;
        app->RequestExit();
    });
    // asked shows the question was actually reached before the quit.
    EXPECT_TRUE(asked);
    expectOrderlyShutdown(1);
    EXPECT_TRUE(serverSubjects(calendar).isEmpty()) << "a question closed by the quit changes nothing";
}

// The real program, started on a folder with an account; "--sync" from a
// second process is done by it and the result printed there.
TEST_F(SyncUiTest, SyncAskedOfARunningTivomarIsDoneByItAndPrinted)
{
    const QUrl calendar = makeCalendar();
    const Peer peer(server.url(), QStringLiteral("anna"), QStringLiteral("any"));
    peer.putTodo(calendar, TodoOn(QDate::currentDate(), QStringLiteral("peer-3"), QStringLiteral("Phone task")));
    // A fresh folder holds the running program's data and settings; only URL and user are written
    // there.
    QTemporaryDir folder;
    {
        QFile ini(folder.filePath(QStringLiteral("settings.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Sync]\r\nUrl=" + calendar.toString().toUtf8() + "\r\nUser=anna\r\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIVOMAR_HOME"), folder.path());
    // offscreen lets the windowed program run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess running;
    running.setProcessEnvironment(env);
    running.start(QStringLiteral(TIVOMAR_BINARY_DEFAULT), QStringList{});
    ASSERT_TRUE(running.waitForStarted());
    // The database file appearing in the folder is taken as the running program being ready.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folder.filePath(QStringLiteral("VaVeVivuvado.mdb"))); }, 20000));

    const auto syncCommand = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TIVOMAR_BINARY_DEFAULT), QStringList{QStringLiteral("--sync")} + args);
        // A password line is written and stdin is closed in every call, so a read from it ends
        // rather than waits.
        p.write("a password\n");
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000));
        // Standard output and error are combined so the checks find the result wherever it was
        // printed.
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    // --first-sync merge answers the first-sync question on the command line; the phone's task is
    // the one added here.
    const auto [firstCode, firstOut] = syncCommand({QStringLiteral("--first-sync"), QStringLiteral("merge")});
    EXPECT_EQ(firstCode, 0) << firstOut.toStdString();
    EXPECT_TRUE(firstOut.contains(QStringLiteral("First sync"))) << firstOut.toStdString();
    EXPECT_TRUE(firstOut.contains(QStringLiteral("Here: 1 added"))) << firstOut.toStdString();
    const auto [againCode, againOut] = syncCommand({QStringLiteral("--password-stdin")});
    EXPECT_EQ(againCode, 0) << againOut.toStdString();
    // The second sync finds nothing new to add here.
    EXPECT_TRUE(againOut.contains(QStringLiteral("Here: 0 added"))) << againOut.toStdString();
    // The running one keeps its own password, and says the given one stays here.
    EXPECT_TRUE(againOut.contains(QStringLiteral("not passed on"))) << againOut.toStdString();
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("SyncRe*")}).isEmpty());

    // terminate asks the program to quit; exit code 0 shows it ended normally.
    running.terminate();
    ASSERT_TRUE(running.waitForFinished(30000));
    EXPECT_EQ(running.exitCode(), 0) << running.readAllStandardError().toStdString();
}

// With a keyring on the bus (a gnome-keyring of the test's own), the
// password typed in the dialog is kept there: the next start syncs with it,
// and so does "--sync" on another folder with the same account.
TEST_F(SyncUiTest, ThePasswordTypedInTheDialogIsKeptInTheKeyring)
{
    KeyringBus keyringBus;
    // Skipped when a keyring cannot be started on a bus of the test's own.
    if (const QString why = keyringBus.start(true); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    // Changing this process's environment also reaches the later child process, because
    // systemEnvironment is read after this.
    qputenv("DBUS_SESSION_BUS_ADDRESS", keyringBus.address());
    RadicaleServer locked;
    // This server needs this user and password, so later syncs succeed only with the password kept
    // in the keyring.
    const QString why = locked.start(QStringLiteral("carla"), QStringLiteral("pa55 word"));
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();

    bool checked = false;
    WhileModal([&] { trigger("mnuSync"); }, [&](QWidget* modal) {
        auto* dialog = qobject_cast<frmSync*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->txtServer->setText(locked.url().toString());
        dialog->txtUser->setText(QStringLiteral("carla"));
        dialog->txtPassword->setText(QStringLiteral("pa55 word"));
        // Creating the calendar checks the credentials against the locked server; interval 0 is
        // set before OK.
        dialog->cmdCreateCalendar->click();
        ASSERT_TRUE(waitUntil([&] { return dialog->lstCalendars->count() == 1; }, 20000))
            << dialog->lblStatus->text().toStdString();
        dialog->spnInterval->setValue(0);
        dialog->cmdOK->click();
        checked = true;
    });
    ASSERT_TRUE(checked);
    // The keyring's state is waited for before it is checked, because it stays Unknown for a while
    // after OK.
    ASSERT_TRUE(waitUntil([&] { return app->keyring().state() != Keyring::State::Unknown; }, 20000));
    ASSERT_EQ(app->keyring().state(), Keyring::State::Usable) << app->keyring().problem().toStdString();
    const QString settings = QString::fromUtf8(readBytes(home.file(QStringLiteral("settings.ini"))));
    EXPECT_FALSE(settings.contains(QStringLiteral("pa55"))) << settings.toStdString();

    // The next start takes it from the keyring, and the dialog says so.
    start();
    ASSERT_NE(app->syncRunner(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return app->syncRunner()->account().password == QStringLiteral("pa55 word"); }, 20000));
    WhileModal([&] { trigger("mnuSync"); }, [&](QWidget* modal) {
        auto* dialog = qobject_cast<frmSync*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->txtPassword->text(), QStringLiteral("pa55 word"));
        EXPECT_TRUE(waitUntil([&] { return dialog->lblPasswordKept->text().contains(QStringLiteral("desktop's keyring")); }, 20000))
            << dialog->lblPasswordKept->text().toStdString();
        dialog->cmdCancel->click();
    });

    QTemporaryDir other;
    // The same settings in another folder: this command-line sync is given no password at all, so
    // success means it found the account's password in the keyring.
    ASSERT_TRUE(QFile::copy(home.file(QStringLiteral("settings.ini")), other.filePath(QStringLiteral("settings.ini"))));
    QProcess sync;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIVOMAR_HOME"), other.path());
    sync.setProcessEnvironment(env);
    sync.setProcessChannelMode(QProcess::MergedChannels);
    sync.start(QStringLiteral(TIVOMAR_BINARY_DEFAULT), {QStringLiteral("--sync"), QStringLiteral("--first-sync"), QStringLiteral("merge")});
    ASSERT_TRUE(sync.waitForFinished(60000));
    EXPECT_EQ(sync.exitCode(), 0) << sync.readAll().toStdString();
}

// A server whose certificate cannot be verified: the dialog shows its
// fingerprint and uses it only once the user accepts it, and the accepted
// one is kept for that server.
TEST_F(SyncUiTest, AnUnverifiedCertificateIsUsedOnlyOnceAcceptedAndIsKept)
{
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        GTEST_SKIP() << "openssl is not installed (scripts/setup installs it)";
    QTemporaryDir dir;
    QString why;
    const std::optional<TestCertificate> certificate = MakeCertificate(QDir(dir.path()), QStringLiteral("tls"), &why);
    ASSERT_TRUE(certificate) << why.toStdString();
    RadicaleServer tls;
    // No system authority signed this certificate, so verifying it fails and the dialog must ask
    // about it.
    tls.useTls(certificate->certificate, certificate->key);
    why = tls.start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();

    bool checked = false;
    WhileModal([&] { trigger("mnuSync"); }, [&](QWidget* modal) {
        auto* dialog = qobject_cast<frmSync*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->txtServer->setText(tls.url().toString());
        dialog->txtUser->setText(QStringLiteral("anna"));
        // Declined first, then accepted: each attempt must ask, showing openssl's fingerprint of
        // the certificate.
        for (const MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
            messages().clearShown();
            messages().setNextAnswer(answer);
            dialog->cmdCreateCalendar->click();
            // The question comes from a connection attempt running in the background, so shown
            // messages are polled.
            ASSERT_TRUE(waitUntil([&] { return !messages().shown().isEmpty(); }, 20000)) << dialog->lblStatus->text().toStdString();
            EXPECT_TRUE(messages().shown().first().text.contains(certificate->fingerprint))
                << messages().shown().first().text.toStdString();
        }
        ASSERT_TRUE(waitUntil([&] { return dialog->lstCalendars->count() == 1; }, 20000))
            << dialog->lblStatus->text().toStdString();
        // Shown messages were cleared before the accepted attempt, so a single box means making
        // the calendar raised no second question.
        EXPECT_EQ(messages().shown().size(), 1) << "the accepted certificate is not asked about again";
        dialog->cmdOK->click();
        checked = true;
    });
    ASSERT_TRUE(checked);
    SettingsFile ini(home.file(QStringLiteral("settings.ini")));
    // Worked example: a fingerprint "AB:CD:…" is stored as "abcd…", after the host, port and a
    // space.
    EXPECT_EQ(ini.ReadSetting(QStringLiteral("Sync"), QStringLiteral("PinnedCertificate")),
              QStringLiteral("127.0.0.1:%1 %2").arg(tls.url().port()).arg(QString(certificate->fingerprint).remove(u':').toLower()));
    ASSERT_NE(app->syncRunner(), nullptr);
    EXPECT_FALSE(app->syncRunner()->account().pinnedCertificate.isEmpty());
}

// A server emptied behind the program's back (reinstalled, another account):
// the window asks before anything goes here, with a copy kept, and keeping
// sends the tasks to the server again.
TEST_F(SyncUiTest, AnEmptiedServerAsksBeforeRemovingAndKeepingSendsTheTasksAgain)
{
    QStringList subjects;
    // 25 tasks, so the question's text can be checked for the full count.
    for (int i = 1; i <= 25; ++i)
        subjects << QStringLiteral("Task %1").arg(i);
    addTasks(Today(), subjects);
    const QUrl calendar = makeCalendar();
    SyncRunner& runner = app->UseSyncAccount(CalDavAccount{calendar, QStringLiteral("anna"), QString()}, 0);
    const auto syncWhileAnswering = [&](const char* box, const char* button) {
        const auto answering = AnswerWhenAsked(box, button);
        ASSERT_TRUE(runner.syncNow());
        ASSERT_TRUE(waitUntil([&] { return !runner.running(); }, 30000));
    };
    // The first sync puts all 25 tasks on the server.
    syncWhileAnswering("msgFirstSync", "cmdMergeBoth");
    ASSERT_EQ(serverSubjects(calendar).size(), 25);

    // Copies are counted as files in the Backups folder of the test home.
    const auto copies = [&] { return QDir(home.file(QStringLiteral("Backups"))).entryList(QDir::Files).size(); };
    const qsizetype copiesBefore = copies();
    CalDavClient client(CalDavAccount{calendar, QStringLiteral("anna"), QString()});
    // Every item is deleted through a separate client by its etag, leaving the calendar empty.
    for (const DavItemRef& ref : client.ListItems(calendar).value)
        ASSERT_TRUE(client.DeleteItem(ref.href, ref.etag).ok());

    QString asked;
    QTimer reader;
    reader.setInterval(10);
    // A second timer records the question's text the first time the box is seen, since the
    // answering timer clicks it away.
    QObject::connect(&reader, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == QLatin1String("msgSyncRemovals") && asked.isEmpty())
            asked = static_cast<QMessageBox*>(modal)->text();
    });
    reader.start();
    // Answered with keep-and-send: nothing is removed here, and the local tasks are uploaded
    // again.
    syncWhileAnswering("msgSyncRemovals", "cmdKeepAndSend");
    reader.stop();

    // Worked example: all 25 of the 25 local tasks are gone from the server, and the text gives
    // both numbers.
    EXPECT_TRUE(asked.contains(QStringLiteral("25 of the 25"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("looks empty"))) << asked.toStdString();
    EXPECT_EQ(daySubjects(Today()).size(), 25) << "nothing went here";
    EXPECT_EQ(copies(), copiesBefore + 1) << "a copy is kept before asking";
    EXPECT_EQ(serverSubjects(calendar).size(), 25) << "kept tasks go to the server again";
    // The shown list matches the stored day, so the kept tasks are still on screen.
    EXPECT_EQ(rowTexts(), daySubjects(Today()));
}
