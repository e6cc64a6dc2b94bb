// What the main window shows: a picture of its own on every notes toolbar
// button, and all of them in view at the default size.
#include <QImage>
#include <QLabel>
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
    QToolBar* bar = win().notes()->ToolbarRTF;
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
                               tivomar::TrayRoutes{action("mnuAddTask"), action("mnuSettings"), action("mnuHelpFile")},
                               *app);
    for (QAction* a : {action("mnuSettings"), tray.mnuSettings, tray.mnuAddTask, tray.mnuExit}) {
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

#include "widgets/CategoryColor.h"

// Category colours as text on the list's actual base: the stored colour
// where it reads, a lighter or darker one of the same hue where it would
// not (the blue "Other" on a dark palette).
TEST_F(Look, CategoryTextReadsOnLightAndDarkBases)
{
    const qint32 red = 255, green = 32768, blue = 16711680, yellow = 0x00FFFF;
    for (const QColor& base : {QColor(Qt::white), QColor(0x23, 0x26, 0x29), QColor(Qt::black)}) {
        SCOPED_TRACE(base.name().toStdString());
        QPalette p;
        p.setColor(QPalette::Base, base);
        p.setColor(QPalette::Text, base.lightness() < 128 ? Qt::white : Qt::black);
        for (qint32 stored : {red, green, blue, yellow, tivomar::SystemButtonTextColor}) {
            const QColor c = tivomar::CategoryTextColor(stored, p);
            EXPECT_GE(tivomar::ContrastRatio(c, base), 3.0) << stored;
            if (tivomar::ContrastRatio(tivomar::StoredColorToQColor(stored, p), base) >= 3.0) {
                EXPECT_EQ(c, tivomar::StoredColorToQColor(stored, p)) << "a readable choice is kept";
            }
        }
    }
    EXPECT_EQ(tivomar::CategoryTextColor(blue, [] {
                  QPalette p;
                  p.setColor(QPalette::Base, Qt::white);
                  return p;
              }()),
              QColor(0, 0, 255));

    // The day list drawn on a dark base.
    ASSERT_EQ(db().FindCategory(3)->name, QStringLiteral("Other"));
    ops().AddTaskRecord(QStringLiteral("other"), Today(), 3, 3, false, QString(), ops().NextOrderId(Today()), false);
    QPalette dark = list().palette();
    dark.setColor(QPalette::Base, QColor(0x23, 0x26, 0x29));
    dark.setColor(QPalette::Text, Qt::white);
    list().setPalette(dark);
    win().RefreshDayList();
    ASSERT_EQ(rowCount(), 1);
    EXPECT_GE(tivomar::ContrastRatio(row(0).data(Qt::ForegroundRole).value<QColor>(), dark.color(QPalette::Base)), 3.0);
}

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

// An unticked box stands out from the base it is drawn on, dark or light.
TEST_F(Look, UntickedBoxesShowOnDarkAndLightBases)
{
    // On a light base the style's own grey edge is kept as it is.
    for (const auto& [window, base, text, wanted] :
         {std::tuple{QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x2a, 0x2a), QColor(Qt::white), 3.0},
          std::tuple{QColor(0xef, 0xef, 0xef), QColor(Qt::white), QColor(Qt::black), 1.5}}) {
        SCOPED_TRACE(base.name().toStdString());
        QPalette p;
        p.setColor(QPalette::Window, window);
        p.setColor(QPalette::Base, base);
        p.setColor(QPalette::Text, text);
        for (auto element : {QStyle::PE_IndicatorItemViewItemCheck, QStyle::PE_IndicatorCheckBox}) {
            QStyleOptionButton box;
            box.rect = QRect(2, 2, 16, 16);
            box.state = QStyle::State_Enabled | QStyle::State_Off;
            box.palette = p;
            QImage img(20, 20, QImage::Format_RGB32);
            img.fill(base);
            {
                QPainter painter(&img);
                QApplication::style()->drawPrimitive(element, &box, &painter, nullptr);
            }
            double best = 1;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    best = std::max(best, tivomar::ContrastRatio(img.pixelColor(x, y), base));
            EXPECT_GE(best, wanted) << "the box's edge does not show, element " << int(element);
        }
    }
}

#include "widgets/DialogBanner.h"

// A dialog's banner shows its whole title, however long.
TEST_F(Look, BannerTitlesAreNotClipped)
{
    for (const char* title : {"Tivomar Settings", "Add Recurrent Task", "Sync with a CalDAV Server"}) {
        QWidget dialog;
        const DialogBanner banner =
            MakeDialogBanner(&dialog, QString::fromLatin1(title), "lblTitle", "lblTitleShaddow");
        for (QLabel* label : {banner.title, banner.shadow})
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << title;
    }
}
