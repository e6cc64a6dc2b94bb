/*
 * The category manager shows a name box, a colour swatch and the list of categories. Add, modify
 * and remove act directly on the database. Selecting a row copies its name and stored colour into
 * the box and swatch, and the next add or modify uses them. After each change the list is rebuilt
 * from the database with signals blocked, and then the selection, fields and button states are set
 * again explicitly. Colours are kept as packed integers and resolved against the dialog's palette
 * for display.
 */
#include "dialogs/frmManageCategories.h"

#include "widgets/DialogBanner.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/RunState.h"
#include "widgets/DesktopServices.h"
#include "widgets/MessageBoxes.h"
#include "widgets/MessageBoxes.h"
#include "widgets/CategoryColor.h"
#include "widgets/Fonts.h"
#include "store/TaskDatabase.h"

namespace tivomar {

namespace {

// Each list row keeps its category id under this role; every action reads the id back from the
// selected row.
constexpr int IdRole = Qt::UserRole;
constexpr int MaxCategoryLength = 300;

const QString kCaption = QStringLiteral("Manage Task Categories");
const QString kEnterName = QStringLiteral("Please enter the name of the category.");
const QString kDuplicate =
    QStringLiteral("This category already exists! Please choose another name.");
const QString kLastCategory =
    QStringLiteral("This is the last task type. Unable to delete it. Please add another before "
                   "deleting this one or modify this one.");


qint32 storedColor(const QColor& c)
{
    // Red goes in the low byte, green in the next, blue above that: red (255,0,0) packs to 255 and
    // blue (0,0,255) to 16711680.
    return static_cast<qint32>(quint32(c.red()) | (quint32(c.green()) << 8)
                               | (quint32(c.blue()) << 16));
}

}  // namespace


frmManageCategories::frmManageCategories(const WindowServices& services, QWidget* owner)
    : TivomarDialog(services, owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      swatchColor_(SystemButtonTextColor)
{
    setObjectName(QStringLiteral("frmManageCategories"));
    setWindowTitle(kCaption);

    const DialogBanner made = MakeDialogBanner(this, kCaption, "lblManage", "lblManageShaddow");
    lblManage = made.title;
    lblManageShaddow = made.shadow;
    QWidget* banner = made.strip;

    txtCategory = new QLineEdit(this);
    txtCategory->setObjectName(QStringLiteral("txtCategory"));
    txtCategory->setMaxLength(MaxCategoryLength);
    txtCategory->setFixedHeight(29);
    txtCategory->installEventFilter(this);

    lblColor = new QLabel(this);
    lblColor->setObjectName(QStringLiteral("lblColor"));
    lblColor->setFrameShape(QFrame::Box);
    lblColor->setFrameShadow(QFrame::Plain);
    // Fixed at 31 by 29 pixels so it matches the 29-pixel height of the name box beside it.
    lblColor->setFixedSize(31, 29);
    lblColor->setAutoFillBackground(true);
    lblColor->setCursor(Qt::PointingHandCursor);
    lblColor->installEventFilter(this);

    lstTypes = new QTreeWidget(this);
    lstTypes->setObjectName(QStringLiteral("lstTypes"));
    lstTypes->setColumnCount(1);
    lstTypes->setRootIsDecorated(false);
    lstTypes->setUniformRowHeights(true);
    lstTypes->setSelectionMode(QAbstractItemView::SingleSelection);
    lstTypes->setMinimumSize(227, 181);
    // Both selection changes and plain clicks refresh the name box, so clicking the row that is
    // already selected restores its saved name and colour after edits.
    connect(lstTypes, &QTreeWidget::itemSelectionChanged, this,
            &frmManageCategories::ShowSelectedCategory);
    connect(lstTypes, &QTreeWidget::itemClicked, this, &frmManageCategories::ShowSelectedCategory);

    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    cmdAddType = button("cmdAddType", QStringLiteral("&Add Category"));
    cmdAddType->setDefault(true);
    cmdRemoveType = button("cmdRemoveType", QStringLiteral("&Remove Category"));
    // Remove and modify stay disabled until a row is selected; UpdateCategoryButtons keeps them in
    // step with the selection.
    cmdRemoveType->setEnabled(false);
    cmdChangeType = button("cmdChangeType", QStringLiteral("&Modify Category"));
    cmdChangeType->setEnabled(false);
    cmdClose = button("cmdClose", QStringLiteral("C&lose"));
    connect(cmdAddType, &QPushButton::clicked, this, &frmManageCategories::cmdAddType_Click);
    connect(cmdRemoveType, &QPushButton::clicked, this, &frmManageCategories::cmdRemoveType_Click);
    connect(cmdChangeType, &QPushButton::clicked, this, &frmManageCategories::cmdChangeType_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmManageCategories::cmdClose_Click);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 8, 10, 10);
    // Set here: a nested layout would take the banner column's zero spacing.
    grid->setSpacing(6);
    grid->addWidget(txtCategory, 0, 0);
    grid->addWidget(lblColor, 0, 1);
    grid->addWidget(cmdAddType, 0, 2);
    grid->addWidget(lstTypes, 1, 0, 1, 2);
    auto* side = new QVBoxLayout;
    side->setSpacing(6);
    side->addWidget(cmdRemoveType);
    side->addWidget(cmdChangeType);
    side->addStretch(1);
    side->addWidget(cmdClose);
    grid->addLayout(side, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(banner);
    column->addLayout(grid);

    // Must follow the swatch's creation, because SetSwatchColor paints lblColor.
    SetSwatchColor(SystemButtonTextColor);

    // Load.
    RefreshCategoryList();
    lstTypes->setHeaderLabels({QStringLiteral("Category")});
    UpdateCategoryButtons();
    // The rebuilt list has no selection, so this clears the name box and resets the swatch.
    if (lstTypes->topLevelItemCount() > 0)
        ShowSelectedCategory();

    // Fixed at the laid-out size, but never smaller than 354 by 284 pixels.
    setFixedSize(sizeHint().expandedTo(QSize(354, 284)));
    FinishLoad();
}

frmManageCategories::~frmManageCategories() = default;

void frmManageCategories::SetSwatchColor(qint32 stored)
{
    swatchColor_ = stored;
    QPalette p = lblColor->palette();
    // The stored value and the painted colour change together; swatchColor_ is what add and modify
    // save.
    p.setColor(QPalette::Window, StoredColorToQColor(stored, palette()));
    lblColor->setPalette(p);
}

void frmManageCategories::RefreshCategoryList()
{
    // Without the blocker, clear() would fire itemSelectionChanged and run ShowSelectedCategory on
    // a half-built list.
    const QSignalBlocker block(lstTypes);
    lstTypes->clear();
    for (const CategoryRecord& c : services_.db.Categories()) {
        // The row shows the ShownFieldText of the name, and duplicate checks compare against this
        // shown text.
        auto* row = new QTreeWidgetItem({ShownFieldText(c.name)});
        row->setData(0, IdRole, c.id);
        row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        lstTypes->addTopLevelItem(row);
    }
}

void frmManageCategories::UpdateCategoryButtons()
{
    const bool selected = !lstTypes->selectedItems().isEmpty();
    cmdChangeType->setEnabled(selected);
    cmdRemoveType->setEnabled(selected);
}

void frmManageCategories::ShowSelectedCategory()
{
    UpdateCategoryButtons();
    const QList<QTreeWidgetItem*> selected = lstTypes->selectedItems();
    if (selected.isEmpty()) {
        txtCategory->clear();
        SetSwatchColor(SystemButtonTextColor);
        return;
    }
    txtCategory->setText(selected.first()->text(0));
    // The colour comes from the database, not from the row; a category missing there shows the
    // default colour.
    const auto record = services_.db.FindCategory(selected.first()->data(0, IdRole).toInt());
    SetSwatchColor(record ? record->color : SystemButtonTextColor);
}

void frmManageCategories::FocusCategoryName()
{
    txtCategory->setFocus();
    txtCategory->selectAll();
}

void frmManageCategories::selectFirstRow()
{
    if (lstTypes->topLevelItemCount() == 0)
        return;
    // Blocked so that selecting does not trigger ShowSelectedCategory; callers run it themselves
    // afterwards.
    const QSignalBlocker block(lstTypes);
    lstTypes->setCurrentItem(lstTypes->topLevelItem(0));
    lstTypes->topLevelItem(0)->setSelected(true);
}

bool frmManageCategories::nameTaken(const QString& name, int exceptRow) const
{
    for (int i = 0; i < lstTypes->topLevelItemCount(); ++i) {
        // An exact, case-sensitive match; an exceptRow of -1, as cmdAddType_Click passes, excludes
        // no row.
        if (i != exceptRow && lstTypes->topLevelItem(i)->text(0) == name)
            return true;
    }
    return false;
}

void frmManageCategories::cmdAddType_Click()
{
    // A name of spaces is still a name: no trimming.
    const QString name = txtCategory->text();
    if (name.isEmpty()) {
        services_.prompts.inform(kEnterName, MsgIcon::Warning);
        FocusCategoryName();
        return;
    }
    if (nameTaken(name, -1)) {
        services_.prompts.inform(kDuplicate, MsgIcon::Critical);
        FocusCategoryName();
        return;
    }
    // The new category takes the swatch colour current at the moment of the click.
    services_.db.AddCategory(name, swatchColor_);

    txtCategory->clear();
    SetSwatchColor(SystemButtonTextColor);
    // After a rebuild nothing is selected, so ShowSelectedCategory below leaves the name box empty
    // and the buttons disabled.
    RefreshCategoryList();
    FocusCategoryName();
    ShowSelectedCategory();
}

void frmManageCategories::cmdChangeType_Click()
{
    const QList<QTreeWidgetItem*> selected = lstTypes->selectedItems();
    // Nothing selected means nothing to modify; the button is normally disabled then.
    if (selected.isEmpty())
        return;
    const QString name = txtCategory->text();
    if (name.isEmpty()) {
        services_.prompts.inform(kEnterName, MsgIcon::Warning);
        FocusCategoryName();
        return;
    }
    // Its own name does not count, so a category can change colour only.
    if (nameTaken(name, lstTypes->indexOfTopLevelItem(selected.first()))) {
        services_.prompts.inform(kDuplicate, MsgIcon::Critical);
        FocusCategoryName();
        return;
    }
    // The id comes from the selected row; the name and colour come from the box and the swatch.
    services_.db.UpdateCategory(
        CategoryRecord{selected.first()->data(0, IdRole).toInt(), name, swatchColor_});

    txtCategory->clear();
    SetSwatchColor(SystemButtonTextColor);
    RefreshCategoryList();
    // The first row is selected afterwards, not the one that was just changed.
    selectFirstRow();
    ShowSelectedCategory();
    UpdateCategoryButtons();
    FocusCategoryName();
}

void frmManageCategories::cmdRemoveType_Click()
{
    const QList<QTreeWidgetItem*> selected = lstTypes->selectedItems();
    if (selected.isEmpty())
        return;
    // Tasks need at least one category to choose from.
    if (lstTypes->topLevelItemCount() == 1) {
        services_.prompts.inform(kLastCategory, MsgIcon::Information);
        return;
    }
    const int id = selected.first()->data(0, IdRole).toInt();
    // When the snapshot step returns false, the category is left in place.
    if (!SnapshotBeforeBulkChange(services_, QStringLiteral("category-removal")))
        return;
    services_.db.RemoveCategory(id);

    RefreshCategoryList();
    selectFirstRow();
    ShowSelectedCategory();
    UpdateCategoryButtons();
    FocusCategoryName();
}

// Always accepts; every change was already written to the database by its own button.
void frmManageCategories::cmdClose_Click()
{
    // New names and colours show in the main list at once.
    accept();
}

void frmManageCategories::lblColor_Click()
{
    // An invalid result leaves the swatch unchanged.
    const QColor chosen = services_.desktop.chooseColor(StoredColorToQColor(swatchColor_, palette()), this,
                                                        QStringLiteral("Color"));
    if (chosen.isValid())
        SetSwatchColor(storedColor(chosen));
}

void frmManageCategories::keyPressEvent(QKeyEvent* event)
{
    // Escape closes like "C&lose"; only the close box skips the rebuild.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // Escape runs the same path as the Close button, so the dialog is accepted rather than
        // rejected.
        cmdClose_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frmManageCategories::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtCategory && event->type() == QEvent::FocusIn) {
        // Deferred to the next event-loop pass, so the whole name is selected after the focus
        // change has been handled.
        QTimer::singleShot(0, txtCategory, &QLineEdit::selectAll);
    } else if (watched == lblColor && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left-button release inside the swatch opens the chooser, as with a button; the
        // release is then consumed.
        if (mouse->button() == Qt::LeftButton && lblColor->rect().contains(mouse->position().toPoint())) {
            lblColor_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tivomar
