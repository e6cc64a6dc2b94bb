// The day list: the shown day's rows from the database, and its selection.
#include <QComboBox>
#include <QItemSelectionModel>
#include <QSet>
#include <QDateEdit>
#include <QLabel>
#include <QLocale>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

#include "base/DateText.h"
#include "base/RunState.h"
#include "widgets/WindowServices.h"
#include "base/Clock.h"
#include "widgets/CategoryColor.h"
#include "widgets/IconButton.h"
#include "widgets/Icons.h"
#include "mainwindow/DayListModel.h"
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
    const qint64 current = dayModel_->keyAt(lvTasks->currentIndex().row());
    const bool hadFocus = lvTasks->hasFocus();
    fillDayList();
    // The rows that were selected stay so; with none left, the first row
    // is selected as in a new list.
    QList<qint64> keep;
    for (qint64 key : selected) {
        if (dayModel_->rowOfKey(key) >= 0)
            keep.append(key);
    }
    if (!keep.isEmpty()) {
        const QScopedValueRollback<bool> rebuilding(RebuildingList, true);
        SelectOnly(keep);
        const int row = dayModel_->rowOfKey(keep.contains(current) ? current : keep.first());
        lvTasks->selectionModel()->setCurrentIndex(rowIndex(row), QItemSelectionModel::NoUpdate);
        scrollToRow(row);
    }
    // Only the selected task's notes are read: another row's large note
    // would be asked about, and a declined one asked about again.
    LoadNotes();
    UpdateCommandState();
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
    fillDayList();
    LoadNotes();
    UpdateCommandState();
}

void frmMain::fillDayList()
{
    // The heading follows the date field even when the read below fails.
    UpdateListTitle();
    // Restored however this ends: a read that fails must not leave the
    // list deaf to change notices.
    const QScopedValueRollback<bool> rebuilding(RebuildingList, true);

    QList<TaskRecord> tasks = s_.db.DayTasks(ShownDate());
    QHash<int, CategoryRecord> categories = s_.db.CategoryMap();
    applyListLook();
    dayModel_->setTasks(std::move(tasks), std::move(categories));
    // Like the list control of old, the first row of a new list is selected.
    if (dayModel_->rowCount() > 0)
        lvTasks->selectionModel()->setCurrentIndex(rowIndex(0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void frmMain::applyListLook()
{
    const QPalette& greyFrom = lblGrayOut_ ? lblGrayOut_->palette() : lvTasks->palette();
    dayModel_->setLook(lvTasks->font(), lvTasks->palette(), greyFrom.color(QPalette::Disabled, QPalette::Text));
}

void frmMain::UpdateListTitle()
{
    lblPlanned->setText(QStringLiteral("To-Do List for ")
                        + DateText(ShownDate()));
}

void frmMain::UpdateCommandState()
{
    isbToolbar[ToolbarToday]->setEnabled(ShownDate() != s_.clock.today());
    const int rows = dayModel_->rowCount();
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

    const bool any = dayModel_->rowCount() > 0 && CountSelectedTasks() > 0;
    for (QAction* a : {mnuRemoveTask, mnuMoveToNextDay, mnuMoveToPreviousDay, mnuMoveToDay,
                       mnuMarkAsDone, mnuMarkAsUndone, mnuBatchModify})
        a->setEnabled(any);
    isbToolbar[ToolbarRemove]->setEnabled(any);
}

QModelIndex frmMain::rowIndex(int row) const
{
    return dayModel_->index(row, DayListModel::SubjectColumn);
}

void frmMain::scrollToRow(int row)
{
    if (row >= 0)
        lvTasks->scrollTo(rowIndex(row));
}

QList<int> frmMain::selectedRows() const
{
    // Read from the selection's ranges: a selection of thousands stays
    // cheap, and the rows come out in list order.
    QList<int> rows;
    const QItemSelection selection = lvTasks->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.append(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QList<qint64> frmMain::SelectedKeys() const
{
    QList<qint64> keys;
    for (int row : selectedRows())
        keys.append(dayModel_->keyAt(row));
    return keys;
}

void frmMain::SelectOnly(const QList<qint64>& keys)
{
    // The caller shows what follows from the new selection.
    const QScopedValueRollback<bool> quiet(quietSelection_, true);
    // One change of the selection, in runs of neighbouring rows: selecting
    // row by row costs the square of the count.
    QList<int> rows;
    rows.reserve(keys.size());
    for (qint64 key : keys) {
        const int row = dayModel_->rowOfKey(key);
        if (row >= 0)
            rows.append(row);
    }
    const int firstFound = rows.isEmpty() ? -1 : rows.first();
    std::sort(rows.begin(), rows.end());
    const int lastColumn = DayListModel::ColumnCount - 1;
    QItemSelection selection;
    for (int i = 0; i < rows.size();) {
        int j = i;
        while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 1)
            ++j;
        selection.select(dayModel_->index(rows[i], 0), dayModel_->index(rows[j], lastColumn));
        i = j + 1;
    }
    lvTasks->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (firstFound >= 0)
        lvTasks->selectionModel()->setCurrentIndex(rowIndex(firstFound), QItemSelectionModel::NoUpdate);
}

int frmMain::SelectedOrderId() const
{
    const QModelIndex current = lvTasks->currentIndex();
    if (current.isValid() && lvTasks->selectionModel()->isSelected(rowIndex(current.row())))
        return dayModel_->orderIdAt(current.row());
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? 0 : dayModel_->orderIdAt(rows.first());
}

int frmMain::CountSelectedTasks() const
{
    return int(selectedRows().size());
}

QList<int> frmMain::SelectedOrderIds() const
{
    QList<int> ids;
    for (int row : selectedRows())
        ids.append(dayModel_->orderIdAt(row));
    return ids;
}

void frmMain::LoadNotes()
{
    const QList<qint64> keys = SelectedKeys();
    notesPanel->LoadNotes(keys.size() == 1 ? keys.first() : 0);
}

}  // namespace tivomar
