/*
 * Tests for the batch dialog, which applies one category or one date to the task keys it is given.
 * The mode is chosen by making either the category combo or the date picker visible before OK.
 * threeTasks seeds a day with T1, T2 and T3 in categories 1, 3 and 1 and shows that day;
 * categories reads back the category IDs in day order.
 */
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>

#include "common/AppFixture.h"
#include "dialogs/frmBatch.h"

using namespace tivomar;

class Batch : public AppFixture {
protected:
    // Three tasks on day in categories Work, Other, Work.
    void threeTasks(const QDate& day)
    {
        const int cats[] = {1, 3, 1};
        for (int i = 0; i < 3; ++i)
            ops().AddTaskRecord(QStringLiteral("T%1").arg(i + 1), day, 3, cats[i], false, QString(),
                                i + 1, false);
        win().SetShownDate(day);
        win().RefreshDayList();
    }
    QList<int> categories(const QDate& day)
    {
        QList<int> out;
        for (const auto& t : db().DayTasks(day))
            out << t.category;
        return out;
    }
};

TEST_F(Batch, CategoryModeGivesTheChosenCategoryToTheSelectedRows)
{
    threeTasks(Today());
    selectRows({0, 2});
    // The dialog receives the keys of rows 0 and 2, that is T1 and T3.
    frmBatch d(app->services(), &win(), win().SelectedKeys());
    d.cmbCategory->setVisible(true);
    EXPECT_TRUE(d.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Sorted by name, the first one chosen; each entry keeps its own ID.
    ASSERT_EQ(d.cmbCategory->count(), 3);
    EXPECT_EQ(d.cmbCategory->currentText(), QStringLiteral("Other"));
    d.cmbCategory->setCurrentIndex(d.cmbCategory->findText(QStringLiteral("Personal")));
    // The item data is the category ID 2, not its position in the sorted combo.
    EXPECT_EQ(d.cmbCategory->currentData().toInt(), 2);

    d.cmdOK->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Only the selected rows change, so {1, 3, 1} becomes {2, 3, 2}, and column 1 of the list
    // shows the new names straight after OK.
    EXPECT_EQ(categories(Today()), (QList<int>{2, 3, 2}));
    EXPECT_EQ(row(0).siblingAtColumn(1).data().toString(), QStringLiteral("Personal"));
    EXPECT_EQ(row(1).siblingAtColumn(1).data().toString(), QStringLiteral("Other"));
    EXPECT_EQ(row(2).siblingAtColumn(1).data().toString(), QStringLiteral("Personal"));
}

TEST_F(Batch, DateModeStartsAtTodayAndMovesTheSelectedRowsThere)
{
    const QDate shown = Today().addDays(2);
    threeTasks(shown);
    selectRows({1});
    frmBatch d(app->services(), &win(), win().SelectedKeys());
    d.dtPicker->setVisible(true);
    EXPECT_TRUE(d.dtPicker->calendarPopup());
    // The picker starts at today even though the shown day is two days later.
    EXPECT_EQ(d.dtPicker->date(), Today());

    d.cmdOK->click();
    // T2 moves to today, so it leaves both the shown day and the list.
    EXPECT_EQ(rowTexts(), (QStringList{"T1", "T3"}));
    EXPECT_EQ(daySubjects(shown), (QStringList{"T1", "T3"}));
    EXPECT_EQ(daySubjects(Today()), QStringList{"T2"});
}

TEST_F(Batch, CancelChangesNothingInEitherMode)
{
    threeTasks(Today().addDays(1));
    // Both modes run against the same three tasks; a cancel must leave their subjects and
    // categories as they were.
    for (bool categoryMode : {true, false}) {
        SCOPED_TRACE(categoryMode);
        selectRows({0, 1, 2});
        frmBatch d(app->services(), &win(), win().SelectedKeys());
        (categoryMode ? static_cast<QWidget*>(d.cmbCategory) : d.dtPicker)->setVisible(true);
        d.cmdCancel->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(daySubjects(Today().addDays(1)), (QStringList{"T1", "T2", "T3"}));
        EXPECT_EQ(categories(Today().addDays(1)), (QList<int>{1, 3, 1}));
    }
}

TEST_F(Batch, EscapeDoesNothingAndEnterActsAsOk)
{
    const QDate shown = Today().addDays(2);
    threeTasks(shown);
    selectRows({0});
    frmBatch d(app->services(), &win(), win().SelectedKeys());
    d.dtPicker->setVisible(true);
    d.show();

    // Escape is ignored both in the picker and on the dialog: it stays visible and nothing moves.
    QTest::keyClick(d.dtPicker, Qt::Key_Escape);
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(daySubjects(shown).size(), 3);

    // Return in the picker accepts like OK and moves T1 to today.
    QTest::keyClick(d.dtPicker, Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(daySubjects(Today()), QStringList{"T1"});
}
