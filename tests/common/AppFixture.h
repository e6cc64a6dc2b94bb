#pragma once

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QItemSelectionModel>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

#include "app/Application.h"
#include "base/Clock.h"
#include "widgets/MessageBoxes.h"
#include "base/SettingsFile.h"
#include "common/TempHome.h"
#include "mainwindow/frmMain.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

// The whole program started in-process in a fresh program folder, with a
// clock that stands still at Today() 10:00 and scripted message answers.
class AppFixture : public ::testing::Test {
protected:
    static QDate Today() { return QDate(2026, 3, 11); }  // a Wednesday

    void SetUp() override { start(); }
    void TearDown() override
    {
        if (app && !app->shutDown())
            app->ShutdownApp();
        app.reset();
    }

    void start(QStringList args = {})
    {
        app.reset();
        tivomar::Application::Options o;
        o.arguments = std::move(args);
        o.clock = &clock;
        o.handleUnixSignals = false;
        o.idleLoopLevel = 0;
        app = std::make_unique<tivomar::Application>(o);
        // A message nobody scripted must not wait for a click that never comes.
        app->messages().setAutoAnswer(tivomar::MsgAnswer::No);
        // As main() does once the main loop has ended.
        QObject::connect(app.get(), &tivomar::Application::readyToQuit, app.get(), [a = app.get()] { a->ShutdownApp(); });
        ASSERT_EQ(app->Main(), tivomar::Application::StartResult::Running);
    }

    // A new start in an empty program folder, for tables of whole runs.
    void startAfresh()
    {
        app.reset();
        for (const char* name : {"VaVeVivuvado.mdb", "settings.ini"})
            QFile::remove(home.file(QLatin1String(name)));
        start();
    }

    tivomar::frmMain& win() { return *app->mainForm(); }
    tivomar::TaskDatabase& db() { return app->database(); }
    tivomar::DayListOps& ops() { return app->ops(); }
    tivomar::MessageBoxes& messages() { return app->messages(); }
    QTreeView& list() { return *win().taskList(); }
    QAbstractItemModel& rows() { return *list().model(); }
    int rowCount() { return rows().rowCount(); }
    // The subject cell of a row, the one that holds the tick.
    QModelIndex row(int r) { return rows().index(r, 0); }
    bool rowSelected(int r) { return list().selectionModel()->isSelected(row(r)); }
    // Ticks or unticks a row as a click on its box does.
    void tick(int r, bool done) { rows().setData(row(r), done ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole); }

    // Appends tasks with these subjects to a day (priority 3, category 1).
    void addTasks(const QDate& day, const QStringList& subjects)
    {
        for (const QString& s : subjects)
            ops().AddTaskRecord(s, day, 3, 1, false, QString(), ops().NextOrderId(day), false);
    }

    QStringList rowTexts()
    {
        QStringList out;
        for (int i = 0; i < rowCount(); ++i)
            out << row(i).data().toString();
        return out;
    }

    // The selected rows' subjects, in list order.
    QStringList selectedTexts()
    {
        QStringList out;
        for (int i = 0; i < rowCount(); ++i) {
            if (rowSelected(i))
                out << row(i).data().toString();
        }
        return out;
    }

    QStringList daySubjects(const QDate& day)
    {
        QStringList out;
        for (const auto& t : db().DayTasks(day))
            out << t.task;
        return out;
    }

    void selectRows(std::initializer_list<int> which)
    {
        list().clearSelection();
        for (int r : which)
            list().selectionModel()->select(row(r), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (which.size() > 0)
            list().selectionModel()->setCurrentIndex(row(*which.begin()), QItemSelectionModel::NoUpdate);
    }

    // A menu item of the main window by its name.
    QAction* action(const char* name) { return win().findChild<QAction*>(QLatin1String(name)); }

    // Triggers a menu item by its name, only when it is enabled.
    bool trigger(const char* name)
    {
        auto* a = win().findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(a, nullptr) << name;
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        return true;
    }

    // Runs the event loop until pred holds or ms have passed.
    static bool waitUntil(const std::function<bool()>& pred, int ms = 2000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return pred();
    }

    // After a quit request with windows open: the shutdown ran in order, no
    // window is left, the placement is saved, the database is whole and
    // today still holds `tasksToday` tasks (a cancelled window wrote nothing).
    void expectOrderlyShutdown(int tasksToday)
    {
        ASSERT_TRUE(waitUntil([&] { return app->shutDown(); }));
        EXPECT_EQ(app->exitCode(), 0);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("VaVeVivuvado.mdb.temp"))));
        tivomar::SettingsFile s(home.file(QStringLiteral("settings.ini")));
        EXPECT_FALSE(s.ReadSetting(QStringLiteral("WindowPos"), QStringLiteral("frmMainWasMaximized")).isEmpty())
            << "the placement was not saved";
        {
            QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            check.setDatabaseName(home.file(QStringLiteral("VaVeVivuvado.mdb")));
            ASSERT_TRUE(check.open());
            QSqlQuery q(check);
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
            EXPECT_EQ(q.value(0).toString(), QStringLiteral("ok"));
            q.prepare(QStringLiteral("SELECT count(*) FROM Tivomars WHERE Date = ?"));
            q.addBindValue(Today().toString(Qt::ISODate));
            ASSERT_TRUE(q.exec() && q.next());
            EXPECT_EQ(q.value(0).toInt(), tasksToday);
            q.finish();
            check.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    tivomar::ManualClock clock{QDateTime(Today(), QTime(10, 0))};
    TempHome home;
    std::unique_ptr<tivomar::Application> app;
};
