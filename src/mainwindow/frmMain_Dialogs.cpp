// The main window's commands that open dialogs or the desktop's programs.
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QUrl>

#include "app/Application.h"
#include "app/MessageBoxes.h"
#include "dialogs/frmAbout.h"
#include "dialogs/frmAddTask.h"
#include "dialogs/frmBatch.h"
#include "dialogs/frmManageCategories.h"
#include "dialogs/frmTaskCleaner.h"
#include "mainwindow/frmMain.h"
#include "recurrence/frmRecursiveTasks.h"
#include "store/TaskDatabase.h"

namespace tivomar {

void frmMain::AddTask(const QString* prefill)
{
    frmAddTask dialog(app_, this);
    if (prefill)
        dialog.SetSubject(*prefill);
    dialog.ShowAdd();
}

void frmMain::EditTask()
{
    if (CountSelectedTasks() != 1)
        return;
    frmAddTask dialog(app_, this);
    dialog.ShowEdit();
}

void frmMain::PasteAsNewTask()
{
    const QClipboard* cb = QApplication::clipboard();
    const QString text = cb ? cb->text() : QString();
    AddTask(&text);
}

void frmMain::BatchCategory()
{
    if (app_.database().CategoryCount() == 0) {
        app_.messages().inform(QStringLiteral("You do not have any categories created.\nPlease add at least one task "
                                              "category using \"Edit Categories\" menu item."),
                               MsgIcon::Information);
        return;
    }
    frmBatch dialog(app_, this);
    dialog.cmbCategory->setVisible(true);
    dialog.exec();
}

void frmMain::MoveToDayDialog()
{
    frmBatch dialog(app_, this);
    dialog.dtPicker->setVisible(true);
    dialog.exec();
}

void frmMain::OpenHelp()
{
    // The guide ships inside the program; the desktop's browser shows a copy.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("TivomarHelp.html"));
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(":/help/TivomarHelp.html"), path)) {
        app_.messages().inform(QStringLiteral("The help page could not be written to %1.").arg(path),
                               MsgIcon::Warning);
        return;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    OpenOrSay(QUrl::fromLocalFile(path));
}

void frmMain::OpenOrSay(const QUrl& url)
{
    if (!frmAbout::OpenUrl(url)) {
        app_.messages().inform(QStringLiteral("No program on this desktop could open %1.")
                                   .arg(url.toDisplayString(QUrl::PreferLocalFile)),
                               MsgIcon::Warning);
    }
}

void frmMain::wireDialogCommands()
{
    connect(mnuAddTask, &QAction::triggered, this, [this] { AddTask(); });
    connect(mnuEditTask, &QAction::triggered, this, &frmMain::EditTask);
    connect(mnuEditCategories, &QAction::triggered, this, [this] {
        frmManageCategories dialog(app_, this);
        dialog.exec();
    });
    connect(mnuCleanOldTasks, &QAction::triggered, this, [this] {
        frmTaskCleaner dialog(app_, this);
        dialog.exec();
    });
    connect(mnuRecurrentTasks, &QAction::triggered, this, [this] {
        frmRecursiveTasks dialog(app_, this);
        dialog.exec();
    });
    connect(mnuCategory, &QAction::triggered, this, &frmMain::BatchCategory);
    connect(mnuMoveToDay, &QAction::triggered, this, &frmMain::MoveToDayDialog);
    connect(mnuSortByPriority, &QAction::triggered, this, [this] { SortDayList(SortMode::ByPriority, false); });
    connect(mnuSortByTask, &QAction::triggered, this, [this] { SortDayList(SortMode::ByTask, false); });
    connect(mnuSortByCategory, &QAction::triggered, this, [this] { SortDayList(SortMode::ByCategory, false); });
    connect(mnuHelpFile, &QAction::triggered, this, &frmMain::OpenHelp);
    connect(mnuSendEmail, &QAction::triggered, this, [this] { OpenOrSay(frmAbout::SupportMailUrl()); });
    connect(mnuWebsite, &QAction::triggered, this, [this] { OpenOrSay(frmAbout::WebPageUrl()); });
    connect(mnuAbout, &QAction::triggered, this, [this] {
        frmAbout dialog(app_, this);
        dialog.exec();
    });
}

}  // namespace tivomar
