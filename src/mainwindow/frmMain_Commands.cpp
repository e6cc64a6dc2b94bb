// The commands of the main window that act on the shown day's list.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMap>
#include <limits>
#include <QMenu>
#include <QScopedValueRollback>
#include <QTimer>
#include <QItemSelectionModel>
#include <QTreeView>

#include "base/RunState.h"
#include "widgets/WindowServices.h"
#include "base/Clock.h"
#include "widgets/MessageBoxes.h"
#include "base/SettingsFile.h"
#include "widgets/IconButton.h"
#include "widgets/Icons.h"
#include "mainwindow/DayListModel.h"
#include "mainwindow/frmMain.h"
#include "store/DayListOps.h"
#include "store/UndoHistory.h"
#include "commands/TaskCommands.h"
#include "store/TaskDatabase.h"

namespace tivomar {

// Connects each menu action, the list and the date field to the command it runs. It dereferences
// lvTasks, dtDate, dayModel_, the header and every action named here, so all of them must exist
// before this runs. Commands passed through on() or guarded() have a database error reported, and
// the list is shown again as the store has it.
void frmMain::wireCommands()
{
    on(mnuExit, [this] { host_.RequestExit(); });
    on(mnuHideToSystemtray, [this] { HideToSystemtray(); });
    on(mnuRemoveTask, [this] { RemoveSelectedTasks(); });
    on(mnuMarkAsDone, [this] { ApplyToSelectedTasks(TaskField::Done, 1); });
    on(mnuMarkAsUndone, [this] { ApplyToSelectedTasks(TaskField::Done, 0); });
    // Priorities run from 5 for Highest down to 1 for Lowest.
    on(mnuHighest, [this] { ApplyToSelectedTasks(TaskField::Priority, 5); });
    on(mnuHigh, [this] { ApplyToSelectedTasks(TaskField::Priority, 4); });
    on(mnuMedium, [this] { ApplyToSelectedTasks(TaskField::Priority, 3); });
    on(mnuLow, [this] { ApplyToSelectedTasks(TaskField::Priority, 2); });
    on(mnuLowest, [this] { ApplyToSelectedTasks(TaskField::Priority, 1); });
    on(mnuMoveUp, [this] { MoveSelected(true, false); });
    on(mnuMoveDown, [this] { MoveSelected(false, false); });
    // Next and previous are counted from the shown day, not from today.
    on(mnuMoveToNextDay, [this] { MoveSelectedToDate(ShownDate().addDays(1)); });
    on(mnuMoveToPreviousDay, [this] { MoveSelectedToDate(ShownDate().addDays(-1)); });
    on(mnuGetUnfinishedTasksFromYesterday, [this] { GetUndoneTasksFromDayBefore(); });
    on(mnuUndoChange, [this] { UndoChange(false); });
    on(mnuRedoChange, [this] { UndoChange(true); });
    // The keys belong to the list: in the notes and the date field they stay
    // those editors' own undo and redo.
    mnuUndoChange->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    // Redo answers to two sequences, Ctrl+Y and Ctrl+Shift+Z.
    mnuRedoChange->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    // With Qt::WidgetShortcut the keys fire only while lvTasks has focus. Adding the actions to
    // lvTasks is what makes them active there; without it, neither shortcut would fire anywhere.
    for (QAction* a : {mnuUndoChange, mnuRedoChange}) {
        a->setShortcutContext(Qt::WidgetShortcut);
        lvTasks->addAction(a);
    }
    // Every change to the undo history renames and enables the two items. The direct call sets
    // their state before the first change.
    s_.undo.setChangeListener([this] { UpdateUndoCommands(); });
    UpdateUndoCommands();
    // triggered fires only on a user's or trigger()'s activation, so a plain setChecked neither
    // shows the panel nor writes the setting.
    connect(mnuNotesPanel, &QAction::triggered, this, [this](bool on) {
        ShowNotesPanel(on);
        s_.settings.WriteSetting(setting::ViewNotesPanel,
                                     on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    // toggled also fires on setChecked, so checking the item in code applies topmost and writes
    // the setting as well.
    connect(mnuAlwaysOnTop, &QAction::toggled, this, [this](bool on) {
        SetTopmost(this, on);
        s_.settings.WriteSetting(setting::AlwaysOnTop,
                                     on ? QStringLiteral("1") : QStringLiteral("0"));
    });

    wireDialogCommands();
    lvTasks->header()->setSectionsClickable(true);
    // Only the first two columns sort, by task and by category, passing true for ask. A click on
    // any other column does nothing.
    connect(lvTasks->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        guarded([this, column] {
            if (column == 0)
                SortDayList(SortMode::ByTask, true);
            else if (column == 1)
                SortDayList(SortMode::ByCategory, true);
        });
    });

    // A date typed or picked in the field rebuilds the shown day's list.
    connect(dtDate, &QDateEdit::dateChanged, this, [this] { guarded([this] { RefreshDayList(); }); });
    // The model reports a changed check box by task key; ItemCheck brings the store into line.
    connect(dayModel_, &DayListModel::doneToggled, this, [this](qint64 key, bool done) {
        guarded([this, key, done] { ItemCheck(key, done); });
    });
    connect(lvTasks->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { guarded([this] { onSelectionChanged(); }); });
    connect(lvTasks, &QTreeView::customContextMenuRequested, this, [this](const QPoint& p) {
        mnuToDoList->popup(lvTasks->viewport()->mapToGlobal(p));
    });
    // A double-click edits only when the list has rows and Edit is enabled.
    connect(lvTasks, &QTreeView::doubleClicked, this, [this] {
        if (dayModel_->rowCount() > 0 && mnuEditTask->isEnabled())
            mnuEditTask->trigger();
    });
}

void frmMain::AssignMenuIcons()
{
    // Each action is paired with the key CommandIcon looks its icon up by.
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
        {mnuUndoChange, "UNDO"},
    };
    for (const auto& [action, key] : icons)
        action->setIcon(CommandIcon(QLatin1String(key)));
}

// index is a ToolbarButton value. A null or disabled button does nothing. Command buttons trigger
// their menu action and return. The three day buttons only change the date, then share the single
// RefreshDayList below; for example, Yesterday on day D shows D-1.
void frmMain::ToolbarClick(int index)
{
    IconButton* b = isbToolbar[index];
    if (!b || !b->isEnabled())
        return;
    switch (static_cast<ToolbarButton>(index)) {
    case ToolbarAdd: mnuAddTask->trigger(); return;
    case ToolbarEdit: mnuEditTask->trigger(); return;
    case ToolbarRemove: mnuRemoveTask->trigger(); return;
    case ToolbarMoveUp: mnuMoveUp->trigger(); return;
    case ToolbarMoveDown: mnuMoveDown->trigger(); return;
    case ToolbarPrint: mnuPrint->trigger(); return;
    case ToolbarYesterday: SetShownDate(ShownDate().addDays(-1)); break;
    case ToolbarTomorrow: SetShownDate(ShownDate().addDays(1)); break;
    case ToolbarToday: SetShownDate(s_.clock.today()); break;
    }
    RefreshDayList();
}

// Asks before removing: one key gets the singular question, three keys get "remove 3 tasks?".
// Nothing is removed when nothing is selected.
void frmMain::RemoveSelectedTasks()
{
    // The rows as they are when the question is asked: the list may be
    // rebuilt while it is open.
    const QList<qint64> keys = SelectedKeys();
    if (keys.isEmpty())
        return;
    const int count = keys.size();
    const bool yes = count < 2
        ? s_.prompts.ask(QStringLiteral("Are you sure want to remove this task?"), QStringLiteral("Remove Task"))
        : s_.prompts.ask(QStringLiteral("Are you sure want to remove %1 tasks?").arg(count),
                         QStringLiteral("Remove Tasks"));
    // While the question was open the program may have started exiting; a yes then removes
    // nothing.
    if (!yes || s_.run.Exiting)
        return;
    s_.commands.RemoveTasks(keys);
}

// Acts only when exactly one task is selected. The current row is scrolled into view after the
// shift, and only a keyboard move reloads the notes here.
void frmMain::MoveSelected(bool up, bool fromKeyboard)
{
    if (CountSelectedTasks() != 1)
        return;
    // The moved row stays selected: the list keeps its selection by row.
    s_.commands.ShiftTask(SelectedKeys().value(0), up);
    if (lvTasks->currentIndex().isValid())
        lvTasks->scrollTo(lvTasks->currentIndex());
    UpdateCommandState();
    if (fromKeyboard)
        LoadNotes();
}

// An empty list gets a warning. No selection, or a target equal to the shown day, does nothing
// without a word.
void frmMain::MoveSelectedToDate(const QDate& target)
{
    if (dayModel_->rowCount() == 0) {
        s_.prompts.inform(QStringLiteral("No task to move!"), MsgIcon::Warning);
        return;
    }
    const QList<qint64> keys = SelectedKeys();
    if (keys.isEmpty() || target == ShownDate())
        return;
    s_.commands.MoveTasksToDate(keys, target);
}

// Sets one field on every selected task. Marking a single undone task done instead ticks its check
// box, so it runs the same path as a click: doneToggled, ItemCheck, then AfterTick. With two tasks
// selected, or for Mark as Undone, SetField is called directly.
void frmMain::ApplyToSelectedTasks(TaskField what, int value)
{
    if (dayModel_->rowCount() == 0)
        return;
    if (what == TaskField::Done && value != 0 && CountSelectedTasks() == 1) {
        const int row = dayModel_->rowOfOrderId(SelectedOrderId());
        if (row >= 0 && !dayModel_->doneAt(row)) {
            // Carried out as a tick, so the reminder question and the move apply.
            dayModel_->setData(rowIndex(row), Qt::Checked, Qt::CheckStateRole);
            return;
        }
    }
    s_.commands.SetField(SelectedKeys(), what, value);
}

void frmMain::GetUndoneTasksFromDayBefore()
{
    // The shown day is passed, not today's date.
    s_.commands.GetUndoneTasks(ShownDate());
}

// Only a change that really happened moves the view. The day set collects the days the change
// touched.
void frmMain::UndoChange(bool redo)
{
    QSet<QDate> days;
    if ((redo ? s_.commands.Redo(&days) : s_.commands.Undo(&days)) != CommandOutcome::Done)
        return;
    // The recurring tasks' template date is never shown as a day.
    days.remove(RecurrentTemplateDate());
    // When the shown day was not touched, the earliest touched day is shown; touched days D+2 and
    // D+5 while showing D give D+2.
    if (!days.isEmpty() && !days.contains(ShownDate())) {
        SetShownDate(*std::min_element(days.cbegin(), days.cend()));
        RefreshDayList();
    }
    // The rows that came back or changed are the ones to look at.
    const QList<qint64>& keys = s_.undo.touchedKeys();
    // The touched tasks are selected only if at least one of them is on the shown list.
    const bool shown = std::any_of(keys.cbegin(), keys.cend(),
                                   [this](qint64 key) { return dayModel_->rowOfKey(key) >= 0; });
    if (shown) {
        SelectOnly(keys);
        UpdateCommandState();
        LoadNotes();
    }
}

// The items carry the change's name, for example "Undo " followed by undoName(); & marks the
// access key.
void frmMain::UpdateUndoCommands()
{
    mnuUndoChange->setEnabled(s_.undo.canUndo());
    mnuUndoChange->setText(s_.undo.canUndo() ? QStringLiteral("U&ndo %1").arg(s_.undo.undoName())
                                             : QStringLiteral("U&ndo"));
    mnuRedoChange->setEnabled(s_.undo.canRedo());
    mnuRedoChange->setText(s_.undo.canRedo() ? QStringLiteral("Red&o %1").arg(s_.undo.redoName())
                                             : QStringLiteral("Red&o"));
}

// Copies the subject of the task SelectedOrderId names. A row that cannot be found, or no
// clipboard, gets an error message instead.
void frmMain::CopySelectedSubject()
{
    if (CountSelectedTasks() == 0)
        return;
    const int row = dayModel_->rowOfOrderId(SelectedOrderId());
    QClipboard* cb = QApplication::clipboard();
    if (row < 0 || !cb) {
        s_.prompts.message(QStringLiteral("An error has occured while copying data to clipboard."),
                                AppTitle(), MsgIcon::None, MsgButtons::Ok);
        return;
    }
    cb->setText(dayModel_->subjectAt(row));
}

void frmMain::HideToSystemtray()
{
    if (host_.TrayShown()) {
        hide();
    } else {
        // Without a tray icon a hidden window could not be brought back.
        showMinimized();
    }
}

// Called with the tick already showing in the row.
void frmMain::ItemCheck(qint64 key, bool checked)
{
    // The row already shows the tick; the store follows.
    std::optional<TaskRecord> task = s_.db.TaskByKey(key);
    if (!task)
        return;
    if (task->done != checked) {
        // The store's notice would reset the model while the view is still
        // delivering the click that ticked it: the rebuild waits for it.
        const QScopedValueRollback<bool> defer(deferRefresh_, true);
        // The rollback restores deferRefresh_ when this block ends, even if SetField throws.
        s_.commands.SetField({key}, TaskField::Done, checked ? 1 : 0);
    }

    // Unticking, or ticks made while the list is being filled, stop here.
    if (!checked || RebuildingList)
        return;
    // Posted to the event loop so AfterTick runs once the click has been handled. The key, not the
    // row, is passed because rows can change before then.
    QTimer::singleShot(0, this, [this, key] { guarded([this, key] { AfterTick(key); }); });
}

void frmMain::AfterTick(qint64 key)
{
    // Stops if the task is gone, was unticked meanwhile, belongs to another day than the shown
    // one, or the program is exiting.
    std::optional<TaskRecord> task = s_.db.TaskByKey(key);
    if (!task || !task->done || ShownDate() != task->date || s_.run.Exiting)
        return;
    if (task->reminderUsed
        && s_.prompts.ask(QStringLiteral("This task has activated reminder. Do you want to turn it off?"))) {
        if (s_.run.Exiting)
            return;
        // Looked up again: the question ran its own event loop.
        s_.commands.SetReminder(key, false, QString(), QStringLiteral("Turn Reminder Off"));
    }

    // With a single row there is nowhere to move the task.
    if (s_.settings.ReadFlag(setting::MoveDoneTasks) && dayModel_->rowCount() > 1) {
        task = s_.db.TaskByKey(key);
        // The task may have been removed or moved to another day meanwhile.
        if (!task || ShownDate() != task->date)
            return;
        SelectOnly({key});
        // The int maximum as the target place moves the task to the end of the day.
        s_.commands.MoveTaskTo(key, std::numeric_limits<int>::max(), QStringLiteral("Move Done Task Down"));
        LoadNotes();
        UpdateCommandState();
    }
}

void frmMain::onSelectionChanged()
{
    // Selections the list makes while filling, or the window makes itself, neither reload the
    // notes nor update the commands.
    if (RebuildingList || quietSelection_)
        return;
    UpdateCommandState();
    LoadNotes();
}

// Drag and sizer handling come first and may consume the event. Font and palette changes only
// restyle the rows and fall through. Keys on the list go to handleListKey. An Alt+left release on
// the viewport adds a task.
bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (handleDragEvent(watched, event))
        return true;
    if (handleSizerEvent(watched, event))
        return true;
    if (watched == lvTasks && (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange))
        applyListLook();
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

// Escape with no modifier hides the window, as the tray command does. Alt+F4 asks the program to
// exit rather than only closing the window.
void frmMain::keyPressEvent(QKeyEvent* event)
{
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        HideToSystemtray();
        return;
    }
    if (event->key() == Qt::Key_F4 && mods == Qt::AltModifier) {
        host_.RequestExit();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool frmMain::handleListKey(QKeyEvent* key)
{
    // The mask leaves out the keypad modifier, so the keypad's Enter matches as having no
    // modifier.
    const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int k = key->key();
    // Delete and Enter are consumed even when their command is disabled, so the view never acts on
    // them itself.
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
            guarded([this, k] { MoveSelected(k == Qt::Key_Up, true); });
        return true;
    }
    if (mods == Qt::ControlModifier) {
        switch (k) {
        case Qt::Key_C: CopySelectedSubject(); return true;
        case Qt::Key_V:
            if (mnuAddTask->isEnabled())
                guarded([this] { PasteAsNewTask(); });
            return true;
        case Qt::Key_A: lvTasks->selectAll(); return true;
        // Going through ToolbarClick means a disabled Yesterday or Tomorrow button blocks these
        // keys too.
        case Qt::Key_Left: guarded([this] { ToolbarClick(ToolbarYesterday); }); return true;
        case Qt::Key_Right: guarded([this] { ToolbarClick(ToolbarTomorrow); }); return true;
        default: break;
        }
    }
    // Unhandled keys go on to the tree view.
    return false;
}

}  // namespace tivomar
