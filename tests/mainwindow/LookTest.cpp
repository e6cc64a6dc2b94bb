// What the main window shows: a picture of its own on every notes toolbar
// button, and all of them in view at the default size.
#include <QImage>
#include <QSet>
#include <QScopeGuard>
#include <QToolBar>

#include "desktop/frmPopUpMenu.h"

#include "common/AppFixture.h"
#include "notes/NotesPanel.h"

using namespace tivomar;

class Look : public AppFixture {};

TEST_F(Look, EveryNotesButtonHasItsOwnPictureAndShows)
{
    QCoreApplication::processEvents();
    QToolBar* bar = win().notesPanel->ToolbarRTF;
    QSet<QByteArray> pictures;
    int buttons = 0;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator())
            continue;
        ++buttons;
        SCOPED_TRACE(a->objectName().toStdString());
        ASSERT_FALSE(a->icon().isNull());
        const QImage img = a->icon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
        pictures.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()));
        QWidget* button = bar->widgetForAction(a);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible()) << "behind the overflow arrow";
    }
    EXPECT_EQ(buttons, 14);
    EXPECT_EQ(pictures.size(), 14) << "two buttons share a picture";
}

// Without an icon theme (a bare window manager) every item that has a
// picture elsewhere still has one of the program's own.
TEST_F(Look, SettingsItemsHaveAPictureWithoutAnIconTheme)
{
    const QString theme = QIcon::themeName();
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    const auto restore = qScopeGuard([&] { QIcon::setThemeName(theme); });
    win().AssignMenuIcons();
    tivomar::frmPopUpMenu tray(app->services(), win(),
                               tivomar::TrayRoutes{win().mnuAddTask, win().mnuSettings, win().mnuHelpFile},
                               *app);
    for (QAction* a : {win().mnuSettings, tray.mnuSettings, tray.mnuAddTask, tray.mnuExit}) {
        SCOPED_TRACE(a->objectName().toStdString());
        EXPECT_FALSE(a->icon().pixmap(QSize(16, 16)).isNull());
    }
}

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>

#include "recurrence/frmAddTaskRecurrent.h"
#include "recurrence/frmRecursiveTasks.h"

// The template dialog's weekday names show whole.
TEST_F(Look, WeekdayNamesOfTheTemplateDialogAreNotClipped)
{
    QFont big = QApplication::font();
    for (int points : {9, 14}) {
        SCOPED_TRACE(points);
        QFont f = big;
        f.setPointSize(points);
        QApplication::setFont(f);
        frmRecursiveTasks list(app->services(), &win(), win().ShownDate());
        frmAddTaskRecurrent dialog(app->services(), list, win().ShownDate());
        dialog.PrepareAdd();
        dialog.show();
        dialog.fraSpecifiedDays->show();
        dialog.adjustSize();
        QCoreApplication::processEvents();
        for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
            if (!box->objectName().startsWith(QLatin1String("chk")) || !box->isVisible())
                continue;
            EXPECT_GE(box->width(), box->sizeHint().width()) << box->objectName().toStdString();
        }
        dialog.reject();
    }
    QApplication::setFont(big);
}
