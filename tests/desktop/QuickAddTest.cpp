// Quick add: the window from the tray menu, and "tivomar --add" with and
// without a running instance.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <csignal>

#include "common/AppFixture.h"
#include "common/WaitFor.h"
#include "common/WhileModal.h"
#include "base/SingleInstance.h"
#include "desktop/QuickAdd.h"
#include "desktop/frmPopUpMenu.h"
#include "desktop/frmQuickAdd.h"
#include "store/UndoHistory.h"

using namespace tivomar;

namespace {

// Fixture for the quick-add window on a running program. From AppFixture come app, db(), clock,
// addTasks, Today and the orderly-shutdown check used below.
class QuickAddWindow : public AppFixture {
protected:
    // Opens the window from the tray menu and lets drive act on it.
    void openFromTray(const std::function<void(frmQuickAdd&)>& drive)
    {
        // seen proves the callback ran at all. If the menu action opened no modal window, drive
        // would never be called and the test would pass silently.
        bool seen = false;
        // WhileModal runs the first function and hands each modal widget that appears to the
        // second, so drive acts while the window's own loop is running.
        WhileModal([&] { app->popUpMenu()->mnuQuickAdd->trigger(); },
                   [&](QWidget* w) {
                       auto* window = qobject_cast<frmQuickAdd*>(w);
                       // An ASSERT inside the lambda only returns from the lambda. seen then stays
                       // false, and the check below reports that as well.
                       ASSERT_NE(window, nullptr);
                       seen = true;
                       drive(*window);
                   });
        EXPECT_TRUE(seen) << "the window did not open";
    }
};

}  // namespace

TEST_F(QuickAddWindow, PreviewFollowsTheTypingAndEnterAddsOneUndoStep)
{
    // A task already on the 12th makes the quick-added one the second of that day, and gives Undo
    // something that must survive.
    addTasks(Today().addDays(1), {QStringLiteral("already there")});
    QString preview;
    openFromTray([&](frmQuickAdd& w) {
        QTest::keyClicks(w.txtQuickAdd, QStringLiteral("call Bob tomorrow 9:00 !high #Work"));
        // Read before Enter, while the window is still open, so it holds the preview for the whole
        // typed line.
        preview = w.lblPreview->text();
        QTest::keyClick(w.txtQuickAdd, Qt::Key_Return);
    });
    EXPECT_TRUE(preview.contains(QLatin1String("call Bob")) && preview.contains(QLatin1String("priority High"))
                && preview.contains(QLatin1String("category Work")))
        << preview.toStdString();
    const QList<TaskRecord> day = db().DayTasks(Today().addDays(1));
    ASSERT_EQ(day.size(), 2);
    EXPECT_EQ(day[1].task, QStringLiteral("call Bob"));
    EXPECT_EQ(day[1].priority, 4);
    EXPECT_EQ(day[1].category, 1);
    // The parsed fields land in the record: !high is priority 4, #Work is category 1, and 9:00 is
    // a used reminder stored as 090000.
    EXPECT_TRUE(day[1].reminderUsed);
    EXPECT_EQ(day[1].reminderTime, QStringLiteral("090000"));

    // The add is one undo step named Quick Add. Undoing it leaves only the task that was there
    // before.
    ASSERT_EQ(app->services().undo.undoName(), QStringLiteral("Quick Add"));
    app->services().undo.Undo();
    EXPECT_EQ(daySubjects(Today().addDays(1)), QStringList{QStringLiteral("already there")});
}

TEST_F(QuickAddWindow, EscAndAnEmptySubjectAddNothing)
{
    openFromTray([&](frmQuickAdd& w) {
        // "next friday" is a date with no subject, so the preview shows the placeholder and Enter
        // must leave the window open.
        QTest::keyClicks(w.txtQuickAdd, QStringLiteral("next friday"));
        EXPECT_TRUE(w.lblPreview->text().startsWith(QLatin1String("No subject yet")));
        QTest::keyClick(w.txtQuickAdd, Qt::Key_Return);
        EXPECT_TRUE(w.isVisible()) << "Enter without a subject closed the window";
        QTest::keyClick(w.txtQuickAdd, Qt::Key_Escape);
    });
    openFromTray([&](frmQuickAdd& w) {
        // A subject is typed and then dropped with Escape.
        QTest::keyClicks(w.txtQuickAdd, QStringLiteral("water plants"));
        QTest::keyClick(w.txtQuickAdd, Qt::Key_Escape);
    });
    // Neither the Friday meant by "next friday" (the 13th) nor today got a task, and nothing was
    // put on the undo stack.
    EXPECT_TRUE(db().DayTasks(QDate(2026, 3, 13)).isEmpty());
    EXPECT_TRUE(db().DayTasks(Today()).isEmpty());
    EXPECT_FALSE(app->services().undo.canUndo());
}

TEST_F(QuickAddWindow, QuitWithItOpenEndsInOrder)
{
    addTasks(Today(), {QStringLiteral("T1")});
    openFromTray([&](frmQuickAdd& w) {
        QTest::keyClicks(w.txtQuickAdd, QStringLiteral("half typed"));
        // Exit is requested while the window's modal loop runs with unsent text in it. The
        // fixture's check then confirms the program shut down in order.
        app->RequestExit();
    });
    expectOrderlyShutdown(1);
}

TEST_F(QuickAddWindow, LinesHandedOverAreAddedAtTheNextTickOnTheDayTheyWereTypedFor)
{
    // Typed the evening before, taken after midnight: "tomorrow" is still the 12th.
    ASSERT_TRUE(HandOverQuickAdd(app->ProgramFolder, QStringLiteral("first tomorrow #personal"),
                                 QDateTime(Today(), QTime(23, 59))));
    ASSERT_TRUE(HandOverQuickAdd(app->ProgramFolder, QStringLiteral("second tomorrow"),
                                 QDateTime(Today(), QTime(23, 59))));
    // The clock moves past midnight before anything is read. Reading "tomorrow" against this time
    // would give the 13th, which the checks below rule out.
    clock.set(QDateTime(Today().addDays(1), QTime(0, 0, 30)));
    // One tick takes every waiting request in the order it was handed over, and deletes the
    // request files.
    app->EverySecond();
    const QList<TaskRecord> day = db().DayTasks(Today().addDays(1));
    ASSERT_EQ(day.size(), 2);
    EXPECT_EQ(day[0].task, QStringLiteral("first"));
    // #personal resolves against the program's own categories, where it is id 2.
    EXPECT_EQ(day[0].category, 2);
    EXPECT_EQ(day[1].task, QStringLiteral("second"));
    EXPECT_TRUE(QDir(app->ProgramFolder).entryList({QStringLiteral("QuickAdd-*")}).isEmpty());
    // A second tick finds no request files left, so the count must stay at two.
    app->EverySecond();
    EXPECT_EQ(db().DayTasks(Today().addDays(1)).size(), 2) << "a request was added twice";
}

namespace {

QString binary()
{
    // The path of the program under test: TIVOMAR_BINARY if it is set, otherwise the built-in
    // default.
    return qEnvironmentVariable("TIVOMAR_BINARY", QStringLiteral(TIVOMAR_BINARY_DEFAULT));
}

// Runs the real program as a child process with "--add" and then reads its database, each test in
// its own temporary home.
class QuickAddCommand : public ::testing::Test {
protected:
    QProcessEnvironment environment() const
    {
        // The child gets a temporary home and config folder, no display, a clock fixed at
        // 2026-03-11 10:00 to match the expected dates, and en_US so slash dates are read month
        // first.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TIVOMAR_HOME"), home.home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.config());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TIVOMAR_CLOCK"), QStringLiteral("2026-03-11T10:00:00"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        // The session bus address is removed, so the child does not use the caller's session bus
        // address.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }

    struct Result {
        // Stays -1 when the child has not finished within 15 seconds, and each exit-code check
        // then reports it.
        int code = -1;
        QString out;
        QString err;
    };
    Result add(const QString& text)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(binary(), {QStringLiteral("--add"), text});
        Result r;
        if (!p.waitForFinished(15000))
            return r;
        r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Date, subject, priority, category and reminder of every task, read by a second connection.
    QStringList tasks()
    {
        // Each row reads "date subject pPriority cCategory rUsed time", so a whole table compares
        // as one list.
        QStringList rows;
        {
            // A named connection of its own, kept in an inner block. The QSqlDatabase object is
            // gone before removeDatabase, which Qt needs for a connection that is no longer in
            // use.
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("quick-add-check"));
            c.setDatabaseName(home.file(QStringLiteral("VaVeVivuvado.mdb")));
            if (c.open()) {
                QSqlQuery q(c);
                q.exec(QStringLiteral("SELECT Date, Task, Priority, Category, ReminderUsed, ReminderTime "
                                      "FROM Tivomars ORDER BY Date, OrderID"));
                // NUL characters are stripped from ReminderTime, so a task without a reminder
                // prints an empty time, as in "r0 ".
                while (q.next()) {
                    rows << QStringLiteral("%1 %2 p%3 c%4 r%5 %6")
                                .arg(q.value(0).toString(), q.value(1).toString())
                                .arg(q.value(2).toInt())
                                .arg(q.value(3).toInt())
                                .arg(q.value(4).toInt())
                                .arg(q.value(5).toString().remove(QChar(u'\0')));
                }
                c.close();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("quick-add-check"));
        return rows;
    }

    // A temporary home for the child's database, settings and lock file, made anew for each test.
    TempHome home;
};

}  // namespace

TEST_F(QuickAddCommand, WithoutARunningInstanceAddsItselfAndEnds)
{
    // With no running instance, the child opens the database itself, adds the task and exits 0.
    const Result r = add(QStringLiteral("call Bob tomorrow 9:00 !high #Work"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(tasks(), QStringList{QStringLiteral("2026-03-12 call Bob p4 c1 r1 090000")});
    // The lock file is gone once the child has ended.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("Tivomar.lock"))));

    // Text with a date and time but no subject is refused with exit code 2 and a message on
    // stderr, and the table keeps its one row.
    const Result empty = add(QStringLiteral("next friday 9:00"));
    EXPECT_EQ(empty.code, 2);
    EXPECT_TRUE(empty.err.contains(QLatin1String("no subject"))) << empty.err.toStdString();
    EXPECT_EQ(tasks().size(), 1);
}

TEST_F(QuickAddCommand, AnUnreadableDatabaseIsReportedAndLeftAlone)
{
    // 4096 bytes of 'x', which cannot be opened as a database.
    QFile damaged(home.file(QStringLiteral("VaVeVivuvado.mdb")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    const Result r = add(QStringLiteral("call Bob"));
    // Exit code 1 and an error naming the database file; the bytes checked below must be
    // unchanged.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("VaVeVivuvado.mdb"))) << r.err.toStdString();
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), QByteArray(4096, 'x'));
}

TEST_F(QuickAddCommand, WithARunningInstanceHandsTheTextOver)
{
    QProcess running;
    running.setProcessEnvironment(environment());
    // A first instance starts minimized. The settings file and lock file appearing is taken as the
    // sign that it is up.
    running.start(binary(), {QStringLiteral("minimized")});
    ASSERT_TRUE(running.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(home.file(QStringLiteral("settings.ini")))
                                     && QFile::exists(home.file(QStringLiteral("Tivomar.lock"))); },
                        10000));

    // Each --add child finds the running instance, hands its text over and must exit 0.
    for (const char* text : {"pay rent on 1 April #personal", "standup next monday 9:30"}) {
        const Result r = add(QString::fromUtf8(text));
        EXPECT_EQ(r.code, 0) << text << r.err.toStdString();
    }
    // Sorted by date, the standup on Monday the 16th comes before 1 April. Both have the default
    // priority 3, and pay rent has no reminder, so its time is empty.
    const QStringList expected{QStringLiteral("2026-03-16 standup p3 c0 r1 093000"),
                               QStringLiteral("2026-04-01 pay rent p3 c2 r0 ")};
    // The running instance adds the handed-over lines at a later tick, so the table is polled for
    // up to ten seconds.
    EXPECT_TRUE(waitFor([&] { return tasks() == expected; }, 10000)) << tasks().join(u'\n').toStdString();

    ::kill(static_cast<pid_t>(running.processId()), SIGTERM);
    ASSERT_TRUE(running.waitForFinished(10000));
    EXPECT_EQ(running.exitCode(), 0);
    EXPECT_EQ(tasks(), expected);
    EXPECT_TRUE(QDir(home.home()).entryList({QStringLiteral("QuickAdd-*")}).isEmpty());
}

TEST_F(QuickAddWindow, ASecondStartAsksForItAndHandsOverItsActivationToken)
{
    // Cleared first, so the check below can only see the token that the restore request carried.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    // A restore request of the kind a second start leaves: a launcher's activation token and a
    // request for the quick-add window.
    SingleInstance::RestoreRequest request;
    request.activationToken = QStringLiteral("from-the-launcher");
    request.quickAdd = true;
    ASSERT_TRUE(SingleInstance::LeaveRestoreSignal(home.home(), request));
    // The main window is hidden, so the check must show it as well.
    win().hide();
    bool seen = false;
    WhileModal(
        [&] {
            // waitUntil keeps events flowing for up to five seconds, so the deferred window can
            // appear while WhileModal is still watching.
            app->CheckRestoreSignal();
            // The window opens once the check's own event is done.
            waitUntil([&] { return seen; }, 5000);
        },
        [&](QWidget* w) {
            seen = qobject_cast<frmQuickAdd*>(w) != nullptr;
            EXPECT_TRUE(seen);
            w->close();
        });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(win().isVisible());
    // Set for the window's activation (a Wayland compositor takes it from there).
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("from-the-launcher"));
    // The request was taken, so its signal file is gone.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("RORevedavuRE$"))));

    // A plain second start only shows the window; a token with a line break is not passed on.
    request = {};
    // A token containing a line break. TakeRestoreSignal hands it back empty and with quickAdd
    // off, so neither the token nor the text after the break gets through.
    request.activationToken = QStringLiteral("a\nquick-add");
    ASSERT_TRUE(SingleInstance::LeaveRestoreSignal(home.home(), request));
    const auto taken = SingleInstance::TakeRestoreSignal(home.home());
    ASSERT_TRUE(taken.has_value());
    EXPECT_FALSE(taken->quickAdd);
    EXPECT_TRUE(taken->activationToken.isEmpty());
    // Cleared again, so the token does not reach later tests in this process.
    qunsetenv("XDG_ACTIVATION_TOKEN");
}
