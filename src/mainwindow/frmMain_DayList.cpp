// The day list: filling lvTasks from the database and following its selection.
#include <QComboBox>
#include <QItemSelectionModel>
#include <QSet>
#include <QDateEdit>
#include <QLabel>
#include <QLocale>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

#include "base/DateText.h"
#include "base/RunState.h"
#include "widgets/WindowServices.h"
#include "base/Clock.h"
#include "widgets/CategoryColor.h"
#include "widgets/IconButton.h"
#include "widgets/Icons.h"
#include "mainwindow/frmMain.h"
#include "notes/NotesPanel.h"
#include "recurrence/RecurrenceCode.h"
#include "store/TaskDatabase.h"

namespace tivomar {

QDate frmMain::ShownDate() const
{
    return dtDate->date();
}

void frmMain::SetShownDate(const QDate& date)
{
    const QSignalBlocker block(dtDate);
    dtDate->setDate(date);
}

void frmMain::RefreshDayList()
{
    refreshPending_ = false;
    const QList<qint64> selected = SelectedKeys();
    const qint64 current = ItemTaskKey(lvTasks->currentItem());
    const bool hadFocus = lvTasks->hasFocus();
    ShowDayList();
    // The rows that were selected stay so; with none left, the first row
    // is selected as in a new list.
    // A lookup built once: a selection of thousands would otherwise search
    // the whole list for each of its rows.
    QSet<qint64> shown;
    for (int i = 0; i < lvTasks->topLevelItemCount(); ++i)
        shown.insert(ItemTaskKey(lvTasks->topLevelItem(i)));
    QList<qint64> keep;
    for (qint64 key : selected) {
        if (shown.contains(key))
            keep.append(key);
    }
    if (!keep.isEmpty()) {
        {
            const QScopedValueRollback<bool> rebuilding(RebuildingList, true);
            SelectOnly(keep);
            if (QTreeWidgetItem* row = RowByTaskKey(keep.contains(current) ? current : keep.first())) {
                lvTasks->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
                lvTasks->scrollToItem(row);
            }
        }
        LoadNotes();
        UpdateCommandState();
    }
    if (hadFocus)
        lvTasks->setFocus();
}

void frmMain::onStoreChanged(const DayChanges& changes)
{
    if (!changes.touches(ShownDate()) || RebuildingList)
        return;
    if (deferRefresh_) {
        if (!refreshPending_) {
            refreshPending_ = true;
            QTimer::singleShot(0, this, [this] {
                if (refreshPending_)
                    guarded([this] { RefreshDayList(); });
            });
        }
        return;
    }
    RefreshDayList();
}

void frmMain::ShowDayList()
{
    // The heading follows the date field even when the read below fails.
    UpdateListTitle();
    // Restored however this ends: a read that fails must not leave the
    // list deaf to change notices or unpainted.
    const QScopedValueRollback<bool> rebuilding(RebuildingList, true);
    const QSignalBlocker block(lvTasks);
    lvTasks->setUpdatesEnabled(false);
    const auto paint = qScopeGuard([this] { lvTasks->setUpdatesEnabled(true); });

    const QList<TaskRecord> tasks = s_.db.DayTasks(ShownDate());
    const QHash<int, CategoryRecord> categories = s_.db.CategoryMap();
    lvTasks->clear();
    for (const TaskRecord& t : tasks)
        AddTaskRow(lvTasks, false, t, categories);

    // Like the list control of old, the first row added to an empty list is selected.
    if (lvTasks->topLevelItemCount() > 0) {
        lvTasks->setCurrentItem(lvTasks->topLevelItem(0));
        lvTasks->topLevelItem(0)->setSelected(true);
    }
    lvTasks->setUpdatesEnabled(true);
    LoadNotes();
    lvTasks->viewport()->update();
    UpdateCommandState();
}

void frmMain::AddTaskRow(QTreeWidget* list, bool templateMode, const TaskRecord& task,
                         const QHash<int, CategoryRecord>& categories)
{
    auto* item = new QTreeWidgetItem;
    item->setData(0, KeyRole, QStringLiteral("o%1").arg(task.orderId));
    item->setData(0, TaskKeyRole, task.key);
    item->setText(0, templateMode ? RecurrentSubject(task.task) : task.task);
    item->setToolTip(0, item->text(0));
    if (!templateMode) {
        const QString iconKey = QStringLiteral("p%1").arg(task.priority);
        item->setData(0, IconKeyRole, iconKey);
        item->setIcon(0, PriorityIcon(iconKey));
    }
    QFont bold = list->font();
    bold.setBold(true);
    item->setFont(0, bold);

    if (task.category > 0) {
        const auto it = categories.constFind(task.category);
        if (it != categories.constEnd()) {
            const QColor c = CategoryTextColor(it->color, list->palette());
            item->setText(1, it->name);
            item->setFont(1, bold);
            item->setForeground(0, c);
            item->setForeground(1, c);
        }
    }

    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, task.done ? Qt::Checked : Qt::Unchecked);
    item->setData(0, DoneRole, task.done);
    list->addTopLevelItem(item);

    if (task.done && list == lvTasks)
        ApplyRowLook(item, true, task.priority, task.category, categories);
}

void frmMain::ApplyRowLook(QTreeWidgetItem* item, bool done, int priority, int category,
                           const QHash<int, CategoryRecord>& categories)
{
    QTreeWidget* list = item->treeWidget() ? item->treeWidget() : lvTasks;
    QFont f = list->font();
    f.setBold(!done);
    item->setFont(0, f);
    item->setFont(1, f);
    if (done) {
        const QColor grey = lblGrayOut_ ? lblGrayOut_->palette().color(QPalette::Disabled, QPalette::Text)
                                        : list->palette().color(QPalette::Disabled, QPalette::Text);
        item->setForeground(0, grey);
        item->setForeground(1, grey);
        item->setData(0, IconKeyRole, QStringLiteral("p6"));
        item->setIcon(0, PriorityIcon(QStringLiteral("p6")));
        return;
    }
    const QString iconKey = QStringLiteral("p%1").arg(priority);
    item->setData(0, IconKeyRole, iconKey);
    item->setIcon(0, PriorityIcon(iconKey));
    const auto it = category > 0 ? categories.constFind(category) : categories.constEnd();
    if (it != categories.constEnd()) {
        const QColor c = CategoryTextColor(it->color, list->palette());
        item->setForeground(0, c);
        item->setForeground(1, c);
    } else {
        item->setForeground(0, list->palette().color(QPalette::Text));
    }
}

void frmMain::UpdateListTitle()
{
    lblPlanned->setText(QStringLiteral("To-Do List for ")
                        + DateText(ShownDate()));
}

void frmMain::UpdateCommandState()
{
    isbToolbar[ToolbarToday]->setEnabled(ShownDate() != s_.clock.today());
    const int rows = lvTasks->topLevelItemCount();
    if (rows == 0 || CountSelectedTasks() != 1) {
        EnableTaskCommands(false);
        return;
    }
    EnableTaskCommands(true);
    const int id = SelectedOrderId();
    if (id == rows) {
        mnuMoveDown->setEnabled(false);
        isbToolbar[ToolbarMoveDown]->setEnabled(false);
    }
    if (id == 1) {
        mnuMoveUp->setEnabled(false);
        isbToolbar[ToolbarMoveUp]->setEnabled(false);
    }
}

void frmMain::EnableTaskCommands(bool singleSelection)
{
    for (QAction* a : {mnuEditTask, mnuMoveUp, mnuMoveDown})
        a->setEnabled(singleSelection);
    for (int i : {ToolbarEdit, ToolbarMoveUp, ToolbarMoveDown})
        isbToolbar[i]->setEnabled(singleSelection);
    notesPanel->SetEditingEnabled(singleSelection);

    const bool any = lvTasks->topLevelItemCount() > 0 && CountSelectedTasks() > 0;
    for (QAction* a : {mnuRemoveTask, mnuMoveToNextDay, mnuMoveToPreviousDay, mnuMoveToDay,
                       mnuMarkAsDone, mnuMarkAsUndone, mnuBatchModify})
        a->setEnabled(any);
    isbToolbar[ToolbarRemove]->setEnabled(any);
}

int frmMain::ItemOrderId(const QTreeWidgetItem* item)
{
    if (!item)
        return 0;
    return item->data(0, KeyRole).toString().mid(1).toInt();
}

qint64 frmMain::ItemTaskKey(const QTreeWidgetItem* item)
{
    return item ? item->data(0, TaskKeyRole).toLongLong() : 0;
}

QList<qint64> frmMain::SelectedKeys() const
{
    QList<qint64> keys;
    for (int i = 0; i < lvTasks->topLevelItemCount(); ++i) {
        if (lvTasks->topLevelItem(i)->isSelected())
            keys.append(ItemTaskKey(lvTasks->topLevelItem(i)));
    }
    return keys;
}

QTreeWidgetItem* frmMain::RowByTaskKey(qint64 key) const
{
    for (int i = 0; i < lvTasks->topLevelItemCount(); ++i) {
        if (ItemTaskKey(lvTasks->topLevelItem(i)) == key)
            return lvTasks->topLevelItem(i);
    }
    return nullptr;
}

void frmMain::SelectOnly(const QList<qint64>& keys)
{
    const QSignalBlocker block(lvTasks);
    // One pass over the list and one change of the selection, in runs of
    // neighbouring rows: selecting row by row costs the square of the count.
    const QSet<qint64> wanted(keys.cbegin(), keys.cend());
    QAbstractItemModel* model = lvTasks->model();
    const int lastColumn = std::max(0, model->columnCount() - 1);
    const int count = lvTasks->topLevelItemCount();
    QItemSelection selection;
    QHash<qint64, QTreeWidgetItem*> found;
    int runStart = -1;
    for (int i = 0; i <= count; ++i) {
        QTreeWidgetItem* item = i < count ? lvTasks->topLevelItem(i) : nullptr;
        const qint64 key = ItemTaskKey(item);
        const bool on = item && wanted.contains(key);
        if (on) {
            found.insert(key, item);
            if (runStart < 0)
                runStart = i;
        } else if (runStart >= 0) {
            selection.select(model->index(runStart, 0), model->index(i - 1, lastColumn));
            runStart = -1;
        }
    }
    lvTasks->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    for (qint64 key : keys) {
        if (QTreeWidgetItem* first = found.value(key)) {
            lvTasks->setCurrentItem(first, 0, QItemSelectionModel::NoUpdate);
            break;
        }
    }
}

int frmMain::SelectedOrderId() const
{
    QTreeWidgetItem* current = lvTasks->currentItem();
    if (current && current->isSelected())
        return ItemOrderId(current);
    const QList<QTreeWidgetItem*> sel = lvTasks->selectedItems();
    return sel.isEmpty() ? 0 : ItemOrderId(sel.first());
}

int frmMain::CountSelectedTasks() const
{
    int n = 0;
    for (int i = 0; i < lvTasks->topLevelItemCount(); ++i)
        n += lvTasks->topLevelItem(i)->isSelected() ? 1 : 0;
    return n;
}

QList<int> frmMain::SelectedOrderIds() const
{
    QList<int> ids;
    for (int i = 0; i < lvTasks->topLevelItemCount(); ++i) {
        if (lvTasks->topLevelItem(i)->isSelected())
            ids.append(ItemOrderId(lvTasks->topLevelItem(i)));
    }
    return ids;
}

QTreeWidgetItem* frmMain::RowByKey(const QString& key) const
{
    for (int i = 0; i < lvTasks->topLevelItemCount(); ++i) {
        if (lvTasks->topLevelItem(i)->data(0, KeyRole).toString() == key)
            return lvTasks->topLevelItem(i);
    }
    return nullptr;
}

void frmMain::LoadNotes()
{
    const QList<qint64> keys = SelectedKeys();
    notesPanel->LoadNotes(keys.size() == 1 ? keys.first() : 0);
}

}  // namespace tivomar
