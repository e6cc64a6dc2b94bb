/*
 * Tests for purging whole days, both through RemoveDayRange directly and through the cleaner
 * dialog that wraps it. fillDays seeds tasks on days counted from Today(), with one outlying day
 * before and after and one recurrent template. taskCount and clearTasks use plain SQL on the
 * Tivomars table, so the counts do not rely on the store's own methods. The dialog's first dates
 * come from the install-date settings, and question rebuilds the confirmation text the dialog
 * should show.
 */
#include <QDateEdit>
#include <QLocale>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

#include "base/DateText.h"
#include "common/AppFixture.h"
#include "dialogs/frmTaskCleaner.h"
#include "widgets/IconButton.h"
#include "store/DayCleaner.h"

using namespace tivomar;

namespace {

// The user's format with a four-digit year, kept whole when the box wraps.
QString shortDate(const QDate& d)
{
    // No-break spaces keep the date on one line when the message text wraps.
    return tivomar::DateText(d).replace(u' ', QChar(0x00A0));
}

QString question(int lists, const QDate& first, const QDate& last)
{
    return QStringLiteral("Are you sure want to purge %1 to-do lists from %2 to %3?\n\nThis will remove "
                          "all tasks from these to-do lists if they aren't empty already.")
        .arg(lists)
        .arg(shortDate(first), shortDate(last));
}

}  // namespace

class TaskCleaner : public AppFixture {
protected:
    // Day 0 is Today() - 5. Days 1, 4 and 9 hold 2, 3 and 2 tasks (one
    // done, one with notes); days -1 and 10 one each; one recurrent template.
    QDate day(int n) { return Today().addDays(n - 5); }
    void fillDays()
    {
        addTasks(day(1), {"a1", "a2"});
        addTasks(day(4), {"b1", "b2", "b3"});
        addTasks(day(9), {"c1", "c2"});
        addTasks(day(-1), {"before"});
        addTasks(day(10), {"after"});
        addTasks(RecurrentTemplateDate(), {"template"});
        db().SetDone(day(4), 2, true);
        db().SetNotes(day(9), 1, QStringLiteral("{\\rtf1 notes}"));
    }
    int taskCount()
    {
        QSqlQuery q(db().connection());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM Tivomars")));
        // -1 marks a query that returned no row.
        return q.next() ? q.value(0).toInt() : -1;
    }
    void clearTasks()
    {
        QSqlQuery q(db().connection());
        EXPECT_TRUE(q.exec(QStringLiteral("DELETE FROM Tivomars")));
    }
};

TEST_F(TaskCleaner, RemoveDayRangeDeletesExactlyTheDaysOfTheRange)
{
    const struct {
        int first, last;
        int tasks, lists;
    } cases[] = {
        {0, 9, 7, 3}, {4, 4, 3, 1}, {2, 3, 0, 0}, {9, 0, 0, 0}, {-1, 1, 3, 2}, {10, 10, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        // Each case starts from the same data, since the previous case deleted some of it.
        clearTasks();
        fillDays();
        const int before = taskCount();
        const CleanResult r = RemoveDayRange(db(), day(c.first), day(c.last));
        EXPECT_EQ(r.tasks, c.tasks);
        EXPECT_EQ(r.lists, c.lists);
        EXPECT_EQ(taskCount(), before - c.tasks);
        for (int n = c.first; n <= c.last; ++n)
            EXPECT_FALSE(db().HasTasks(day(n))) << n;
        // The template day lies outside every range counted from today, so it must survive.
        EXPECT_TRUE(db().HasTasks(RecurrentTemplateDate()));
    }
    // The template day goes only when the range reaches back to it.
    const CleanResult all = RemoveDayRange(db(), RecurrentTemplateDate(), day(10));
    // After the last case removed "after", 2 + 3 + 2 + 1 + the template = 9 tasks remain on 5
    // lists.
    EXPECT_EQ(all.tasks, 9);
    EXPECT_EQ(all.lists, 5);
    EXPECT_EQ(taskCount(), 0);
}

TEST_F(TaskCleaner, StartsAtTheInstallDateOrTodayWhenItIsMissing)
{
    // A valid date, a leap day, an impossible 30 February, empty text, a non-numeric year, and
    // year 1, which the picker cannot show; the last four fall back to today.
    const struct {
        const char *year, *month, *day;
        QDate expected;
    } cases[] = {
        {"2025", "1", "15", QDate(2025, 1, 15)},
        {"2024", "2", "29", QDate(2024, 2, 29)},
        {"2025", "2", "30", Today()},
        {"", "", "", Today()},
        {"1e300", "1", "1", Today()},
        {"1", "1", "1", Today()},  // before the first day a picker can show
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        const QString section = QStringLiteral("TaskClean");
        app->settings().WriteSetting(section, QStringLiteral("InstallYear"), QLatin1String(c.year));
        app->settings().WriteSetting(section, QStringLiteral("InstallMonth"), QLatin1String(c.month));
        app->settings().WriteSetting(section, QStringLiteral("InstallDay"), QLatin1String(c.day));
        frmTaskCleaner d(app->services(), &win());
        EXPECT_EQ(d.dtDate->date(), c.expected);
        EXPECT_EQ(d.dtDate2->date(), c.expected);
    }
}

TEST_F(TaskCleaner, TodayButtonSetsOnlyTheLastDay)
{
    // Only the year is written here; the test checks just that the start date takes it.
    app->settings().WriteSetting(QStringLiteral("TaskClean"), QStringLiteral("InstallYear"), 2025);
    frmTaskCleaner d(app->services(), &win());
    const QDate install = d.dtDate->date();
    ASSERT_EQ(install.year(), 2025);
    EXPECT_EQ(d.isbToday->toolTip(), QStringLiteral("Set 'to' date to today date"));
    // The button changes only the end date; the start stays at the install date.
    d.isbToday->click();
    EXPECT_EQ(d.dtDate->date(), install);
    EXPECT_EQ(d.dtDate2->date(), Today());
}

TEST_F(TaskCleaner, SevenTasksOnThreeOfTenDaysAndTheShownDayEmptied)
{
    fillDays();
    win().SetShownDate(day(4));
    win().RefreshDayList();
    ASSERT_EQ(rowCount(), 3);

    frmTaskCleaner d(app->services(), &win());
    d.show();
    d.dtDate->setDate(day(0));
    d.dtDate2->setDate(day(9));
    messages().setNextAnswer(MsgAnswer::Yes);
    d.cmdOK->click();

    const auto& shown = messages().shown();
    ASSERT_EQ(shown.size(), 2);
    // The question counts all 10 days from day 0 to day 9, while the result counts 7 tasks on the
    // 3 lists that held any.
    EXPECT_EQ(shown[0].text, question(10, day(0), day(9)));
    EXPECT_EQ(shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(shown[0].title, QStringLiteral("Tivomar"));
    EXPECT_EQ(shown[1].text, QStringLiteral("7 tasks removed from 3 to-do lists."));
    EXPECT_EQ(shown[1].icon, MsgIcon::Information);
    EXPECT_FALSE(d.isVisible());
    // The shown day, day 4, lies inside the range, so the main list is emptied.
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(daySubjects(day(-1)), QStringList{"before"});
    EXPECT_EQ(daySubjects(day(10)), QStringList{"after"});
}

TEST_F(TaskCleaner, ReversedRangeOrNoDeletesNothingAndStaysOpen)
{
    fillDays();
    const int before = taskCount();
    frmTaskCleaner d(app->services(), &win());
    d.show();

    d.dtDate->setDate(day(1));
    // An end before the start is refused with a warning, before any question is asked.
    d.dtDate2->setDate(day(0));
    d.cmdOK->click();
    ASSERT_EQ(messages().shown().size(), 1);
    EXPECT_EQ(messages().shown()[0].text,
              QStringLiteral("Invalid date range. The first date must be former to the second date."));
    EXPECT_EQ(messages().shown()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(messages().shown()[0].buttons, MsgButtons::Ok);

    messages().clearShown();
    d.dtDate->setDate(day(4));
    d.dtDate2->setDate(day(4));
    // Answering No to a one-day range (counted as 1 list) deletes nothing and leaves the dialog
    // open.
    messages().setNextAnswer(MsgAnswer::No);
    d.cmdOK->click();
    ASSERT_EQ(messages().shown().size(), 1);
    EXPECT_EQ(messages().shown()[0].text, question(1, day(4), day(4)));

    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(taskCount(), before);
}

TEST_F(TaskCleaner, CloseAndEscapeLeaveEverythingAlone)
{
    fillDays();
    const int before = taskCount();
    for (bool escape : {false, true}) {
        frmTaskCleaner d(app->services(), &win());
        d.show();
        d.dtDate->setDate(day(0));
        d.dtDate2->setDate(day(9));
        if (escape)
            QTest::keyClick(d.dtDate, Qt::Key_Escape);
        else
            d.cmdCancel->click();
        EXPECT_FALSE(d.isVisible()) << escape;
    }
    EXPECT_TRUE(messages().shown().isEmpty());
    EXPECT_EQ(taskCount(), before);
}
