/*
 * Tests for the recurring task dialogs: the template list and the add/edit dialog, which takes the
 * list dialog by reference. Templates are stored as tasks on RecurrentTemplateDate(), their
 * subject prefixed with a recurrence code ending in "]", and templates() reads those subjects.
 * addTemplate opens a fresh dialog, prepares it for adding, applies fill and presses OK. choose
 * picks a recurrence kind the way a user would.
 */
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "common/AppFixture.h"
#include "recurrence/frmAddTaskRecurrent.h"
#include "recurrence/frmRecursiveTasks.h"

using namespace tivomar;

class RecurrentDialogs : public AppFixture {
protected:
    QStringList templates() { return daySubjects(RecurrentTemplateDate()); }

    // Fills a fresh template dialog with `fill` and presses OK.
    void addTemplate(frmRecursiveTasks& list, const std::function<void(frmAddTaskRecurrent&)>& fill)
    {
        frmAddTaskRecurrent d(app->services(), list, win().ShownDate());
        d.PrepareAdd();
        fill(d);
        d.cmdOK->click();
    }
    static void choose(frmAddTaskRecurrent& d, int kind)
    {
        d.cmbRecurrence->setCurrentIndex(kind);
        // QComboBox emits activated only for user choices, so it is emitted by hand to run the
        // dialog's reaction to the new kind.
        emit d.cmbRecurrence->activated(kind);
    }
};

TEST_F(RecurrentDialogs, CodesAreBuiltFromTheChoiceAndRefusalsKeepTheDialogOpen)
{
    frmRecursiveTasks list(app->services(), &win(), win().ShownDate());
    frmAddTaskRecurrent d(app->services(), list, win().ShownDate());
    d.PrepareAdd();
    // 286 is the height with the details hidden; showing the weekday frame makes it 354.
    EXPECT_EQ(d.height(), 286) << "opens with room for the hidden details";
    d.txtSubject->setText(QStringLiteral("   "));
    d.cmdOK->click();
    EXPECT_EQ(messages().shown().last().text, QStringLiteral("Please specify the task subject."));

    d.txtSubject->setText(QStringLiteral("  water plants"));
    // Kind 3 needs at least one weekday, so OK without any is refused and nothing is stored.
    choose(d, 3);
    EXPECT_TRUE(d.fraSpecifiedDays->isVisibleTo(&d));
    EXPECT_EQ(d.height(), 354);
    d.cmdOK->click();
    EXPECT_EQ(messages().shown().last().text, QStringLiteral("Please choose at least one day of the week."));
    EXPECT_TRUE(templates().isEmpty());

    d.chkSunday->setChecked(true);
    // The code is the kind digit 3, one digit per weekday with only the last set for Sunday, then
    // "]".
    EXPECT_EQ(d.BuildRecurrenceCode(), QStringLiteral("30000001]"));
    choose(d, 4);
    EXPECT_FALSE(d.fraSpecifiedDays->isVisibleTo(&d));
    d.cmbDayOfTheMonth->setCurrentIndex(28);
    EXPECT_EQ(d.cmbDayOfTheMonth->currentText(), QStringLiteral("Last Day"));
    // Kind 4 writes the day index as two digits: index 28, "Last Day", gives "428]" and index 0
    // gives "400]".
    EXPECT_EQ(d.BuildRecurrenceCode(), QStringLiteral("428]"));
    d.cmbDayOfTheMonth->setCurrentIndex(0);
    EXPECT_EQ(d.BuildRecurrenceCode(), QStringLiteral("400]"));
    choose(d, 1);
    EXPECT_EQ(d.height(), 286);
    d.cmdOK->click();
    // The stored subject is the code followed by the subject with its leading spaces kept; the
    // list shows the subject alone and "Every workday" for kind 1.
    EXPECT_EQ(templates(), QStringList{"1]  water plants"});  // spaces kept
    EXPECT_EQ(list.lvRecurrentTasks->topLevelItem(0)->text(0), QStringLiteral("  water plants"));
    EXPECT_EQ(list.lvRecurrentTasks->topLevelItem(0)->text(2), QStringLiteral("Every workday"));
}

TEST_F(RecurrentDialogs, ANewTemplateFallingOnTheShownDayAddsAnInstanceAtOnce)
{
    // A workday template added while the Saturday is shown adds no instance for that day.
    const QDate saturday(2026, 3, 14), monday(2026, 3, 16);
    frmRecursiveTasks list(app->services(), &win(), win().ShownDate());
    win().SetShownDate(saturday);
    win().RefreshDayList();
    addTemplate(list, [](frmAddTaskRecurrent& d) {
        d.txtSubject->setText(QStringLiteral("standup"));
        choose(d, 1);
    });
    EXPECT_TRUE(daySubjects(saturday).isEmpty());

    addTasks(monday, {QStringLiteral("standup")});
    win().SetShownDate(monday);
    win().RefreshDayList();
    addTemplate(list, [](frmAddTaskRecurrent& d) {
        d.txtSubject->setText(QStringLiteral("standup"));
        choose(d, 1);
    });
    // On the Monday the new template adds an instance at once although "standup" is already there,
    // and both templates are stored.
    EXPECT_EQ(daySubjects(monday), (QStringList{"standup", "standup"}));  // no duplicate test here
    EXPECT_EQ(rowTexts(), daySubjects(monday));
    EXPECT_EQ(db().FindTask(RecurrentTemplateDate(), 1)->task, QStringLiteral("1]standup"));
    EXPECT_EQ(db().FindTask(RecurrentTemplateDate(), 2)->task, QStringLiteral("1]standup"));
}

TEST_F(RecurrentDialogs, EditChangesOnlyTheTemplateAndRemoveKeepsNumbersDense)
{
    frmRecursiveTasks list(app->services(), &win(), win().ShownDate());
    for (const char* s : {"one", "two", "three"})
        addTemplate(list, [s](frmAddTaskRecurrent& d) { d.txtSubject->setText(QLatin1String(s)); });
    // Each template added here also put an instance on the shown day, in the order the templates
    // were added.
    EXPECT_EQ(daySubjects(Today()), (QStringList{"one", "two", "three"}));

    {
        frmAddTaskRecurrent d(app->services(), list, win().ShownDate());
        // The edit is loaded by the template's key.
        ASSERT_TRUE(d.PrepareEdit(db().FindTask(RecurrentTemplateDate(), 1)->key));
        EXPECT_TRUE(d.editing());
        EXPECT_EQ(d.txtSubject->text(), QStringLiteral("one"));
        d.txtSubject->setText(QStringLiteral("uno"));
        choose(d, 2);
        d.cmdOK->click();
    }
    // The edit rewrites the template's code and subject, but the instance already added keeps
    // "one".
    EXPECT_EQ(templates().first(), QStringLiteral("2]uno"));
    EXPECT_EQ(daySubjects(Today()).first(), QStringLiteral("one"));

    list.lvRecurrentTasks->setCurrentItem(list.lvRecurrentTasks->topLevelItem(1));
    // The Yes answer is queued before the click, since removal asks first.
    messages().setNextAnswer(MsgAnswer::Yes);
    list.cmdRemoveTask->click();
    EXPECT_EQ(messages().shown().last().text, QStringLiteral("Do you really want to delete the selected task?"));
    // Removing the second template moves the third up to position 2, so the positions stay dense.
    EXPECT_EQ(templates(), (QStringList{"2]uno", "0]three"}));
    EXPECT_EQ(db().FindTask(RecurrentTemplateDate(), 2)->task, QStringLiteral("0]three"));
    // As after filling the list, its first row is selected again.
    EXPECT_TRUE(list.lvRecurrentTasks->topLevelItem(0)->isSelected());
    EXPECT_TRUE(list.cmdEdit->isEnabled());
}

// The template dialog has "R&emind me at" only: the task dialog's
// "&Reminder:" label would take Alt+R from "&Recurrence:".
TEST_F(RecurrentDialogs, TemplateDialogHasNoReminderLabel)
{
    // The label texts are gathered from every child QLabel of the dialog.
    frmRecursiveTasks list(app->services(), &win(), win().ShownDate());
    frmAddTaskRecurrent d(app->services(), list, win().ShownDate());
    QStringList texts;
    for (const QLabel* l : d.findChildren<QLabel*>())
        texts << l->text();
    EXPECT_FALSE(texts.contains(QStringLiteral("&Reminder:")));
    EXPECT_EQ(d.chkUseReminder->text(), QStringLiteral("R&emind me at"));
}
