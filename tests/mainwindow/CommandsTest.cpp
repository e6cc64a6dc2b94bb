/*
 * Drives the main window's menu commands through the app fixture and checks both the list and the
 * stored day. It covers the three sort orders, copying to the clipboard, the keys of disabled
 * commands, Escape, and the help, mail and web links. Each test seeds tasks through ops() or
 * addTasks and calls RefreshDayList so the view reads them. It then fires a command by its action
 * name with trigger(), or by a key on the list. Results are read back from daySubjects(), which
 * gives the stored order, and from rowTexts(); questions are answered ahead of time through
 * messages().
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTest>

#include "common/AppFixture.h"
#include "widgets/DesktopServices.h"
#include "dialogs/frmAbout.h"

using namespace tivomar;

// This is only the shared fixture; every test seeds its own rows.
class Commands : public AppFixture {};

TEST_F(Commands, SortByPriorityPutsDoneTasksLast)
{
    // The third argument is the priority, the seventh the order id, and the last whether the task
    // is done. The done task has the top priority, yet it must come last.
    ops().AddTaskRecord(QStringLiteral("low"), Today(), 1, 1, false, QString(), 1, false);
    ops().AddTaskRecord(QStringLiteral("done"), Today(), 5, 1, false, QString(), 2, true);
    ops().AddTaskRecord(QStringLiteral("high"), Today(), 5, 1, false, QString(), 3, false);
    ops().AddTaskRecord(QStringLiteral("mid"), Today(), 3, 1, false, QString(), 4, false);
    win().RefreshDayList();
    ASSERT_TRUE(trigger("mnuSortByPriority"));
    EXPECT_EQ(daySubjects(Today()), (QStringList{"high", "mid", "low", "done"}));
    EXPECT_EQ(rowTexts(), daySubjects(Today()));
    EXPECT_TRUE(messages().shown().isEmpty());
}

TEST_F(Commands, SortByTaskIgnoresCaseAndBreaksTiesByKeyText)
{
    // Positions 1..11; "apple" at 2 and "APPLE" at 10: "o10" sorts before "o2".
    QStringList s;
    // The filler subjects run zz 01 to zz 11, zero-padded, so they sort after the three real words
    // and keep their own order.
    for (int i = 1; i <= 11; ++i)
        s << QStringLiteral("zz %1").arg(i, 2, 10, QLatin1Char('0'));
    // Index 1 is position 2, index 9 is position 10, and index 4 is position 5.
    s[1] = QStringLiteral("apple");
    s[9] = QStringLiteral("APPLE");
    s[4] = QStringLiteral("Banana");
    addTasks(Today(), s);
    win().RefreshDayList();
    ASSERT_TRUE(trigger("mnuSortByTask"));
    const QStringList sorted = daySubjects(Today());
    EXPECT_EQ(sorted.mid(0, 3), (QStringList{"APPLE", "apple", "Banana"}));
    EXPECT_EQ(sorted.size(), 11);
}

TEST_F(Commands, SortByCategoryPutsUncategorisedFirstAndHeaderClickAsks)
{
    ops().AddTaskRecord(QStringLiteral("w"), Today(), 3, 1, false, QString(), 1, false);
    ops().AddTaskRecord(QStringLiteral("none"), Today(), 3, 0, false, QString(), 2, false);
    ops().AddTaskRecord(QStringLiteral("o"), Today(), 3, 3, false, QString(), 3, false);
    win().RefreshDayList();

    messages().setNextAnswer(MsgAnswer::No);
    // The header's click signal is emitted directly. Column 1 holds the category name, and a click
    // there asks before sorting.
    emit list().header()->sectionClicked(1);
    EXPECT_EQ(messages().shown().size(), 1);
    // Answering No leaves the stored order as it was.
    EXPECT_EQ(daySubjects(Today()), (QStringList{"w", "none", "o"}));

    messages().setNextAnswer(MsgAnswer::Yes);
    emit list().header()->sectionClicked(1);
    EXPECT_EQ(daySubjects(Today()), (QStringList{"none", "o", "w"}));  // "", Other, Work
}

TEST_F(Commands, CopyPutsTheSubjectOnTheClipboard)
{
    addTasks(Today(), {QStringLiteral("Ärger mit \"Ωμέγα\"")});
    win().RefreshDayList();
    selectRows({0});
    QTest::keyClick(&list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Ärger mit \"Ωμέγα\""));
}

TEST_F(Commands, DisabledCommandsCannotBeReachedByTheirKeys)
{
    addTasks(Today(), {QStringLiteral("a"), QStringLiteral("b")});
    win().RefreshDayList();
    list().clearSelection();
    QCoreApplication::processEvents();
    // With nothing selected, Delete and Alt+Down must neither ask anything nor change the day.
    QTest::keyClick(&list(), Qt::Key_Delete);
    QTest::keyClick(&list(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(messages().shown().isEmpty());
    EXPECT_EQ(daySubjects(Today()), (QStringList{"a", "b"}));
}

TEST_F(Commands, EscapeHidesTheWindowButTheProgramRuns)
{
    win().activateWindow();
    QTest::keyClick(&list(), Qt::Key_Escape);
    // Escape minimizes the window rather than closing it, and shutDown() stays false.
    EXPECT_TRUE(win().isVisible() && win().isMinimized());
    EXPECT_FALSE(app->shutDown());
}

TEST_F(Commands, HelpMailAndWebOpenThroughTheDesktop)
{
    QList<QUrl> opened;
    // The opener records each URL. The fourth trigger uses an opener that fails, so only three
    // URLs are recorded and one warning is shown.
    app->desktop().urlOpener = [&](const QUrl& u) { opened << u; return true; };
    ASSERT_TRUE(trigger("mnuHelpFile"));
    ASSERT_TRUE(trigger("mnuSendEmail"));
    ASSERT_TRUE(trigger("mnuWebsite"));
    app->desktop().urlOpener = [](const QUrl&) { return false; };
    ASSERT_TRUE(trigger("mnuWebsite"));
    // The opener is cleared so no later code calls a lambda that refers to the local list after it
    // is gone.
    app->desktop().urlOpener = nullptr;

    ASSERT_EQ(opened.size(), 3);
    ASSERT_TRUE(opened[0].isLocalFile());
    QFile help(opened[0].toLocalFile());
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    EXPECT_TRUE(help.readAll().contains("<h1>Tivomar</h1>"));
    EXPECT_TRUE(opened[0].toLocalFile().startsWith(home.home())) << "written outside the chosen program folder";
    EXPECT_EQ(opened[1].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(opened[2], frmAbout::WebPageUrl());
    ASSERT_EQ(messages().shown().size(), 1);  // the failed open is reported
    EXPECT_EQ(messages().shown().last().icon, MsgIcon::Warning);
}
