/*
 * Checks that, with always-on-top on, showing the about, batch or cleaner dialog clears the main
 * window's stays-on-top flag and that each listed way of closing sets it again. Each case pairs a
 * factory with a closer; the loop opens the dialog, expects the flag off, closes it, and expects
 * the dialog hidden and the flag back.
 */
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "common/AppFixture.h"
#include "dialogs/frmAbout.h"
#include "dialogs/frmBatch.h"
#include "dialogs/frmTaskCleaner.h"

using namespace tivomar;

// With "Always on top" on, an open dialog takes the main window out of the
// top band and every way of closing it puts the window back.
class DialogTopmost : public AppFixture {
protected:
    // The flag is read from the native window handle, as in the other dialog tests.
    bool mainOnTop() { return win().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint); }
};

TEST_F(DialogTopmost, EveryWayOfClosingRestoresTheMainWindow)
{
    addTasks(Today(), {"task"});
    win().RefreshDayList();
    action("mnuAlwaysOnTop")->setChecked(true);
    ASSERT_TRUE(mainOnTop());

    using Closer = std::function<void(QDialog&)>;
    const struct {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> open;
        Closer close;
    } cases[] = {
        {"about, Close", [&] { return std::make_unique<frmAbout>(app->services(), &win()); },
         [](QDialog& d) { static_cast<frmAbout&>(d).cmdClose->click(); }},
        {"about, close box", [&] { return std::make_unique<frmAbout>(app->services(), &win()); },
         [](QDialog& d) { d.close(); }},
        {"about without owner, close box", [&] { return std::make_unique<frmAbout>(app->services(), nullptr); },
         [](QDialog& d) { d.close(); }},
        {"batch, OK",
         [&] {
             auto d = std::make_unique<frmBatch>(app->services(), &win(), win().SelectedKeys());
             // Making the category combo visible puts the dialog in category mode before OK.
             d->cmbCategory->setVisible(true);
             return d;
         },
         [](QDialog& d) { static_cast<frmBatch&>(d).cmdOK->click(); }},
        {"batch, Cancel", [&] { return std::make_unique<frmBatch>(app->services(), &win(), win().SelectedKeys()); },
         [](QDialog& d) { static_cast<frmBatch&>(d).cmdCancel->click(); }},
        {"cleaner, Escape", [&] { return std::make_unique<frmTaskCleaner>(app->services(), &win()); },
         [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"cleaner, close box", [&] { return std::make_unique<frmTaskCleaner>(app->services(), &win()); },
         [](QDialog& d) { d.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The unique_ptr destroys each dialog at the end of its round, after the checks.
        std::unique_ptr<QDialog> d = c.open();
        d->show();
        EXPECT_FALSE(mainOnTop());
        c.close(*d);
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(mainOnTop());
    }
}
