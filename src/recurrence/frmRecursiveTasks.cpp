#include "recurrence/frmRecursiveTasks.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/Application.h"
#include "app/MessageBoxes.h"
#include "dialogs/DialogBanner.h"
#include "mainwindow/frmMain.h"
#include "recurrence/frmAddTaskRecurrent.h"
#include "store/DayListOps.h"
#include "store/TaskRecord.h"

namespace tivomar {

frmRecursiveTasks::frmRecursiveTasks(Application& app, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), app_(app)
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
        if (SelectedOrderId() > 0)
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
    app_.ApplyFontScript(this);
    app_.mainForm()->SetMainTopmost(false);
}

void frmRecursiveTasks::RefreshList(bool keepSelection)
{
    if (lvRecurrentTasks->topLevelItemCount() == 0)
        keepSelection = false;
    const int selected = keepSelection && lvRecurrentTasks->currentItem() && lvRecurrentTasks->currentItem()->isSelected()
        ? lvRecurrentTasks->indexOfTopLevelItem(lvRecurrentTasks->currentItem())
        : -1;
    app_.mainForm()->ShowDayList(false, lvRecurrentTasks, RecurrentTemplateDate(), false, true, true);
    // Template rows carry no automatic selection.
    lvRecurrentTasks->clearSelection();
    if (selected >= 0 && selected < lvRecurrentTasks->topLevelItemCount()) {
        lvRecurrentTasks->setCurrentItem(lvRecurrentTasks->topLevelItem(selected));
        lvRecurrentTasks->topLevelItem(selected)->setSelected(true);
    }
    FixButtons();
}

int frmRecursiveTasks::SelectedOrderId() const
{
    const QList<QTreeWidgetItem*> sel = lvRecurrentTasks->selectedItems();
    return sel.isEmpty() ? 0 : frmMain::ItemOrderId(sel.first());
}

void frmRecursiveTasks::FixButtons()
{
    const bool any = SelectedOrderId() > 0;
    cmdEdit->setEnabled(any);
    cmdRemoveTask->setEnabled(any);
}

void frmRecursiveTasks::cmdAddNew_Click()
{
    {
        frmAddTaskRecurrent dialog(app_, *this);
        dialog.ShowAdd();
    }
    FixButtons();
}

void frmRecursiveTasks::cmdEdit_Click()
{
    const int id = SelectedOrderId();
    if (id <= 0)
        return;
    frmAddTaskRecurrent dialog(app_, *this);
    dialog.ShowEdit(id);
}

void frmRecursiveTasks::cmdRemoveTask_Click()
{
    const int id = SelectedOrderId();
    if (id <= 0)
        return;
    if (!app_.messages().ask(QStringLiteral("Do you really want to delete the selected task?")))
        return;
    app_.ops().RemoveTask(RecurrentTemplateDate(), id);
    RefreshList(false);
    FixButtons();
}

void frmRecursiveTasks::done(int result)
{
    if (!closed_) {
        closed_ = true;
        app_.mainForm()->SetMainTopmost(true);
    }
    QDialog::done(result);
}

}  // namespace tivomar
