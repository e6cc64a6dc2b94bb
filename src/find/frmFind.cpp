/*
 * A modeless find window. Each keystroke in the box restarts a short single-shot timer, and its
 * timeout runs RunSearch, which asks TaskSearch for matching tasks and refills the result tree. A
 * second timer with no interval drives prepareStep while many tasks still wait for their words.
 * During that time preparing_ makes RunSearch return at once, and the last step runs the search
 * itself. Choosing a row hands the key stored under KeyRole to the ShowTask callback; a false
 * answer reports the task gone and searches again.
 */
#include "find/frmFind.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "base/DateText.h"
#include "find/TaskSearch.h"
#include "store/TaskDatabase.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Named.h"

namespace tivomar {

namespace {

// Each change of the box restarts the single-shot typing_ timer, so a search runs only once 150 ms
// pass without a keystroke.
constexpr int TypingPauseMs = 150;
// Find is asked for one more than this (501) so that RunSearch can tell the user that more tasks
// matched than are shown.
constexpr int ResultLimit = 500;
// Tasks whose words are read per step while the window stays responsive.
constexpr int PrepareBatch = 500;

}  // namespace

// search_ works on the shared database and is owned by this window.
frmFind::frmFind(const WindowServices& services, QWidget* owner, ShowTask showTask)
    : TivomarDialog(services, owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                         | Qt::WindowCloseButtonHint),
      showTask_(std::move(showTask)), search_(std::make_unique<TaskSearch>(services.db))
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    // Closing deletes the window, and with it search_ and both timers, which are its children.
    setAttribute(Qt::WA_DeleteOnClose);
    // The controls come first: the catch below writes to lblStatus.
    buildControls();

    typing_ = new QTimer(this);
    typing_->setSingleShot(true);
    typing_->setInterval(TypingPauseMs);
    connect(typing_, &QTimer::timeout, this, &frmFind::RunSearch);
    preparer_ = new QTimer(this);
    // With a zero interval, prepareStep runs again as soon as pending events are handled, so
    // painting and input get a turn between batches.
    preparer_->setInterval(0);
    connect(preparer_, &QTimer::timeout, this, &frmFind::prepareStep);

    // A file from an older version, or one changed by it, has tasks whose
    // words are not known yet: they are read in steps, not all at once.
    try {
        // With at most PrepareBatch tasks pending there is no stepping: Find brings those few up
        // to date itself on the first search.
        if (search_->PendingCount() > PrepareBatch) {
            preparing_ = true;
            preparer_->start();
        }
    } catch (const DatabaseError& e) {
        // A failure here leaves preparing_ false, so searching stays possible.
        lblStatus->setText(QString::fromStdString(e.what()));
    }
    // The main window stays as it is: this window lives beside it.
    FinishLoad(false);
}

frmFind::~frmFind() = default;

void frmFind::buildControls()
{
    resize(560, 420);
    auto* layout = new QVBoxLayout(this);

    auto* searchRow = new QHBoxLayout;
    auto* lblFind = named(new QLabel(QStringLiteral("&Words:"), this), "lblFind");
    txtFind = named(new QLineEdit(this), "txtFind");
    txtFind->setClearButtonEnabled(true);
    txtFind->setPlaceholderText(QStringLiteral("Words of the subject or the notes"));
    // The label's mnemonic moves the keyboard into the box.
    lblFind->setBuddy(txtFind);
    searchRow->addWidget(lblFind);
    searchRow->addWidget(txtFind, 1);
    layout->addLayout(searchRow);

    chkUndoneOnly = named(new QCheckBox(QStringLiteral("&Undone tasks only"), this), "chkUndoneOnly");
    layout->addWidget(chkUndoneOnly);

    lvResults = named(new QTreeWidget(this), "lvResults");
    lvResults->setColumnCount(3);
    lvResults->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Task"), QStringLiteral("Category")});
    lvResults->setRootIsDecorated(false);
    lvResults->setUniformRowHeights(true);
    lvResults->setSelectionMode(QAbstractItemView::SingleSelection);
    lvResults->setAllColumnsShowFocus(true);
    // Only the task column stretches; date and category take the width of their contents.
    lvResults->header()->setStretchLastSection(false);
    lvResults->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lvResults->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    lvResults->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    layout->addWidget(lvResults, 1);

    auto* bottomRow = new QHBoxLayout;
    lblStatus = named(new QLabel(this), "lblStatus");
    cmdClose = named(new QPushButton(QStringLiteral("&Close"), this), "cmdClose");
    // Not auto-default, so the Close button does not become the dialog's default button when it
    // has focus, and Enter in the box does not click it.
    cmdClose->setAutoDefault(false);
    bottomRow->addWidget(lblStatus, 1);
    bottomRow->addWidget(cmdClose);
    layout->addLayout(bottomRow);

    // Searching waits for a pause in typing rather than running on each character.
    connect(txtFind, &QLineEdit::textChanged, this, [this] { typing_->start(); });
    // A search still waiting on the timer is run at once, so the row taken matches the words now
    // in the box.
    connect(txtFind, &QLineEdit::returnPressed, this, [this] {
        // Enter in the box takes the chosen row, else the first.
        if (typing_->isActive())
            RunSearch();
        QTreeWidgetItem* row = lvResults->currentItem() ? lvResults->currentItem() : lvResults->topLevelItem(0);
        if (row)
            ChooseResult(row);
    });
    // Unlike typing, toggling the box searches at once.
    connect(chkUndoneOnly, &QCheckBox::toggled, this, &frmFind::RunSearch);
    connect(lvResults, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* row) { ChooseResult(row); });
    // reject closes the dialog, which WA_DeleteOnClose turns into deleting it.
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    // Down from the box goes into the results.
    txtFind->installEventFilter(this);
}

// Down or PageDown in the box moves the keyboard to the results and makes the first row current if
// none is. Returning true keeps the key from the line edit. With no rows, the key passes on.
bool frmFind::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtFind && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Down || key == Qt::Key_PageDown) && lvResults->topLevelItemCount() > 0) {
            lvResults->setFocus();
            if (!lvResults->currentItem())
                lvResults->setCurrentItem(lvResults->topLevelItem(0));
            return true;
        }
    }
    return TivomarDialog::eventFilter(watched, event);
}

void frmFind::FocusWords()
{
    // All the words are selected so that new typing replaces them.
    txtFind->setFocus();
    txtFind->selectAll();
}

// Each tick updates up to 500 tasks and shows how many remain. For example, 1,700 pending leaves
// 1,200, then 700, then 200, then 0, so the fourth tick stops the timer. Stepping also stops on a
// database error. Either way, the search runs for whatever was typed in the meantime.
void frmFind::prepareStep()
{
    try {
        const int left = search_->UpdatePending(PrepareBatch);
        if (left > 0) {
            lblStatus->setText(QStringLiteral("Reading the words of the tasks: %1 left...").arg(left));
            return;
        }
    } catch (const DatabaseError& e) {
        lblStatus->setText(QString::fromStdString(e.what()));
    }
    preparer_->stop();
    preparing_ = false;
    RunSearch();
}

void frmFind::RunSearch()
{
    // A waiting typing timer is stopped so that the same search does not run again once it fires.
    typing_->stop();
    // prepareStep calls RunSearch itself once the words are ready.
    if (preparing_)
        return;
    // The current row's key, or 0 when no row is current, so the same task can stay current once
    // the rows are rebuilt.
    const qint64 chosen = lvResults->currentItem() ? lvResults->currentItem()->data(0, KeyRole).toLongLong() : 0;
    if (txtFind->text().trimmed().isEmpty()) {
        lvResults->clear();
        shown_.clear();
        lblStatus->clear();
        return;
    }
    QList<FoundTask> found;
    QHash<int, CategoryRecord> categories;
    try {
        // Asks for ResultLimit + 1 rows; see ResultLimit.
        found = search_->Find(txtFind->text(), chkUndoneOnly->isChecked(), ResultLimit + 1);
        // Categories are read again on each search, so a renamed category shows its new name.
        categories = services_.db.CategoryMap();
    } catch (const DatabaseError& e) {
        lvResults->clear();
        shown_.clear();
        lblStatus->setText(QString::fromStdString(e.what()));
        return;
    }
    // For example, 501 found sets more, drops the 501st, shows 500 rows and reports the newest
    // 500.
    const bool more = found.size() > ResultLimit;
    if (more)
        found.removeLast();
    setStatus(found.size(), more);
    // The same answer leaves the rows alone: a search run again when the
    // window comes forward must not take away the row being clicked.
    QStringList shown;
    // Each row becomes one tab-joined line of key, date, subject, category and done state, so a
    // change in any of these makes the lists differ.
    for (const FoundTask& f : std::as_const(found)) {
        const auto category = categories.constFind(f.category);
        shown << QStringLiteral("%1\t%2\t%3\t%4\t%5")
                     .arg(f.key)
                     .arg(DateText(f.date), f.subject,
                          category == categories.cend() ? QString() : ShownFieldText(category->name))
                     .arg(f.done);
    }
    // The row count is also checked, so a tree emptied since the last answer is filled again.
    if (shown == shown_ && lvResults->topLevelItemCount() == shown.size())
        return;
    shown_ = shown;
    lvResults->clear();
    // The rows are collected first and added to the tree in one call.
    QList<QTreeWidgetItem*> rows;
    QTreeWidgetItem* keep = nullptr;
    for (const FoundTask& f : std::as_const(found)) {
        auto* row = new QTreeWidgetItem;
        row->setText(0, DateText(f.date));
        row->setText(1, f.subject);
        const auto category = categories.constFind(f.category);
        if (category != categories.cend())
            row->setText(2, ShownFieldText(category->name));
        // The done mark as the main list shows it; only the main list ticks.
        row->setCheckState(1, f.done ? Qt::Checked : Qt::Unchecked);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        row->setData(0, KeyRole, f.key);
        if (f.key == chosen)
            keep = row;
        rows.append(row);
    }
    lvResults->addTopLevelItems(rows);
    // The task current before the search becomes current again if it is still among the results;
    // otherwise no row is current.
    if (keep)
        lvResults->setCurrentItem(keep);
}

void frmFind::setStatus(qsizetype found, bool more)
{
    // The tests run in order: none, more than the limit, exactly one, then the count.
    if (found == 0)
        lblStatus->setText(QStringLiteral("No task holds these words."));
    else if (more)
        lblStatus->setText(QStringLiteral("The newest %1 tasks found; more words find fewer.").arg(ResultLimit));
    else if (found == 1)
        lblStatus->setText(QStringLiteral("1 task found."));
    else
        lblStatus->setText(QStringLiteral("%1 tasks found.").arg(found));
}

void frmFind::ChooseResult(QTreeWidgetItem* row)
{
    if (!row)
        return;
    // Key and subject are read before anything else, because the RunSearch below can clear the
    // tree and delete row.
    const qint64 key = row->data(0, KeyRole).toLongLong();
    const QString subject = row->text(1);
    bool shown = false;
    try {
        // An empty callback counts as not shown.
        shown = showTask_ && showTask_(key);
    } catch (const DatabaseError& e) {
        // A database error is reported in a box and the results are left as they are.
        services_.prompts.inform(QString::fromStdString(e.what()), MsgIcon::Critical);
        return;
    }
    if (!shown) {
        services_.prompts.inform(
            QStringLiteral("The task \"%1\" no longer exists: it was removed after the search.").arg(subject),
            MsgIcon::Information);
        // Searches again so the removed task leaves the results.
        RunSearch();
    }
}

void frmFind::showEvent(QShowEvent* event)
{
    TivomarDialog::showEvent(event);
    // Placement happens on the first show only; later shows keep wherever the user moved the
    // window.
    if (placed_)
        return;
    placed_ = true;
    // Beside the main window when the screen has room, so that the day a
    // result opens is not hidden behind the results.
    QWidget* owner = parentWidget();
    QScreen* screen = owner ? owner->screen() : nullptr;
    if (!owner || !screen || !owner->isVisible())
        return;
    const QRect room = screen->availableGeometry();
    const QRect main = owner->frameGeometry();
    const QSize size = frameGeometry().size();
    // The owner's top is held inside the screen's free area. For example, with room from 0 to
    // 1039, a window 420 high and the owner's top at 800, the top becomes 619. std::max keeps the
    // upper bound no lower than the lower one, as std::clamp requires, when the window is taller
    // than the room.
    const int top = std::clamp(main.top(), room.top(), std::max(room.top(), room.bottom() - size.height()));
    // The right side is preferred. For example, with the owner's right edge at 900, a width of 560
    // and room to 1919, the window moves to x 901. Otherwise it tries the left side, and if
    // neither fits it stays where it was.
    if (main.right() + size.width() < room.right())
        move(main.right() + 1, top);
    else if (main.left() - size.width() > room.left())
        move(main.left() - size.width(), top);
}

void frmFind::changeEvent(QEvent* event)
{
    // Back from the main window, where tasks may have changed: the results
    // follow.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !txtFind->text().isEmpty())
        RunSearch();
    TivomarDialog::changeEvent(event);
}

}  // namespace tivomar
