// The main window's commands that open dialogs or the desktop's programs.
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>

#include "base/RunState.h"
#include "base/SettingsFile.h"
#include "widgets/WindowServices.h"
#include "widgets/MessageBoxes.h"
#include "dialogs/frmAbout.h"
#include "dialogs/frmAddTask.h"
#include "dialogs/frmBatch.h"
#include "dialogs/frmManageCategories.h"
#include "dialogs/frmTaskCleaner.h"
#include "desktop/frmSettings.h"
#include "desktop/frmSync.h"
#include "export/ImportICalendar.h"
#include "export/frmExportICalendar.h"
#include "export/frmPrint.h"
#include "find/frmFind.h"
#include "mainwindow/DayListModel.h"
#include "mainwindow/frmMain.h"
#include "recurrence/frmRecursiveTasks.h"
#include "store/TaskDatabase.h"

namespace tivomar {

// Opens the add dialog for the shown date, with prefill, when given, as the subject. Nothing on
// the list changes when the dialog is declined or reports a zero key.
void frmMain::AddTask(const QString* prefill)
{
    frmAddTask dialog(s_, this, ShownDate());
    if (prefill)
        dialog.SetSubject(*prefill);
    if (dialog.ShowAdd() != QDialog::Accepted || !dialog.addedKey())
        return;
    // The new task is the one worked on next, wherever it was placed.
    // Looked up by its key: the list may have been rebuilt meanwhile.
    if (const int row = dayModel_->rowOfKey(dialog.addedKey()); row >= 0) {
        SelectOnly({dialog.addedKey()});
        scrollToRow(row);
        LoadNotes();
        UpdateCommandState();
    }
}

// Acts only with exactly one task selected. After an accepted edit the row is looked up again by
// key, not kept from before. A key no longer on the shown day gives -1, which scrollToRow ignores.
void frmMain::EditTask()
{
    if (CountSelectedTasks() != 1)
        return;
    const qint64 key = SelectedKeys().value(0);
    frmAddTask dialog(s_, this, ShownDate());
    if (dialog.ShowEdit(key) == QDialog::Accepted) {
        scrollToRow(dayModel_->rowOfKey(key));
    }
}

void frmMain::PasteAsNewTask()
{
    const QClipboard* cb = QApplication::clipboard();
    // Without a clipboard the text is empty, and the add dialog still opens with that empty
    // subject.
    const QString text = cb ? cb->text() : QString();
    AddTask(&text);
}

void frmMain::BatchCategory()
{
    // A category batch needs at least one category, so with none the user is told and no dialog
    // opens.
    if (s_.db.CategoryCount() == 0) {
        s_.prompts.inform(QStringLiteral("You do not have any categories created.\nPlease add at least one task "
                                              "category using \"Edit Categories\" menu item."),
                               MsgIcon::Information);
        return;
    }
    frmBatch dialog(s_, this, SelectedKeys());
    // frmBatch serves two commands. Each caller makes its own control visible: the category box
    // here, the date picker in MoveToDayDialog.
    dialog.cmbCategory->setVisible(true);
    dialog.exec();
}

void frmMain::MoveToDayDialog()
{
    frmBatch dialog(s_, this, SelectedKeys());
    dialog.dtPicker->setVisible(true);
    dialog.exec();
}

void frmMain::OpenHelp()
{
    // The guide ships inside the program; the desktop's browser shows a copy,
    // kept in the program folder when one was chosen (nothing is written
    // outside it then), else in the user's cache.
    const QString folder = qEnvironmentVariableIsEmpty("TIVOMAR_HOME")
                               ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                               : QFileInfo(s_.settings.path()).absolutePath();
    // The folder must exist before copying. The old copy is removed first because QFile::copy does
    // not overwrite an existing file.
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("TivomarHelp.html"));
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(":/help/TivomarHelp.html"), path)) {
        s_.prompts.inform(QStringLiteral("The help page could not be written to %1.").arg(path),
                               MsgIcon::Warning);
        return;
    }
    // A file copied out of the resource system is read-only, so it is made writable to let the
    // next call remove it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    OpenOrSay(QUrl::fromLocalFile(path));
}

void frmMain::OpenFind()
{
    // The find window is created once and kept in findWindow_. Later calls only raise and focus
    // it. Its callback returns false when the task cannot be shown. Otherwise it shows the task
    // and moves the find window off the task's row.
    if (!findWindow_) {
        auto* window = new frmFind(s_, this, [this](qint64 key) {
            if (!ShowFoundTask(key))
                return false;
            UncoverTask(findWindow_, key);
            return true;
        });
        findWindow_ = window;
        window->show();
    }
    findWindow_->raise();
    findWindow_->activateWindow();
    // findWindow_ holds a plain widget, so the cast is needed to reach FocusWords.
    if (auto* window = qobject_cast<frmFind*>(findWindow_.data()))
        window->FocusWords();
}

bool frmMain::ShowFoundTask(qint64 key)
{
    const std::optional<TaskRecord> task = s_.db.TaskByKey(key);
    // Rejects an unknown key, a task without a valid date, and one dated RecurrentTemplateDate,
    // which is not a day the list shows.
    if (!task || !task->date.isValid() || task->date == RecurrentTemplateDate())
        return false;
    if (isMinimized() || !isVisible())
        showNormal();
    SetShownDate(task->date);
    // SetShownDate blocks the date field's signals, so the list must be rebuilt here by hand.
    RefreshDayList();
    SelectOnly({key});
    scrollToRow(dayModel_->rowOfKey(key));
    UpdateCommandState();
    LoadNotes();
    return true;
}

// Moves window off the task's row when it covers it. Example: a row at top 400 with height 20
// gives below = 419+1+8 = 428. A 300-high frame ends at 727, past a room bottom of 599, so above =
// 400-8-300 = 92 is used. If above lies off the room's top, top falls back to max(room.top,
// below).
void frmMain::UncoverTask(QWidget* window, qint64 key)
{
    const int row = dayModel_->rowOfKey(key);
    if (!window || row < 0 || !window->isVisible())
        return;
    const QRect item = lvTasks->visualRect(rowIndex(row));
    const QRect onScreen(lvTasks->viewport()->mapToGlobal(QPoint(0, item.top())),
                         QSize(lvTasks->viewport()->width(), item.height()));
    const QRect frame = window->frameGeometry();
    if (!frame.intersects(onScreen))
        return;
    const QScreen* s = screen();
    // A null screen leaves room invalid, and the window then goes below the row without a bounds
    // check.
    const QRect room = s ? s->availableGeometry() : QRect();
    constexpr int gap = 8;
    const int below = onScreen.bottom() + 1 + gap;
    const int above = onScreen.top() - gap - frame.height();
    int top = below;
    if (room.isValid() && below + frame.height() - 1 > room.bottom())
        top = above >= room.top() ? above : std::max(room.top(), below);
    // frameGeometry() and move() both speak of the frame's corner.
    window->move(frame.left(), top);
}

void frmMain::OpenOrSay(const QUrl& url)
{
    tivomar::OpenOrSay(s_, url);
}

// Connects the menu actions to their commands. Each dialog is a local run modally with exec, so it
// is gone when its lambda returns.
void frmMain::wireDialogCommands()
{
    on(mnuAddTask, [this] { AddTask(); });
    on(mnuEditTask, [this] { EditTask(); });
    on(mnuEditCategories, [this] {
        frmManageCategories dialog(s_, this);
        dialog.exec();
    });
    on(mnuPrint, [this] {
        frmPrint dialog(s_, this);
        dialog.exec();
    });
    on(mnuImportICalendar, [this] { ImportICalendarFile(s_, this); });
    on(mnuExportICalendar, [this] {
        frmExportICalendar dialog(s_, this, ShownDate());
        dialog.exec();
    });
    on(mnuFind, [this] { OpenFind(); });
    on(mnuCleanOldTasks, [this] {
        frmTaskCleaner dialog(s_, this);
        dialog.exec();
    });
    on(mnuRecurrentTasks, [this] {
        frmRecursiveTasks dialog(s_, this, ShownDate());
        dialog.exec();
    });
    on(mnuSettings, [this] {
        frmSettings dialog(s_, host_.settingsHost(), this);
        dialog.exec();
    });
    on(mnuSync, [this] {
        frmSync dialog(s_, host_.syncHost(), this);
        dialog.exec();
    });
    on(mnuCategory, [this] { BatchCategory(); });
    on(mnuMoveToDay, [this] { MoveToDayDialog(); });
    on(mnuSortByPriority, [this] { SortDayList(SortMode::ByPriority, false); });
    on(mnuSortByTask, [this] { SortDayList(SortMode::ByTask, false); });
    on(mnuSortByCategory, [this] { SortDayList(SortMode::ByCategory, false); });
    on(mnuHelpFile, [this] { OpenHelp(); });
    on(mnuSendEmail, [this] { OpenOrSay(frmAbout::SupportMailUrl()); });
    on(mnuWebsite, [this] { OpenOrSay(frmAbout::WebPageUrl()); });
    on(mnuAbout, [this] {
        frmAbout dialog(s_, this);
        dialog.exec();
    });
}

}  // namespace tivomar
