// The day list: filling lvTasks from the database and following its selection.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLocale>
#include <QTreeWidget>

#include "app/Application.h"
#include "app/Clock.h"
#include "mainwindow/CategoryColor.h"
#include "mainwindow/IconButton.h"
#include "mainwindow/Icons.h"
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
    ShowDayList(false, nullptr, QDate(), true, false, false);
}

void frmMain::ShowDayList(bool keepSelection, QTreeWidget* list, const QDate& date,
                          bool useShownDate, bool deselectFirst, bool templateMode)
{
    app_.RebuildingList = true;
    const QDate day = useShownDate ? ShownDate() : date;
    if (!list)
        list = lvTasks;

    // Selection by position, 1-based; a single "not selected" entry for
    // an empty list.
    QList<bool> recorded;
    if (keepSelection && lvTasks->topLevelItemCount() > 0) {
        for (int i = 0; i < lvTasks->topLevelItemCount(); ++i)
            recorded.append(lvTasks->topLevelItem(i)->isSelected());
    } else {
        recorded.append(false);
    }

    const QSignalBlocker block(list);
    list->setUpdatesEnabled(false);
    list->clear();

    const QList<TaskRecord> tasks = app_.database().DayTasks(day);
    const QHash<int, CategoryRecord> categories = app_.database().CategoryMap();
    for (const TaskRecord& t : tasks)
        AddTaskRow(list, templateMode, t, categories);

    // Like the list control of old, the first row added to an empty list is selected.
    if (list->topLevelItemCount() > 0) {
        list->setCurrentItem(list->topLevelItem(0));
        list->topLevelItem(0)->setSelected(true);
    }
    if (deselectFirst && !templateMode && list->topLevelItemCount() > 0)
        list->topLevelItem(0)->setSelected(false);

    if (keepSelection && list->topLevelItemCount() >= recorded.size()) {
        if (list->topLevelItemCount() > 0)
            list->topLevelItem(0)->setSelected(false);
        for (int i = 0; i < recorded.size() && i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setSelected(recorded[i]);
    }
    list->setUpdatesEnabled(true);

    if (!templateMode) {
        LoadNotes();
        list->viewport()->update();
        UpdateCommandState();
        UpdateListTitle();
    }
    app_.RebuildingList = false;
}

void frmMain::AddTaskRow(QTreeWidget* list, bool templateMode, const TaskRecord& task,
                         const QHash<int, CategoryRecord>& categories)
{
    auto* item = new QTreeWidgetItem;
    item->setData(0, KeyRole, QStringLiteral("o%1").arg(task.orderId));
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
            const QColor c = StoredColorToQColor(it->color, list->palette());
            item->setText(1, it->name);
            item->setFont(1, bold);
            item->setForeground(0, c);
            item->setForeground(1, c);
        }
    }
    if (list->objectName() == QLatin1String("lvRecurrentTasks"))
        item->setText(2, RecurrenceLabel(RecurrenceCode(task.task).left(1)));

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
        const QColor c = StoredColorToQColor(it->color, list->palette());
        item->setForeground(0, c);
        item->setForeground(1, c);
    } else {
        item->setForeground(0, list->palette().color(QPalette::Text));
    }
}

void frmMain::UpdateListTitle()
{
    lblPlanned->setText(QStringLiteral("To-Do List for ")
                        + QLocale().toString(ShownDate(), QLocale::ShortFormat));
}

void frmMain::UpdateCommandState()
{
    isbToolbar[7]->setEnabled(ShownDate() != app_.clock().today());
    const int rows = lvTasks->topLevelItemCount();
    if (rows == 0 || CountSelectedTasks() != 1) {
        EnableTaskCommands(false);
        return;
    }
    EnableTaskCommands(true);
    const int id = SelectedOrderId();
    if (id == rows) {
        mnuMoveDown->setEnabled(false);
        isbToolbar[6]->setEnabled(false);
    }
    if (id == 1) {
        mnuMoveUp->setEnabled(false);
        isbToolbar[5]->setEnabled(false);
    }
}

void frmMain::EnableTaskCommands(bool singleSelection)
{
    for (QAction* a : {mnuEditTask, mnuMoveUp, mnuMoveDown})
        a->setEnabled(singleSelection);
    for (int i : {1, 5, 6})
        isbToolbar[i]->setEnabled(singleSelection);
    notesPanel->SetEditingEnabled(singleSelection);

    const bool any = lvTasks->topLevelItemCount() > 0 && CountSelectedTasks() > 0;
    for (QAction* a : {mnuRemoveTask, mnuMoveToNextDay, mnuMoveToPreviousDay, mnuMoveToDay,
                       mnuMarkAsDone, mnuMarkAsUndone, mnuBatchModify})
        a->setEnabled(any);
    isbToolbar[2]->setEnabled(any);
}

void frmMain::FillCategoryCombo(QComboBox* combo, const TaskDatabase& db)
{
    combo->clear();
    for (const CategoryRecord& c : db.Categories())
        combo->addItem(c.name, c.id);
    // The dialogs' combos sort their entries; index 0 is the first name.
    combo->model()->sort(0, Qt::AscendingOrder);
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

int frmMain::ItemOrderId(const QTreeWidgetItem* item)
{
    if (!item)
        return 0;
    return item->data(0, KeyRole).toString().mid(1).toInt();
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
    notesPanel->LoadNotes();
}

}  // namespace tivomar
