/*
 * Builds the two bare Qt windows used as anchors for the start-up and idle figures. Each holds
 * only fixed content. Each function builds its window on the stack and passes it to RunShown.
 * RunShown shows the window, queues the "started" line for the event loop's first pass, and blocks
 * in QApplication::exec until the loop ends. A QApplication must therefore exist before either
 * function is called.
 */
#include "BareWindows.h"

#include <QApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

int RunShown(QWidget& window)
{
    window.show();
    // A zero-delay single shot fires only once the event loop runs, so "started" comes after the
    // window is shown and the loop has been entered. The flush makes the line visible at once to a
    // reader on a pipe.
    QTimer::singleShot(0, [] {
        std::printf("started\n");
        std::fflush(stdout);
    });
    return QApplication::exec();
}

}  // namespace

int RunBareWindow()
{
    QWidget window;
    window.resize(800, 600);
    return RunShown(window);
}

int RunBareMainWindow()
{
    QMainWindow window;
    window.resize(470, 560);
    const char* const menus[] = {"&File", "&View", "&Options", "&Tasks", "&Notes", "&Help"};
    for (const char* title : menus) {
        QMenu* menu = window.menuBar()->addMenu(QLatin1String(title));
        for (int i = 0; i < 8; ++i) {
            QAction* a = menu->addAction(QStringLiteral("Command %1").arg(i + 1));
            // Key_A + i gives Ctrl+A through Ctrl+H for the eight commands. The same eight
            // shortcuts repeat in all six menus.
            a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_A + i)));
            // The separator follows the fourth command, splitting each menu into two groups of
            // four.
            if (i == 3)
                menu->addSeparator();
        }
    }

    // Every widget below is parented to central or to split, and central becomes the window's
    // central widget. So all of them are deleted with the stack window when the function returns.
    auto* central = new QWidget(&window);
    auto* column = new QVBoxLayout(central);
    auto* row = new QHBoxLayout;
    const QStyle::StandardPixmap icons[] = {
        QStyle::SP_FileDialogNewFolder, QStyle::SP_FileDialogDetailedView, QStyle::SP_TrashIcon,
        QStyle::SP_ArrowUp,             QStyle::SP_ArrowDown,              QStyle::SP_BrowserReload,
        QStyle::SP_ArrowLeft,           QStyle::SP_ArrowRight,             QStyle::SP_DialogSaveButton,
    };
    for (int i = 0; i < 9; ++i) {
        auto* b = new QToolButton(central);
        b->setIcon(window.style()->standardIcon(icons[i]));
        b->setIconSize(QSize(24, 24));
        b->setToolTip(QStringLiteral("Command %1").arg(i + 1));
        row->addWidget(b);
        // The date field is placed after the sixth button, the reload icon, and before the left
        // arrow.
        if (i == 5) {
            auto* date = new QDateEdit(QDate::currentDate(), central);
            date->setCalendarPopup(true);
            row->addWidget(date);
        }
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(new QLabel(QStringLiteral("Planned for today"), central));

    auto* split = new QSplitter(Qt::Vertical, central);
    auto* list = new QTreeWidget(split);
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("Task"), QStringLiteral("Reminder")});
    for (int i = 0; i < 20; ++i)
        new QTreeWidgetItem(list, {QStringLiteral("A task of the day, number %1").arg(i + 1), QStringLiteral("09:30")});
    // Makes the first row current, as a selected task would be.
    list->setCurrentItem(list->topLevelItem(0));
    auto* notes = new QTextEdit(split);
    notes->setHtml(QStringLiteral("<p>Notes of the <b>selected</b> task.</p>"));
    column->addWidget(split, 1);
    window.setCentralWidget(central);
    return RunShown(window);
}
