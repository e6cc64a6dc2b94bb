// What a keyboard alone reaches in the main window: the toolbar, and a way
// out of the notes, where Tab types a tab.
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "common/AppFixture.h"
#include "notes/NotesPanel.h"

using namespace tivomar;

// Each test starts with one task, T1, in a shown window that is made active and waited on, since
// focus changes and key clicks need an active window; ShowFoundTask then brings up that task by
// its database key.
class KeyboardReach : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        addTasks(Today(), {QStringLiteral("T1")});
        win().show();
        QApplication::setActiveWindow(&win());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&win()));
        ASSERT_TRUE(win().ShowFoundTask(db().DayTasks(Today()).value(0).key));
    }
    QTextEdit* notes() { return win().notes()->rtfNotes; }
};

// Tab through the window (Ctrl+Tab out of the notes) comes to the toolbar.
TEST_F(KeyboardReach, TabFromTheListReachesTheToolbar)
{
    list().setFocus();
    ASSERT_TRUE(waitUntil([&] { return list().hasFocus(); }));
    bool reached = false;
    // Tab is pressed at most 40 times; in the notes plain Tab would type a tab, so Ctrl+Tab is
    // sent there. The loop stops once the focused widget's object name starts with "isbToolbar(".
    for (int i = 0; i < 40 && !reached; ++i) {
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        QTest::keyClick(at, Qt::Key_Tab, at == notes() ? Qt::ControlModifier : Qt::NoModifier);
        reached = QApplication::focusWidget()
            && QApplication::focusWidget()->objectName().startsWith(QLatin1String("isbToolbar("));
    }
    EXPECT_TRUE(reached) << "no toolbar button takes the focus";
    // Empty notes show that Ctrl+Tab left the editor without typing into it.
    EXPECT_TRUE(notes()->toPlainText().isEmpty());
}

TEST_F(KeyboardReach, TabTypesATabInTheNotesAndCtrlTabLeavesThem)
{
    ASSERT_TRUE(notes()->isEnabled());
    notes()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return notes()->hasFocus(); }));
    // Plain Tab is typed into the text as "\t" and the focus stays in the notes.
    QTest::keyClick(notes(), Qt::Key_Tab);
    EXPECT_TRUE(notes()->hasFocus());
    EXPECT_EQ(notes()->toPlainText(), QStringLiteral("\t"));

    QTest::keyClick(notes(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(notes()->hasFocus()) << "Ctrl+Tab stays in the notes";
    EXPECT_EQ(notes()->toPlainText(), QStringLiteral("\t"));

    notes()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return notes()->hasFocus(); }));
    // Ctrl+Shift+Tab goes through Key_Backtab; the text must still hold only the one tab from
    // before.
    QTest::keyClick(notes(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(notes()->hasFocus()) << "Ctrl+Shift+Tab stays in the notes";
    EXPECT_EQ(notes()->toPlainText(), QStringLiteral("\t"));
}
