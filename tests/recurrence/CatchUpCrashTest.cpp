// A walk through passed days killed outright halfway, then a new start:
// every day done is whole, no day is done twice and none is left half done.
// The walk runs in a process of its own: this test program started again
// with TIVOMAR_CATCHUP_CHILD set, which runs only CatchUpChild.Run.
#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "app/Application.h"
#include "base/Clock.h"
#include "base/SettingsFile.h"
#include "common/TempHome.h"
#include "common/WaitFor.h"
#include "recurrence/Recurrence.h"
#include "recurrence/RecurrenceCode.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"
#include "widgets/MessageBoxes.h"

using namespace tivomar;

namespace {

const QDate Start(2020, 1, 1);
constexpr int Days = 20000;  // long enough to be caught halfway on a fast machine
const QStringList Templates{"0]Daily", "1]Workday", "2]Weekend", "414]Fifteenth", "428]Month end"};
const QString General = QStringLiteral("General");

QStringList expectedOn(const QDate& day)
{
    QStringList subjects;
    for (const QString& t : Templates) {
        if (RecurrenceFallsOn(t, day))
            subjects << RecurrentSubject(t);
    }
    return subjects;
}

}  // namespace

// The child: starts the program on TIVOMAR_CATCHUP_TODAY; with
// TIVOMAR_CATCHUP_WALK set, the clock then jumps Days ahead and the next
// tick steps through them all.
TEST(CatchUpChild, Run)
{
    if (!qEnvironmentVariableIsSet("TIVOMAR_CATCHUP_CHILD"))
        GTEST_SKIP() << "runs only as the child process of CatchUpKilledHalfway";
    ManualClock clock(QDateTime(QDate::fromString(qEnvironmentVariable("TIVOMAR_CATCHUP_TODAY"), Qt::ISODate), QTime(10, 0)));
    Application::Options o;
    o.clock = &clock;
    o.handleUnixSignals = false;
    o.idleLoopLevel = 0;
    Application app(o);
    app.messages().setAutoAnswer(MsgAnswer::Yes);
    ASSERT_EQ(app.Main(), Application::StartResult::Running);
    app.CheckDateTick();
    if (qEnvironmentVariableIsSet("TIVOMAR_CATCHUP_WALK")) {
        clock.advanceDays(Days);
        std::puts("walking");
        std::fflush(stdout);
        app.CheckDateTick();
    }
    app.ShutdownApp();
}

TEST(CatchUpKilledHalfway, LeavesEveryDayWholeAndNoneTwice)
{
    TempHome home;
    const QString dbPath = home.file(QString::fromLatin1(TaskDatabase::FileName));
    {
        TaskDatabase db(dbPath);
        db.CreateTaskDatabase();
        DayListOps ops(db);
        for (int i = 0; i < Templates.size(); ++i)
            ops.AddTaskRecord(Templates[i], RecurrentTemplateDate(), 3, 1, false, QString(), i + 1, false);
    }
    // Carry-over off, so that each day's instances stay on their day.
    SettingsFile settings(home.file(QStringLiteral("settings.ini")));
    ASSERT_TRUE(settings.CreateDefaultSettings(Start));
    ASSERT_TRUE(settings.WriteSetting(General, QStringLiteral("AutoGetTasks"), 0));

    auto child = [&](const QDate& today, bool walk) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TIVOMAR_CATCHUP_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("TIVOMAR_CATCHUP_TODAY"), today.toString(Qt::ISODate));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (walk)
            env.insert(QStringLiteral("TIVOMAR_CATCHUP_WALK"), QStringLiteral("1"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CatchUpChild.Run")});
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    };

    // Killed once the keys show that part of the walk is done.
    auto walker = child(Start, true);
    QByteArray out;
    ASSERT_TRUE(waitFor([&] {
        walker->waitForReadyRead(20);
        out += walker->readAllStandardOutput();
        return out.contains("walking") || walker->state() == QProcess::NotRunning;
    }, 15000));
    QDate marked;
    ASSERT_TRUE(waitFor([&] {
        marked = LastRecurrentInjectDay(settings);
        return (marked.isValid() && marked > Start.addDays(2)) || walker->state() == QProcess::NotRunning;
    }, 15000));
    ::kill(static_cast<pid_t>(walker->processId()), SIGKILL);
    walker->waitForFinished(5000);
    ASSERT_EQ(walker->exitStatus(), QProcess::CrashExit) << "the walk ended before it could be killed";
    marked = LastRecurrentInjectDay(settings);

    // Started again on the day the walk was heading for.
    const QDate today = Start.addDays(Days);
    auto again = child(today, false);
    ASSERT_TRUE(again->waitForFinished(30000));
    ASSERT_EQ(again->exitCode(), 0);

    QMap<QDate, QStringList> byDay;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("catch-up-check"));
        db.setDatabaseName(dbPath);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("ok"));
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT Date, Task FROM Tivomars WHERE Date <> '1800-01-01' "
                                          "ORDER BY Date, OrderID")));
        while (q.next())
            byDay[QDate::fromString(q.value(0).toString(), Qt::ISODate)] << q.value(1).toString();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("catch-up-check"));

    // The days stored form one run from the first day of the walk; the
    // keys never run ahead of it; today was filled once by the new start.
    QDate last = Start;
    for (QDate d = Start.addDays(1); d < today && byDay.contains(d); d = d.addDays(1))
        last = d;
    EXPECT_GE(last, marked) << "the keys name a day whose work was not stored";
    EXPECT_LT(last, today.addDays(-1)) << "the walk was not interrupted";
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
        const QDate& d = it.key();
        SCOPED_TRACE(d.toString(Qt::ISODate).toStdString());
        EXPECT_TRUE((d >= Start && d <= last) || d == today) << "a day outside the walk holds tasks";
        EXPECT_EQ(it.value(), expectedOn(d));
    }
    EXPECT_TRUE(byDay.contains(today));
}
