// The print dialog opened from the main window.
#include "PrintDialogFixture.h"

TEST_F(PrintDialog, TheMenuItemItsKeyAndTheToolbarButtonOpenIt)
{
    // Each entry opens the print dialog in a different way: the menu action, Ctrl+P sent to the
    // list, and the toolbar button, tried in turn on the same shown window.
    const std::function<void()> ways[] = {
        [this] { trigger("mnuPrint"); },
        [this] { QTest::keyClick(&list(), Qt::Key_P, Qt::ControlModifier); },
        [this] { win().toolbarButton(frmMain::ToolbarPrint)->click(); },
    };
    win().show();
    int way = 0;
    for (const auto& open : ways) {
        SCOPED_TRACE(way++);
        // The window is made active again before each way, so the key click reaches it after the
        // previous dialog has closed.
        QApplication::setActiveWindow(&win());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&win()));
        bool opened = false;
        WhileModal(open, [&](QWidget* m) {
            opened = m->objectName() == QLatin1String("frmPrint");
            // Rejecting ends the modal dialog, so the loop can go on to the next way.
            qobject_cast<QDialog*>(m)->reject();
        });
        EXPECT_TRUE(opened);
    }
    EXPECT_TRUE(win().toolbarButton(frmMain::ToolbarPrint)->isEnabled());
}

