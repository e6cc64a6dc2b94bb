// The find window over the running program, and the iCalendar export
// opened from the main window.
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "base/DateText.h"
#include "common/AppFixture.h"
#include "common/WhileModal.h"
#include "export/frmExportICalendar.h"
#include "find/frmFind.h"
#include "widgets/DesktopServices.h"

using namespace tivomar;

namespace {

class FindWindow : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        addTasks(Today(), {QStringLiteral("Today's task")});
        addTasks(Day, {QStringLiteral("Letter to the bank"), QStringLiteral("Ärger mit dem Vermieter"),
                       QStringLiteral("Καλημέρα στη γειτονιά")});
        ops().AddTaskRecord(QStringLiteral("0]Ärger every day"), RecurrentTemplateDate(), 3, 1, false, QString(),
                            1, false);
        win().show();
        QApplication::setActiveWindow(&win());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&win()));
    }

    frmFind* open()
    {
        QApplication::setActiveWindow(&win());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&win()));
        QTest::keyClick(&list(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        auto* find = win().findChild<frmFind*>();
        EXPECT_NE(find, nullptr);
        if (find) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(find));
        }
        return find;
    }

    // Types into the search box and waits for the results to follow.
    QStringList typeAndWait(frmFind* find, const QString& words)
    {
        find->txtFind->clear();
        // QTest types ASCII only; other text arrives as an input method
        // would hand it over.
        bool ascii = true;
        for (const QChar c : words)
            ascii = ascii && c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(find->txtFind, words);
        else
            find->txtFind->insert(words);
        // Emptied here, so that what comes next is the new search's answer.
        find->lvResults->clear();
        find->lblStatus->clear();
        waitUntil([&] { return !find->lblStatus->text().isEmpty(); });
        QStringList subjects;
        for (int i = 0; i < find->lvResults->topLevelItemCount(); ++i)
            subjects << find->lvResults->topLevelItem(i)->text(1);
        return subjects;
    }

    QString selectedSubject()
    {
        const QStringList selected = selectedTexts();
        return selected.size() == 1 ? selected[0] : QString();
    }

    const QDate Day = Today().addDays(-40);
};

}  // namespace

TEST_F(FindWindow, ResultsAsYouTypeAndEnterShowsTheTaskInItsDay)
{
    frmFind* find = open();
    ASSERT_NE(find, nullptr);
    EXPECT_FALSE(find->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // A template with the same word is no result; case and accents do not count.
    EXPECT_EQ(typeAndWait(find, QStringLiteral("arger")), QStringList({"Ärger mit dem Vermieter"}));
    QTreeWidgetItem* row = find->lvResults->topLevelItem(0);
    EXPECT_EQ(row->text(0), DateText(Day));
    EXPECT_EQ(row->text(2), QStringLiteral("Work"));
    EXPECT_EQ(row->checkState(1), Qt::Unchecked);

    QTest::keyClick(find->txtFind, Qt::Key_Return);
    EXPECT_EQ(win().ShownDate(), Day);
    EXPECT_EQ(selectedSubject(), QStringLiteral("Ärger mit dem Vermieter"));
    EXPECT_TRUE(find->isVisible()) << "the window stays open for the next search";

    // The next one, in Greek without its accent, chosen by a double click.
    EXPECT_EQ(typeAndWait(find, QStringLiteral("καλημερα")), QStringList({"Καλημέρα στη γειτονιά"}));
    win().SetShownDate(Today());
    win().RefreshDayList();
    row = find->lvResults->topLevelItem(0);
    find->lvResults->doItemsLayout();  // rows have places once laid out
    const QRect rect = find->lvResults->visualItemRect(row);
    ASSERT_TRUE(rect.isValid());
    // The row is clicked (taken) first, then double-clicked.
    QTest::mouseClick(find->lvResults->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(find->lvResults->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(win().ShownDate(), Day);
    EXPECT_EQ(selectedSubject(), QStringLiteral("Καλημέρα στη γειτονιά"));

    // Opening again brings the same window forward.
    trigger("mnuFind");
    EXPECT_EQ(win().findChildren<frmFind*>().size(), 1);
    EXPECT_TRUE(messages().shown().isEmpty());

    // Closed, it is gone; the next Find opens a new one.
    find->cmdClose->click();
    EXPECT_TRUE(waitUntil([&] { return win().findChildren<frmFind*>().isEmpty(); }));
    ASSERT_NE(open(), nullptr);
}

// The window does not stay over the task it has just shown.
TEST_F(FindWindow, MovesOffTheTaskItShows)
{
    frmFind* find = open();
    ASSERT_NE(find, nullptr);
    ASSERT_EQ(typeAndWait(find, QStringLiteral("bank")), QStringList({"Letter to the bank"}));
    // Over the top of the list, where the shown task's row will be.
    find->move(win().frameGeometry().topLeft());
    QCoreApplication::processEvents();
    QTest::keyClick(find->txtFind, Qt::Key_Return);
    ASSERT_EQ(selectedSubject(), QStringLiteral("Letter to the bank"));
    const QModelIndexList selected = list().selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    const QRect item = list().visualRect(selected[0]);
    const QRect onScreen(list().viewport()->mapToGlobal(item.topLeft()), item.size());
    EXPECT_TRUE(waitUntil([&] { return !find->frameGeometry().intersects(onScreen); }))
        << "the row is still under the find window";
    EXPECT_TRUE(find->isVisible());
}

TEST_F(FindWindow, ATaskRemovedAfterTheSearchIsReportedAndLeavesTheResults)
{
    frmFind* find = open();
    ASSERT_NE(find, nullptr);
    ASSERT_EQ(typeAndWait(find, QStringLiteral("letter")), QStringList({"Letter to the bank"}));
    ops().RemoveTask(Day, 1);
    win().SetShownDate(Today());
    win().RefreshDayList();

    messages().clearShown();
    QTest::keyClick(find->txtFind, Qt::Key_Return);
    ASSERT_EQ(messages().shown().size(), 1);
    EXPECT_EQ(messages().shown()[0].text,
              QStringLiteral("The task \"Letter to the bank\" no longer exists: it was removed after the search."));
    EXPECT_EQ(win().ShownDate(), Today()) << "nothing else is shown";
    EXPECT_EQ(find->lvResults->topLevelItemCount(), 0);
    EXPECT_EQ(find->lblStatus->text(), QStringLiteral("No task holds these words."));
}

TEST_F(FindWindow, UndoneOnlyLeavesDoneTasksOut)
{
    ops().ApplyToTasks(Day, {2}, TaskField::Done, 1);
    frmFind* find = open();
    ASSERT_NE(find, nullptr);
    ASSERT_EQ(typeAndWait(find, QStringLiteral("vermieter")), QStringList({"Ärger mit dem Vermieter"}));
    EXPECT_EQ(find->lvResults->topLevelItem(0)->checkState(1), Qt::Checked);
    find->chkUndoneOnly->click();
    EXPECT_EQ(find->lvResults->topLevelItemCount(), 0);
}

TEST_F(FindWindow, ExportToICalendarWritesTheChosenMonth)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("march"));  // ".ics" is added
    app->desktop().setNextSaveFile(path);
    bool exported = false;
    WhileModal([this] { trigger("mnuExportICalendar"); },
               [&](QWidget* m) {
                   auto* dialog = qobject_cast<frmExportICalendar*>(m);
                   ASSERT_NE(dialog, nullptr);
                   // The shown month is offered.
                   EXPECT_EQ(dialog->dtDate->date(), QDate(2026, 3, 1));
                   EXPECT_EQ(dialog->dtDate2->date(), QDate(2026, 3, 31));
                   dialog->dtDate->setDate(Day);
                   dialog->chkTemplates->setChecked(true);
                   dialog->cmdExport->click();
                   exported = !dialog->isVisible();
               });
    EXPECT_TRUE(exported);
    QFile file(path + QStringLiteral(".ics"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray calendar = file.readAll();
    EXPECT_EQ(calendar.count("BEGIN:VTODO"), 5);
    EXPECT_TRUE(calendar.contains("RRULE:FREQ=DAILY"));
    EXPECT_TRUE(calendar.contains("SUMMARY:Ärger mit dem Vermieter\r\n"));
}

TEST_F(FindWindow, AQuitWithTheFindWindowOpenShutsDownInOrder)
{
    frmFind* find = open();
    ASSERT_NE(find, nullptr);
    ASSERT_EQ(typeAndWait(find, QStringLiteral("bank")), QStringList({"Letter to the bank"}));
    // Typing goes on while the quit is asked for.
    QTest::keyClicks(find->txtFind, QStringLiteral(" let"));
    app->RequestExit();
    expectOrderlyShutdown(1);
}
