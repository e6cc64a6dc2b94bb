// Undo and redo of list changes from the To-Do List menu and the keys.
#include <QTest>
#include <QTextEdit>

#include "common/AppFixture.h"
#include "notes/NotesPanel.h"

using namespace tivomar;

namespace {

// Adds focusList, which shows and activates the main window and waits until the task list holds
// keyboard focus, so key clicks reach the list's shortcuts and not another widget.
class UndoCommands : public AppFixture {
protected:
    void focusList()
    {
        win().show();
        QApplication::setActiveWindow(&win());
        list().setFocus();
        ASSERT_TRUE(waitUntil([&] { return list().hasFocus(); }));
    }
};

}  // namespace

TEST_F(UndoCommands, TheMenuNamesTheChangeAndPutsTheRemovedTasksBack)
{
    addTasks(Today(), {"a", "b", "c", "d"});
    win().RefreshDayList();
    EXPECT_FALSE(action("mnuUndoChange")->isEnabled());

    // Removing rows 0, 2 and 3 of four leaves only b; the yes answer is queued before the
    // confirmation appears.
    selectRows({0, 2, 3});
    messages().setNextAnswer(MsgAnswer::Yes);
    ASSERT_TRUE(trigger("mnuRemoveTask"));
    ASSERT_EQ(rowTexts(), (QStringList{"b"}));
    // The undo item's text names the command and the number of tasks it removed.
    EXPECT_EQ(action("mnuUndoChange")->text(), QStringLiteral("U&ndo Remove 3 Tasks"));

    ASSERT_TRUE(trigger("mnuUndoChange"));
    EXPECT_EQ(rowTexts(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(selectedTexts(), (QStringList{"a", "c", "d"})) << "the rows that came back are selected";
    EXPECT_EQ(action("mnuRedoChange")->text(), QStringLiteral("Red&o Remove 3 Tasks"));
    // After its only step is undone the stack has nothing left to undo, so the item disables while
    // redo takes over the name.
    EXPECT_FALSE(action("mnuUndoChange")->isEnabled());

    ASSERT_TRUE(trigger("mnuRedoChange"));
    EXPECT_EQ(rowTexts(), (QStringList{"b"}));
}

TEST_F(UndoCommands, UndoShowsTheDayItChanged)
{
    addTasks(Today(), {"a", "b"});
    win().RefreshDayList();
    selectRows({1});
    ASSERT_TRUE(trigger("mnuMoveToNextDay"));
    // Moving to another day before undoing checks that undo switches the shown date back to the
    // day the change was made on.
    win().SetShownDate(Today().addDays(5));
    win().RefreshDayList();

    ASSERT_TRUE(trigger("mnuUndoChange"));
    EXPECT_EQ(win().ShownDate(), Today());
    EXPECT_EQ(rowTexts(), (QStringList{"a", "b"}));
    // The moved task must also be gone from the next day.
    EXPECT_TRUE(daySubjects(Today().addDays(1)).isEmpty());
}

TEST_F(UndoCommands, CtrlZUndoesInTheListAndStaysTheEditorsOwnInTheNotes)
{
    addTasks(Today(), {"a", "b"});
    win().RefreshDayList();
    selectRows({0});
    ASSERT_TRUE(trigger("mnuMoveDown"));
    ASSERT_EQ(rowTexts(), (QStringList{"b", "a"}));

    // In the notes, the keys go to the editor: the list stays as it is.
    QTextEdit* notes = win().notes()->rtfNotes;
    notes->setFocus();
    ASSERT_TRUE(waitUntil([&] { return notes->hasFocus(); }));
    QTest::keyClicks(notes, QStringLiteral("xy"));
    // Ctrl+Z here undoes the typing inside the editor; the list order must not change.
    QTest::keyClick(notes, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rowTexts(), (QStringList{"b", "a"}));
    EXPECT_FALSE(notes->toPlainText().contains(QStringLiteral("xy")));

    focusList();
    QTest::keyClick(&list(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rowTexts(), (QStringList{"a", "b"}));
    // Ctrl+Shift+Z redoes, and after another undo Ctrl+Y redoes as well, so both redo keys are
    // bound.
    QTest::keyClick(&list(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rowTexts(), (QStringList{"b", "a"}));
    QTest::keyClick(&list(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&list(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(rowTexts(), (QStringList{"b", "a"}));
}
