/*
 * Tests for the add and edit task dialog, driven through the main window's menu actions, checking
 * what lands in the day's task store and the list. runAdd and runEdit queue a zero-delay timer
 * before triggering the action, so the queued callback runs once the dialog has opened. The
 * callback finds the dialog as a child of the main window, lets the test fill it, and rejects it
 * if it is still open. Other tests build the dialog directly to check subject clean-up and
 * category order.
 */
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLocale>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include "common/AppFixture.h"
#include "dialogs/frmAddTask.h"

using namespace tivomar;

class AddTaskDialog : public AppFixture {
protected:
    // Opens the dialog as the user does and lets `fill` act on it while it runs.
    void runAdd(const std::function<void(frmAddTask&)>& fill)
    {
        // A zero-delay single shot runs on a later event-loop pass, after trigger has opened the
        // dialog, so findChild can reach it; it must be queued before trigger is called.
        QTimer::singleShot(0, [&] {
            auto* d = win().findChild<frmAddTask*>();
            ASSERT_NE(d, nullptr);
            fill(*d);
            // Rejecting a dialog that fill left open, such as after a refused OK, makes sure it
            // ends.
            if (d->isVisible())
                d->reject();
        });
        ASSERT_TRUE(trigger("mnuAddTask"));
    }
    // Same as runAdd but through the edit action, which opens the dialog on the selected task.
    void runEdit(const std::function<void(frmAddTask&)>& fill)
    {
        QTimer::singleShot(0, [&] {
            auto* d = win().findChild<frmAddTask*>();
            ASSERT_NE(d, nullptr);
            fill(*d);
            if (d->isVisible())
                d->reject();
        });
        ASSERT_TRUE(trigger("mnuEditTask"));
    }
};

TEST_F(AddTaskDialog, AddsAtTheEndOrTheTopAndSelectsTheAddedTask)
{
    runAdd([](frmAddTask& d) {
        // Index 1 places the task at the top; on an empty day that makes it the only task.
        d.cmbWhereToPlace->setCurrentIndex(1);  // the top, but the day is empty
        d.txtSubject->setText(QStringLiteral("first"));
        d.cmdOK->click();
    });
    // After OK the new task is selected, which is why the edit action becomes enabled.
    EXPECT_EQ(daySubjects(Today()), QStringList{"first"});
    EXPECT_EQ(win().CountSelectedTasks(), 1);
    EXPECT_TRUE(action("mnuEditTask")->isEnabled());

    runAdd([](frmAddTask& d) {
        // The surrounding spaces are kept as typed; this task gets the default end placement and
        // priority 5.
        d.txtSubject->setText(QStringLiteral("  last  "));
        d.sldPriority->setValue(5);
        d.cmdOK->click();
    });
    EXPECT_EQ(selectedTexts(), QStringList{"  last  "});
    runAdd([](frmAddTask& d) {
        d.txtSubject->setText(QStringLiteral("top"));
        d.cmbWhereToPlace->setCurrentIndex(1);
        d.cmdOK->click();
    });
    EXPECT_EQ(selectedTexts(), QStringList{"top"});
    EXPECT_EQ(list().currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("top"));
    // Expected order: "top" placed first, "first" next, and "  last  " appended at the end.
    EXPECT_EQ(daySubjects(Today()), (QStringList{"top", "first", "  last  "}));
    EXPECT_EQ(rowTexts(), daySubjects(Today()));
    // FindTask positions are 1-based, so position 3 is "  last  ", the one given priority 5.
    EXPECT_EQ(db().FindTask(Today(), 3)->priority, 5);
    const auto top = db().FindTask(Today(), 1);
    // A task added with the defaults has no reminder and no notes value.
    EXPECT_FALSE(top->reminderUsed);
    EXPECT_FALSE(top->notes.has_value());
}

TEST_F(AddTaskDialog, BlankSubjectIsRefusedAndCancelWritesNothing)
{
    // A subject of spaces only counts as blank: OK shows one warning and leaves the dialog open.
    runAdd([&](frmAddTask& d) {
        d.txtSubject->setText(QStringLiteral("   "));
        d.cmdOK->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(messages().shown().size(), 1);
        EXPECT_EQ(messages().shown().last().text, QStringLiteral("Please specify the task subject."));
        EXPECT_EQ(messages().shown().last().icon, MsgIcon::Warning);
        d.txtSubject->setText(QStringLiteral("typed"));
        // Escape closes without saving even after a valid subject was typed, so the day stays
        // empty.
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(daySubjects(Today()).isEmpty());
}

TEST_F(AddTaskDialog, PastedLinesBecomeOneLineCutToTheField)
{
    // The clipboard holds CRLF-separated lines; Ctrl+V on the list opens the add dialog with them
    // as the subject.
    QGuiApplication::clipboard()->setText(QStringLiteral("Buy milk\r\nand bread"));
    QTimer::singleShot(0, [&] {
        auto* d = win().findChild<frmAddTask*>();
        ASSERT_NE(d, nullptr);
        // The line breaks are dropped without a space being put in their place.
        EXPECT_EQ(d->txtSubject->text(), QStringLiteral("Buy milkand bread"));
        d->reject();
    });
    QTest::keyClick(&list(), Qt::Key_V, Qt::ControlModifier);

    // Built directly: 150 a's, a newline and 100 b's is 251 characters, 250 with the break
    // removed, then cut to 200.
    frmAddTask d(app->services(), &win(), win().ShownDate());
    d.SetSubject(QString(150, u'a') + QStringLiteral("\n") + QString(100, u'b'));
    EXPECT_EQ(d.txtSubject->text().size(), 200);
    EXPECT_FALSE(d.txtSubject->text().contains(u'\n'));
    d.txtSubject->setText(QStringLiteral("one\ntwo"));
    EXPECT_EQ(d.txtSubject->text(), QStringLiteral("onetwo"));
    // The breaks go before the cut, so they take no room from the text.
    d.SetSubject(QString(100, u'a') + QStringLiteral("\r\n") + QString(100, u'b'));
    EXPECT_EQ(d.txtSubject->text(), QString(100, u'a') + QString(100, u'b'));
    // 199 a's, CRLF and 5 b's gives 204 once the breaks are removed, and the 200-character cut
    // keeps just one b.
    d.SetSubject(QString(199, u'a') + QStringLiteral("\r\n") + QString(5, u'b'));
    EXPECT_EQ(d.txtSubject->text(), QString(199, u'a') + QStringLiteral("b"));
}

// Categories are offered in the user's alphabetical order, whatever the
// letter case or accents.
TEST_F(AddTaskDialog, CategoriesAreListedAlphabetically)
{
    for (const char* name : {"zeta", "apple", "\xc3\x84rger"})
        db().AddCategory(QString::fromUtf8(name), 0);
    // The German locale is the default only while the dialog is built, so its combo is sorted
    // under that collation; the old default is restored at once for the rest of the test.
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    frmAddTask d(app->services(), &win(), win().ShownDate());
    QLocale::setDefault(before);
    QStringList shown;
    for (int i = 0; i < d.cmbCategory->count(); ++i)
        shown << d.cmbCategory->itemText(i);
    // The accented name sorts right after apple, and lower- and upper-case names interleave by
    // letter rather than by case.
    EXPECT_EQ(shown, (QStringList{"apple", QString::fromUtf8("\xc3\x84rger"), "Other", "Personal", "Work", "zeta"}));
}

TEST_F(AddTaskDialog, EditRewritesTheFieldsButNeverTheDayOrPosition)
{
    // Task 2 gets a reminder at "090500" and then a category that is removed, leaving it with an
    // ID no category has.
    addTasks(Today(), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    db().SetReminder(Today(), 2, true, QStringLiteral("090500"));
    const int gone = db().AddCategory(QStringLiteral("Aardvark"), 0x123456);
    db().SetCategory(Today(), 2, gone);
    db().RemoveCategory(gone);
    win().RefreshDayList();
    selectRows({1});

    runEdit([](frmAddTask& d) {
        EXPECT_TRUE(d.editing());
        EXPECT_FALSE(d.cmbWhereToPlace->isVisibleTo(&d));
        EXPECT_TRUE(d.chkUseReminder->isChecked());
        EXPECT_EQ(d.dtTime->time(), QTime(9, 5, 0));
        // With its category gone, the combo falls back to the first name in sort order, "Other",
        // which is stored as ID 3 on save.
        EXPECT_EQ(d.cmbCategory->currentText(), QStringLiteral("Other"));  // first by name
        // Quotes, an apostrophe, angle brackets and non-Latin letters must be stored unchanged.
        d.txtSubject->setText(QStringLiteral("b \"quoted\" it's <b> Ωμέγα"));
        d.chkUseReminder->setChecked(false);
        d.chkTaskIsDone->setChecked(true);
        d.cmdOK->click();
    });
    const auto t = db().FindTask(Today(), 2);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->task, QStringLiteral("b \"quoted\" it's <b> Ωμέγα"));
    EXPECT_FALSE(t->reminderUsed);
    // Turning the reminder off also resets the stored time to EmptyFieldText().
    EXPECT_EQ(t->reminderTime, EmptyFieldText());
    EXPECT_EQ(t->category, 3);
    EXPECT_TRUE(t->done);
    // An edit keeps the day's task count and the task's position, so it is still found at position
    // 2.
    EXPECT_EQ(daySubjects(Today()).size(), 3);
    EXPECT_EQ(messages().shown().size(), 0);  // no reminder question from an edit

    runEdit([](frmAddTask& d) {
        d.chkUseReminder->setChecked(true);
        d.dtTime->setTime(QTime(14, 30, 5));
        d.cmdOK->click();
    });
    // The time is stored as six digits, hours then minutes then seconds: 14:30:05 becomes
    // "143005".
    EXPECT_EQ(db().FindTask(Today(), 2)->reminderTime, QStringLiteral("143005"));
}
