/*
 * Dialog listing the recurrent templates, the rows stored on the template date, with subject,
 * category and a recurrence label. Each row carries its key in KeyRole, and SelectedKey reads it
 * back for Edit, Remove and the button states. Add and Edit open frmAddTaskRecurrent, which
 * refreshes this list itself on OK. Remove runs through the commands and then rebuilds the list.
 */
#include "recurrence/frmRecursiveTasks.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/RunState.h"
#include "recurrence/RecurrenceCode.h"
#include "store/TaskDatabase.h"
#include "widgets/CategoryColor.h"
#include "widgets/MessageBoxes.h"
#include "widgets/DialogBanner.h"
#include "recurrence/frmAddTaskRecurrent.h"
#include "commands/TaskCommands.h"
#include "store/DayListOps.h"
#include "store/TaskRecord.h"

namespace tivomar {

namespace {

// Just above Qt::UserRole, the role that holds the template's row key.
constexpr int KeyRole = Qt::UserRole + 1;

}  // namespace

frmRecursiveTasks::frmRecursiveTasks(const WindowServices& services, QWidget* owner, const QDate& shownDay)
    : TivomarDialog(services, owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      shownDay_(shownDay)
{
    setObjectName(QStringLiteral("frmRecursiveTasks"));
    setWindowTitle(QStringLiteral("Recurrent Tasks"));

    const DialogBanner banner =
        MakeDialogBanner(this, QStringLiteral("Recurrent Tasks"), "lblTitle", "lblTitleShaddow");
    lblTitle = banner.title;
    lblTitleShaddow = banner.shadow;

    fraRecurrentTasks = new QGroupBox(QStringLiteral("Recurrent Tasks"), this);
    fraRecurrentTasks->setObjectName(QStringLiteral("fraRecurrentTasks"));
    lvRecurrentTasks = new QTreeWidget(fraRecurrentTasks);
    lvRecurrentTasks->setObjectName(QStringLiteral("lvRecurrentTasks"));
    lvRecurrentTasks->setColumnCount(3);
    lvRecurrentTasks->setHeaderLabels({QStringLiteral("Task"), QStringLiteral("Category"), QStringLiteral("Recurrence")});
    lvRecurrentTasks->setRootIsDecorated(false);
    lvRecurrentTasks->setSelectionMode(QAbstractItemView::SingleSelection);
    lvRecurrentTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvRecurrentTasks->setColumnWidth(0, 230);
    lvRecurrentTasks->setColumnWidth(1, 90);
    // A header click only sets the sort key, as a list view does.
    lvRecurrentTasks->header()->setSectionsClickable(true);
    connect(lvRecurrentTasks->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { lvRecurrentTasks->header()->setSortIndicator(column, Qt::AscendingOrder); });
    connect(lvRecurrentTasks, &QTreeWidget::itemSelectionChanged, this, &frmRecursiveTasks::FixButtons);
    connect(lvRecurrentTasks, &QTreeWidget::itemDoubleClicked, this, [this] {
        // Double-clicking edits only when a row is selected.
        if (SelectedKey() > 0)
            cmdEdit_Click();
    });

    cmdAddNew = new QPushButton(QStringLiteral("&Add New.."), fraRecurrentTasks);
    cmdAddNew->setObjectName(QStringLiteral("cmdAddNew"));
    cmdEdit = new QPushButton(QStringLiteral("&Edit.."), fraRecurrentTasks);
    cmdEdit->setObjectName(QStringLiteral("cmdEdit"));
    cmdRemoveTask = new QPushButton(QStringLiteral("&Remove"), fraRecurrentTasks);
    cmdRemoveTask->setObjectName(QStringLiteral("cmdRemoveTask"));
    cmdOK = new QPushButton(QStringLiteral("C&lose"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    for (QPushButton* b : {cmdAddNew, cmdEdit, cmdRemoveTask})
        b->setAutoDefault(false);
    connect(cmdAddNew, &QPushButton::clicked, this, &frmRecursiveTasks::cmdAddNew_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &frmRecursiveTasks::cmdEdit_Click);
    connect(cmdRemoveTask, &QPushButton::clicked, this, &frmRecursiveTasks::cmdRemoveTask_Click);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdAddNew);
    buttons->addWidget(cmdEdit);
    buttons->addWidget(cmdRemoveTask);
    buttons->addStretch(1);
    auto* frame = new QVBoxLayout(fraRecurrentTasks);
    frame->addWidget(lvRecurrentTasks);
    frame->addLayout(buttons);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cmdOK);
    auto* column = new QVBoxLayout(this);
    column->addWidget(banner.strip);
    column->addWidget(fraRecurrentTasks, 1);
    column->addLayout(bottom);
    setFixedSize(480, 400);

    RefreshList(false);
    FixButtons();
    FinishLoad();
}

void frmRecursiveTasks::RefreshList(bool keepSelection)
{
    // 0 when selection is not kept, so the first row is selected instead.
    const qint64 kept = keepSelection ? SelectedKey() : 0;
    // Blocks itemSelectionChanged while the list is cleared and refilled; FixButtons is called
    // explicitly at the end instead.
    const QSignalBlocker block(lvRecurrentTasks);
    lvRecurrentTasks->clear();
    const QHash<int, CategoryRecord> categories = services_.db.CategoryMap();
    QFont bold = lvRecurrentTasks->font();
    bold.setBold(true);
    QTreeWidgetItem* select = nullptr;
    for (const TaskRecord& t : services_.db.DayTasks(RecurrentTemplateDate())) {
        auto* item = new QTreeWidgetItem;
        item->setData(0, KeyRole, t.key);
        item->setText(0, RecurrentSubject(t.task));
        item->setToolTip(0, item->text(0));
        item->setFont(0, bold);
        // A category of 0, or an id not in the map, leaves the column empty and the default
        // colours.
        const auto it = t.category > 0 ? categories.constFind(t.category) : categories.constEnd();
        if (it != categories.constEnd()) {
            const QColor c = CategoryTextColor(it->color, lvRecurrentTasks->palette());
            item->setText(1, it->name);
            item->setFont(1, bold);
            item->setForeground(0, c);
            item->setForeground(1, c);
        }
        // Only the code's first character picks the label. For example, "31010000]" gives
        // "Specified days". Text without "]" has an empty code and an empty label.
        item->setText(2, RecurrenceLabel(RecurrenceCode(t.task).left(1)));
        // A template has no done mark to tick.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        lvRecurrentTasks->addTopLevelItem(item);
        if (t.key == kept)
            select = item;
    }
    // As in the day list, the first row is selected unless another is kept.
    if (!select && lvRecurrentTasks->topLevelItemCount() > 0)
        select = lvRecurrentTasks->topLevelItem(0);
    if (select) {
        lvRecurrentTasks->setCurrentItem(select);
        select->setSelected(true);
    }
    FixButtons();
}

qint64 frmRecursiveTasks::SelectedKey() const
{
    const QList<QTreeWidgetItem*> sel = lvRecurrentTasks->selectedItems();
    // Single selection, so the first item is the only one; 0 when nothing is selected.
    return sel.isEmpty() ? 0 : sel.first()->data(0, KeyRole).toLongLong();
}

void frmRecursiveTasks::FixButtons()
{
    const bool any = SelectedKey() > 0;
    cmdEdit->setEnabled(any);
    cmdRemoveTask->setEnabled(any);
}

void frmRecursiveTasks::cmdAddNew_Click()
{
    {
        // Scoped so the dialog is destroyed before the buttons are updated; the dialog refreshes
        // the list itself on OK.
        frmAddTaskRecurrent dialog(services_, *this, shownDay_);
        dialog.ShowAdd();
    }
    FixButtons();
}

void frmRecursiveTasks::cmdEdit_Click()
{
    const qint64 key = SelectedKey();
    if (key <= 0)
        return;
    frmAddTaskRecurrent dialog(services_, *this, shownDay_);
    dialog.ShowEdit(key);
}

void frmRecursiveTasks::cmdRemoveTask_Click()
{
    const qint64 key = SelectedKey();
    if (key <= 0)
        return;
    if (!services_.prompts.ask(QStringLiteral("Do you really want to delete the selected task?")))
        return;
    // The question ran its own event loop, so a quit may have started meanwhile.
    if (services_.run.Exiting)
        return;
    // The row as it is after the question, which ran its own event loop.
    services_.commands.RemoveTasks({key});
    // The removed row is gone, so the first row is selected again.
    RefreshList(false);
}

}  // namespace tivomar
