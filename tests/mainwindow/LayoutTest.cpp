// The main window's layout: the splitter's bounds and stored height, the
// notes panel switch, the minimum size and the topmost state.
#include <QMouseEvent>
#include <QSplitter>
#include <QTextEdit>
#include <QToolBar>
#include <QWindow>

#include "base/WindowPlacement.h"
#include "common/AppFixture.h"
#include "notes/NotesPanel.h"

using namespace tivomar;

// Helpers read the "General" section of the settings file, the notes editor's height and the
// window's outer frame height, which the splitter bounds are measured against.
class Layout : public AppFixture {
protected:
    tivomar::SettingsFile& settings() { return app->services().settings; }
    QString general(const char* key) { return settings().ReadSetting(QStringLiteral("General"), QLatin1String(key)); }
    int editor() { return win().notes()->rtfNotes->height(); }
    int outer() { return win().frameGeometry().height(); }
    // A synthetic left-button release on splitter handle 1. The test reads RTFNotesHeight right
    // after it, because setSizes alone moves no mouse.
    void releaseSizer()
    {
        QWidget* handle = win().notesSizer()->handle(1);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(2, 2), handle->mapToGlobal(QPointF(2, 2)),
                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &up);
    }
    // Asks for a notes pane of the given height and gives the rest of the current total to the
    // list. With sizes {400, 150}, dragSizerTo(5000) asks for {-4450, 5000}, and the window must
    // clamp it.
    void dragSizerTo(int notesPanelHeight)
    {
        const QList<int> s = win().notesSizer()->sizes();
        win().notesSizer()->setSizes({s[0] + s[1] - notesPanelHeight, notesPanelHeight});
        QCoreApplication::processEvents();
    }
    // Both the native window's flags and the widget's flags must carry the hint. A null window
    // handle counts as not on top.
    bool onTop()
    {
        return win().windowHandle() && win().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)
               && win().windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    }
};

TEST_F(Layout, SplitterStaysInsideItsBoundsAndItsHeightSurvivesARestart)
{
    win().resize(500, 600);
    QCoreApplication::processEvents();
    ASSERT_TRUE(win().isVisible());

    dragSizerTo(5000);  // far up
    // Dragged far up, the editor stops NotesMargin short of the frame. Dragged far down, it stops
    // at NotesMinimum.
    EXPECT_EQ(editor(), outer() - frmMain::NotesMargin);
    dragSizerTo(0);  // far down
    EXPECT_EQ(editor(), frmMain::NotesMinimum);

    dragSizerTo(200);
    const int chosen = editor();
    ASSERT_GT(chosen, frmMain::NotesMinimum);
    releaseSizer();
    const int stored = general("RTFNotesHeight").toInt();
    // The height is stored in twips and compared after conversion at the screen's vertical logical
    // DPI.
    EXPECT_EQ(TwipsToPixels(stored, win().screen()->logicalDotsPerInchY()), chosen);

    // Shrinking the window takes the editor down with it.
    win().resize(500, 400);
    QCoreApplication::processEvents();
    EXPECT_LE(editor(), outer() - frmMain::NotesMargin);
    win().resize(500, 600);
    QCoreApplication::processEvents();

    // After a full shutdown and a fresh start, the editor must come back at the height that was
    // released.
    app->ShutdownApp();
    start();
    waitUntil([&] { return win().isVisible(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(editor(), chosen);
}

TEST_F(Layout, NotesPanelSwitchHidesTheEditorAndTheListGrows)
{
    QCoreApplication::processEvents();
    const int listBefore = list().height();
    const int editorBefore = editor();
    ASSERT_TRUE(action("mnuNotesPanel")->isChecked());

    action("mnuNotesPanel")->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(win().notes()->isVisible());
    EXPECT_FALSE(win().notes()->ToolbarRTF->isVisible());
    // The list gains more than the editor's height alone, because the RTF toolbar is hidden as
    // well.
    EXPECT_GT(list().height(), listBefore + editorBefore);
    EXPECT_EQ(general("ViewNotesPanel"), QStringLiteral("0"));

    // Kept across a restart, and the editor comes back at its height.
    app->ShutdownApp();
    start();
    waitUntil([&] { return win().isVisible(); });
    EXPECT_FALSE(action("mnuNotesPanel")->isChecked());
    EXPECT_FALSE(win().notes()->isVisible());
    action("mnuNotesPanel")->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(win().notes()->isVisible());
    EXPECT_EQ(general("ViewNotesPanel"), QStringLiteral("1"));
    // A margin of 2 pixels allows for rounding through the stored value.
    EXPECT_NEAR(editor(), editorBefore, 2);
}

TEST_F(Layout, WindowCannotBeMadeSmallerThanItsMinimum)
{
    win().resize(100, 100);
    QCoreApplication::processEvents();
    // A resize to 100 by 100 is held at the minimum of 379 by 380.
    EXPECT_EQ(win().size(), QSize(379, 380));
}

TEST_F(Layout, AlwaysOnTopStoredAtStartCanBeSwitchedOffAndYieldsToDialogs)
{
    action("mnuAlwaysOnTop")->trigger();
    EXPECT_EQ(general("AlwaysOnTop"), QStringLiteral("1"));
    app->ShutdownApp();
    start();
    waitUntil([&] { return win().isVisible(); });
    ASSERT_TRUE(action("mnuAlwaysOnTop")->isChecked());
    EXPECT_TRUE(waitUntil([&] { return onTop(); }));

    // Around a dialog the window leaves the top band and comes back.
    win().SetMainTopmost(false);
    EXPECT_FALSE(win().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    win().SetMainTopmost(true);
    EXPECT_TRUE(onTop());

    action("mnuAlwaysOnTop")->trigger();
    EXPECT_FALSE(win().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(win().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(general("AlwaysOnTop"), QStringLiteral("0"));
    // A hide and show (the tray) keeps it off.
    win().hide();
    win().show();
    EXPECT_FALSE(win().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}
