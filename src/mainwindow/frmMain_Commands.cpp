// The commands of the main window that act on the shown day's list.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include "app/Application.h"
#include "app/Clock.h"
#include "app/MessageBoxes.h"
#include "app/SettingsFile.h"
#include "desktop/frmPopUpMenu.h"
#include "mainwindow/IconButton.h"
#include "mainwindow/Icons.h"
#include "mainwindow/frmMain.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

namespace tivomar {

void frmMain::wireCommands()
{
    connect(mnuExit, &QAction::triggered, this, [this] { app_.RequestExit(); });
    connect(mnuHideToSystemtray, &QAction::triggered, this, &frmMain::HideToSystemtray);
    connect(mnuRemoveTask, &QAction::triggered, this, &frmMain::RemoveSelectedTasks);
    connect(mnuMarkAsDone, &QAction::triggered, this, [this] { ApplyToSelectedTasks(3, 1); });
    connect(mnuMarkAsUndone, &QAction::triggered, this, [this] { ApplyToSelectedTasks(3, 0); });
    connect(mnuHighest, &QAction::triggered, this, [this] { ApplyToSelectedTasks(1, 5); });
    connect(mnuHigh, &QAction::triggered, this, [this] { ApplyToSelectedTasks(1, 4); });
    connect(mnuMedium, &QAction::triggered, this, [this] { ApplyToSelectedTasks(1, 3); });
    connect(mnuLow, &QAction::triggered, this, [this] { ApplyToSelectedTasks(1, 2); });
    connect(mnuLowest, &QAction::triggered, this, [this] { ApplyToSelectedTasks(1, 1); });
    connect(mnuMoveUp, &QAction::triggered, this, [this] { MoveSelected(true, false); });
    connect(mnuMoveDown, &QAction::triggered, this, [this] { MoveSelected(false, false); });
    connect(mnuMoveToNextDay, &QAction::triggered, this,
            [this] { MoveSelectedToDate(ShownDate().addDays(1)); });
    connect(mnuMoveToPreviousDay, &QAction::triggered, this,
            [this] { MoveSelectedToDate(ShownDate().addDays(-1)); });
    connect(mnuGetUnfinishedTasksFromYesterday, &QAction::triggered, this,
            &frmMain::GetUndoneTasksFromDayBefore);
    connect(mnuNotesPanel, &QAction::triggered, this, [this](bool on) {
        ShowNotesPanel(on);
        app_.settings().WriteSetting(QStringLiteral("General"), QStringLiteral("ViewNotesPanel"),
                                     on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    connect(mnuAlwaysOnTop, &QAction::toggled, this, [this](bool on) {
        SetTopmost(this, on);
        app_.settings().WriteSetting(QStringLiteral("General"), QStringLiteral("AlwaysOnTop"),
                                     on ? QStringLiteral("1") : QStringLiteral("0"));
    });

    wireDialogCommands();
    // Commands whose windows come later stay off, rather than doing nothing.
    for (QAction* a : {mnuPrint, mnuSettings})
        a->setEnabled(false);
    isbToolbar[8]->setEnabled(false);
    lvTasks->header()->setSectionsClickable(true);
    connect(lvTasks->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == 0)
            SortDayList(SortMode::ByTask, true);
        else if (column == 1)
            SortDayList(SortMode::ByCategory, true);
    });

    connect(dtDate, &QDateEdit::dateChanged, this, [this] { RefreshDayList(); });
    connect(lvTasks, &QTreeWidget::itemChanged, this, &frmMain::onItemChanged);
    connect(lvTasks, &QTreeWidget::itemSelectionChanged, this, &frmMain::onSelectionChanged);
    connect(lvTasks, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        mnuToDoList->popup(lvTasks->viewport()->mapToGlobal(p));
    });
    connect(lvTasks, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (lvTasks->topLevelItemCount() > 0 && mnuEditTask->isEnabled())
            mnuEditTask->trigger();
    });
}

void frmMain::AssignMenuIcons()
{
    const std::pair<QAction*, const char*> icons[] = {
        {mnuHideToSystemtray, "TRAY"}, {mnuExit, "EXIT"},      {mnuPrint, "PRINT"},
        {mnuCleanOldTasks, "RECYCLE"}, {mnuHelpFile, "HELP"},  {mnuSendEmail, "EMAIL"},
        {mnuWebsite, "NET"},           {mnuAbout, "INFO"},     {mnuAddTask, "PLUS"},
        {mnuEditTask, "EDITTASK"},     {mnuRemoveTask, "DELETE"},
        {mnuMoveToNextDay, "MOVERIGHT"}, {mnuMoveToPreviousDay, "MOVELEFT"},
        {mnuGetUnfinishedTasksFromYesterday, "TOTODAY"}, {mnuMoveUp, "UP"},
        {mnuMoveDown, "DOWN"},         {mnuMarkAsDone, "DONE"}, {mnuMarkAsUndone, "UNDONE"},
        {mnuMoveToDay, "MOVEX"},       {mnuRecurrentTasks, "RECURRENT"},
        {mnuSettings, "WRENCH"},       {mnuEditCategories, "MANAGE"},
    };
    for (const auto& [action, key] : icons)
        action->setIcon(CommandIcon(QLatin1String(key)));
}

void frmMain::ToolbarClick(int index)
{
    IconButton* b = isbToolbar[index];
    if (!b || !b->isEnabled())
        return;
    const QString tag = b->tag();
    if (tag == QLatin1String("ADD")) {
        mnuAddTask->trigger();
    } else if (tag == QLatin1String("EDIT")) {
        mnuEditTask->trigger();
    } else if (tag == QLatin1String("REMOVE")) {
        mnuRemoveTask->trigger();
    } else if (tag == QLatin1String("MOVEUP")) {
        mnuMoveUp->trigger();
    } else if (tag == QLatin1String("MOVEDOWN")) {
        mnuMoveDown->trigger();
    } else if (tag == QLatin1String("YESTERDAY") || tag == QLatin1String("TOMORROW")
               || tag == QLatin1String("TODAY")) {
        QDate d = app_.clock().today();
        if (tag == QLatin1String("YESTERDAY"))
            d = ShownDate().addDays(-1);
        else if (tag == QLatin1String("TOMORROW"))
            d = ShownDate().addDays(1);
        SetShownDate(d);
        RefreshDayList();
    } else if (tag == QLatin1String("PRINT")) {
        mnuPrint->trigger();
    }
}

void frmMain::RemoveSelectedTasks()
{
    const int count = CountSelectedTasks();
    if (count == 0)
        return;
    const bool yes = count < 2
        ? app_.messages().ask(QStringLiteral("Are you sure want to remove this task?"),
                              QStringLiteral("Remove Task"))
        : app_.messages().ask(QStringLiteral("Are you sure want to remove %1 tasks?").arg(count),
                              QStringLiteral("Remove Tasks"));
    if (!yes)
        return;
    if (count < 2)
        app_.ops().RemoveTask(ShownDate(), SelectedOrderId());
    else
        app_.ops().RemoveTasks(ShownDate(), SelectedOrderIds());
    RefreshDayList();
}

void frmMain::MoveSelected(bool up, bool fromKeyboard)
{
    if (CountSelectedTasks() != 1)
        return;
    const int p = SelectedOrderId();
    const bool moved = app_.ops().ShiftTask(ShownDate(), up, p);
    ShowDayList(false, nullptr, QDate(), true, true, false);
    const int target = moved ? (up ? p - 1 : p + 1) : p;
    if (QTreeWidgetItem* row = RowByKey(QStringLiteral("o%1").arg(target))) {
        lvTasks->setCurrentItem(row);
        row->setSelected(true);
        lvTasks->scrollToItem(row);
    }
    UpdateCommandState();
    if (fromKeyboard)
        LoadNotes();
}

void frmMain::MoveSelectedToDate(const QDate& target)
{
    if (lvTasks->topLevelItemCount() == 0) {
        app_.messages().inform(QStringLiteral("No task to move!"), MsgIcon::Warning);
        return;
    }
    const QList<int> ids = SelectedOrderIds();
    if (ids.isEmpty())
        return;
    app_.ops().MoveTasksToDate(ShownDate(), target, ids);
    // One task keeps the selection by position; several start afresh.
    ShowDayList(ids.size() == 1, nullptr, QDate(), true, false, false);
}

void frmMain::ApplyToSelectedTasks(int what, int value)
{
    if (lvTasks->topLevelItemCount() == 0)
        return;
    if (what == 3 && value != 0 && CountSelectedTasks() == 1) {
        QTreeWidgetItem* row = RowByKey(QStringLiteral("o%1").arg(SelectedOrderId()));
        if (row && row->checkState(0) != Qt::Checked) {
            // Carried out as a tick, so the reminder question and the move apply.
            row->setCheckState(0, Qt::Checked);
            return;
        }
    }
    app_.ops().ApplyToTasks(ShownDate(), SelectedOrderIds(), static_cast<TaskField>(what), value);
    ShowDayList(true, nullptr, QDate(), true, false, false);
}

void frmMain::GetUndoneTasksFromDayBefore()
{
    app_.ops().CarryOverUndoneTasks(ShownDate().addDays(-1), ShownDate());
    ShowDayList(true, nullptr, QDate(), true, false, false);
}

void frmMain::CopySelectedSubject()
{
    if (CountSelectedTasks() == 0)
        return;
    QTreeWidgetItem* row = RowByKey(QStringLiteral("o%1").arg(SelectedOrderId()));
    QClipboard* cb = QApplication::clipboard();
    if (!row || !cb) {
        app_.messages().message(QStringLiteral("An error has occured while copying data to clipboard."),
                                AppTitle(), MsgIcon::None, MsgButtons::Ok);
        return;
    }
    cb->setText(row->text(0));
}

void frmMain::HideToSystemtray()
{
    if (app_.popUpMenu() && app_.popUpMenu()->trayShown()) {
        hide();
    } else {
        // Without a tray icon a hidden window could not be brought back.
        showMinimized();
    }
}

void frmMain::onItemChanged(QTreeWidgetItem* item, int column)
{
    if (column != 0 || !item)
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    if (checked == item->data(0, DoneRole).toBool())
        return;  // some other change of the row
    ItemCheck(item);
}

void frmMain::ItemCheck(QTreeWidgetItem* item)
{
    const QDate day = ShownDate();
    const int id = ItemOrderId(item);
    const bool checked = item->checkState(0) == Qt::Checked;
    std::optional<TaskRecord> task = app_.database().FindTask(day, id);
    if (!task)
        return;
    {
        const QSignalBlocker block(lvTasks);
        item->setData(0, DoneRole, checked);
        ApplyRowLook(item, checked, task->priority, task->category, app_.database().CategoryMap());
    }
    if (task->done != checked)
        app_.database().SetDone(day, id, checked);

    if (!checked || app_.RebuildingList)
        return;
    // The rest may rebuild the list, which deletes the row whose change
    // is still being delivered: it runs once that delivery is over.
    QTimer::singleShot(0, this, [this, day, id] { AfterTick(day, id); });
}

void frmMain::AfterTick(const QDate& day, int id)
{
    std::optional<TaskRecord> task = app_.database().FindTask(day, id);
    if (!task || !task->done || ShownDate() != day)
        return;
    if (task->reminderUsed
        && app_.messages().ask(QStringLiteral("This task has activated reminder. Do you want to turn it off?")))
        app_.database().SetReminder(day, id, false, EmptyFieldText());

    if (app_.settings().ReadFlag(QStringLiteral("General"), QStringLiteral("MoveDoneTasks"))
        && lvTasks->topLevelItemCount() > 1) {
        const int last = app_.ops().NextOrderId(day) - 1;
        app_.ops().MoveTaskTo(day, id, last);
        ShowDayList(false, nullptr, QDate(), true, true, false);
        if (QTreeWidgetItem* row = RowByKey(QStringLiteral("o%1").arg(last))) {
            lvTasks->setCurrentItem(row);
            row->setSelected(true);
        }
        LoadNotes();
        UpdateCommandState();
    }
}

void frmMain::onSelectionChanged()
{
    if (app_.RebuildingList)
        return;
    UpdateCommandState();
    LoadNotes();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lvTasks && event->type() == QEvent::KeyPress) {
        if (handleListKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    if (watched == lvTasks->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && me->modifiers() == Qt::AltModifier) {
            mnuAddTask->trigger();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::keyPressEvent(QKeyEvent* event)
{
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        HideToSystemtray();
        return;
    }
    if (event->key() == Qt::Key_F4 && mods == Qt::AltModifier) {
        app_.Exiting = true;
        app_.RequestExit();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool frmMain::handleListKey(QKeyEvent* key)
{
    const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int k = key->key();
    if (mods == Qt::NoModifier && k == Qt::Key_Delete) {
        if (mnuRemoveTask->isEnabled())
            mnuRemoveTask->trigger();
        return true;
    }
    if (mods == Qt::NoModifier && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
        if (mnuEditTask->isEnabled())
            mnuEditTask->trigger();
        return true;
    }
    if (mods == Qt::AltModifier && (k == Qt::Key_Up || k == Qt::Key_Down)) {
        QAction* a = k == Qt::Key_Up ? mnuMoveUp : mnuMoveDown;
        if (a->isEnabled())
            MoveSelected(k == Qt::Key_Up, true);
        return true;
    }
    if (mods == Qt::ControlModifier) {
        switch (k) {
        case Qt::Key_C: CopySelectedSubject(); return true;
        case Qt::Key_V:
            if (mnuAddTask->isEnabled())
                PasteAsNewTask();
            return true;
        case Qt::Key_A: lvTasks->selectAll(); return true;
        case Qt::Key_Left: ToolbarClick(3); return true;
        case Qt::Key_Right: ToolbarClick(4); return true;
        default: break;
        }
    }
    return false;
}

}  // namespace tivomar
