// The program as a Wayland client (run by run_under_weston.sh): windows,
// dialogs, notes, the reminder window, hiding without a tray, and the real
// program's hand-overs and orderly end.
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

#include <csignal>

#include "base/SettingsFile.h"
#include "common/AppFixture.h"
#include "common/ReminderScan.h"
#include "common/WaitFor.h"
#include "common/WhileModal.h"
#include "dialogs/frmAddTask.h"
#include "notes/NotesPanel.h"
#include "reminders/Reminders.h"
#include "reminders/frmReminder.h"

using namespace tivomar;

namespace {

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

class WaylandSmoke : public AppFixture {
protected:
    void SetUp() override
    {
        if (!onWayland())
            GTEST_SKIP() << "run by run_under_weston.sh";
        AppFixture::SetUp();
        app->settings().WriteSetting(QStringLiteral("Reminder"), QStringLiteral("PlaySound"), QStringLiteral("0"));
    }

    // Clicks the named menu action and, while the modal dialog it opens is up, checks that it is
    // an frmAddTask, waits for it to show, sets the subject and presses OK. A failed ASSERT_NE
    // only leaves the callback, not the test.
    void throughTaskDialog(const char* action, const QString& subject)
    {
        WhileModal([&] { trigger(action); }, [&](QWidget* w) {
            auto* dialog = qobject_cast<frmAddTask*>(w);
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog, 5000)) << action;
            dialog->txtSubject->setText(subject);
            dialog->cmdOK->click();
        });
    }
};

TEST_F(WaylandSmoke, WindowsDialogsNotesReminderAndHidingWithoutATray)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win(), 5000));

    throughTaskDialog("mnuAddTask", QStringLiteral("Wayland task"));
    EXPECT_EQ(daySubjects(Today()), QStringList{"Wayland task"});
    // Selects the first row so that the edit and the notes load below act on the task just added.
    selectRows({0});
    throughTaskDialog("mnuEditTask", QStringLiteral("Wayland task, edited"));
    EXPECT_EQ(daySubjects(Today()), QStringList{"Wayland task, edited"});

    selectRows({0});
    win().LoadNotes();
    QTextEdit* notes = win().notes()->rtfNotes;
    notes->setFocus();
    QTest::keyClicks(notes, QStringLiteral("typed on Wayland"));
    const qint64 key = db().FindTask(Today(), 1)->key;
    // Notes are not stored as the keys are typed, so the test polls the database for up to 5 s.
    // value_or turns a missing note into an empty string, which fails the check instead of
    // throwing.
    QTRY_VERIFY_WITH_TIMEOUT(db().TaskNotesByKey(key).value_or(QString()).contains(QLatin1String("typed on Wayland")),
                             5000);

    db().SetReminder(Today(), 1, true, QStringLiteral("100000"));
    // ScanReminders returns the subjects of the reminder windows it raised. Each window is
    // answered with the first option and OK, so the scan does not wait on a person.
    const QStringList reminded = ScanReminders(*app, [](frmReminder& w) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w, 5000));
        w.cmbOptions->setCurrentIndex(0);
        w.cmdOK->click();
    });
    EXPECT_EQ(reminded, QStringList{"Wayland task, edited"});

    // No tray here: hiding leaves the window where it can be found again.
    ASSERT_FALSE(app->TrayShown());
    trigger("mnuHideToSystemtray");
    EXPECT_TRUE(win().isVisible());
    EXPECT_TRUE(win().isMinimized());
    // ShowMainWindow must bring the minimized window back to normal, since there is no tray icon
    // to restore it from.
    app->ShowMainWindow();
    EXPECT_TRUE(win().isVisible());
    EXPECT_FALSE(win().isMinimized());
}

// The real program, as the desktop's launcher and key bindings start it.
class WaylandProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!onWayland())
            GTEST_SKIP() << "run by run_under_weston.sh";
    }

    // Kills any spawned instance that is still running and waits up to 3 s for each, so a failed
    // test does not leave clients connected to the compositor.
    void TearDown() override
    {
        for (auto& p : running_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    // The binary comes from TIVOMAR_BINARY or else the build default. Stderr is forwarded to the
    // test log and stdout stays readable. running_ owns each process, so the returned pointer
    // lives as long as the fixture.
    QProcess* spawn(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(qEnvironmentVariable("TIVOMAR_BINARY", QStringLiteral(TIVOMAR_BINARY_DEFAULT)), args);
        EXPECT_TRUE(p->waitForStarted(5000));
        running_.push_back(std::move(p));
        return running_.back().get();
    }

    // Returns -1 on a 15 s timeout or a crash, so a check for exit code 0 fails in both cases.
    static int finish(QProcess* p)
    {
        if (!p->waitForFinished(15000) || p->exitStatus() != QProcess::NormalExit)
            return -1;
        return p->exitCode();
    }

    // Reads the program's database through a separate read-only connection named probe. The inner
    // scope destroys the query and the handle before removeDatabase runs, which Qt requires. If
    // the open fails, the list is empty; otherwise rows come in rowid order.
    QStringList storedSubjects()
    {
        QStringList out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
            db.setDatabaseName(home_.file(QStringLiteral("VaVeVivuvado.mdb")));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (db.open()) {
                QSqlQuery q(QStringLiteral("SELECT Task FROM Tivomars ORDER BY rowid"), db);
                while (q.next())
                    out << q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("probe"));
        return out;
    }

    TempHome home_;
    std::vector<std::unique_ptr<QProcess>> running_;
};

TEST_F(WaylandProgram, StartsTakesHandOversAndEndsInOrderWithAWindowOpen)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIVOMAR_REPORT_STARTUP"), QStringLiteral("1"));
    QProcess* first = spawn({}, env);
    // Polls stdout until the startup report contains "started" or the process has exited. The
    // ASSERT_EQ that follows turns an early exit into a failure.
    ASSERT_TRUE(waitFor([&] {
        first->waitForReadyRead(50);
        return first->readAllStandardOutput().contains("started") || first->state() == QProcess::NotRunning;
    }, 20000));
    ASSERT_EQ(first->state(), QProcess::Running);

    // A second instance with --add must hand the text to the running one and exit 0. Only the
    // subject part of the text is expected to be stored.
    EXPECT_EQ(finish(spawn({QStringLiteral("--add"), QStringLiteral("call Bob tomorrow 9:00 !high")})), 0);
    EXPECT_TRUE(waitFor([&] { return storedSubjects().contains(QLatin1String("call Bob")); }, 10000))
        << storedSubjects().join(u',').toStdString();

    // A key bound in the desktop's settings: the running one opens quick add.
    QProcessEnvironment launched = QProcessEnvironment::systemEnvironment();
    launched.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("from-the-launcher"));
    EXPECT_EQ(finish(spawn({QStringLiteral("--quick-add")}, launched)), 0);
    // Waits up to 10 s for this file in the temporary home to be removed before ending the first
    // instance.
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(home_.file(QStringLiteral("RORevedavuRE$"))); }, 10000));

    // Ends in order with the quick add window open.
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    EXPECT_EQ(finish(first), 0);
    EXPECT_EQ(storedSubjects(), QStringList{"call Bob"});
}

}  // namespace
