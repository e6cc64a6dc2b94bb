/*
 * A small box without a title bar that sets one category on a set of tasks, or moves them to one
 * day; the tasks are held by row key. On OK the dialog groups the tasks that still exist by their
 * current day. It takes a snapshot first when the change touches more than one day, then hands the
 * whole key list to a single command. Escape is swallowed, so only Cancel rejects.
 */
#include "dialogs/frmBatch.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>

#include <QMap>

#include "base/RunState.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"
#include "commands/TaskCommands.h"
#include "widgets/MessageBoxes.h"
#include "widgets/TaskFields.h"
#include "base/Clock.h"

namespace tivomar {

namespace {

// Geometry in twips, at 15 twips to the pixel.
QRect twips(int x, int y, int w, int h)
{
    // Uses integer division: 4590 by 1065 twips gives a 306 by 71 pixel window.
    return QRect(x / 15, y / 15, w / 15, h / 15);
}

}  // namespace

frmBatch::frmBatch(const WindowServices& services, QWidget* owner, QList<qint64> taskKeys)
    : TivomarDialog(services, owner, Qt::Dialog | Qt::FramelessWindowHint), keys_(std::move(taskKeys))
{
    setObjectName(QStringLiteral("frmBatch"));
    setFixedSize(twips(0, 0, 4590, 1065).size());

    // No title bar: a single line border on the tooltip colour instead.
    border_ = new QFrame(this);
    border_->setObjectName(QStringLiteral("border"));
    border_->setFrameShape(QFrame::Box);
    border_->setFrameShadow(QFrame::Plain);
    // Sized to the window that was already fixed, so this must follow setFixedSize.
    border_->setGeometry(rect());
    border_->setAutoFillBackground(true);
    QPalette tip = border_->palette();
    tip.setColor(QPalette::Window, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::WindowText, tip.color(QPalette::ToolTipText));
    border_->setPalette(tip);

    cmbCategory = new QComboBox(this);
    cmbCategory->setObjectName(QStringLiteral("cmbCategory"));
    cmbCategory->setGeometry(twips(90, 120, 4395, 390));
    cmbCategory->hide();

    dtPicker = new QDateEdit(this);
    dtPicker->setObjectName(QStringLiteral("dtPicker"));
    dtPicker->setCalendarPopup(true);
    dtPicker->setGeometry(twips(90, 120, 4365, 375));
    dtPicker->hide();

    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twips(2010, 600, 1215, 375));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(twips(3300, 600, 1215, 375));
    connect(cmdOK, &QPushButton::clicked, this, &frmBatch::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Load.
    FillCategoryCombo(cmbCategory, services_.db);
    dtPicker->setDate(services_.clock.today());
    FinishLoad();
}

frmBatch::~frmBatch() = default;

void frmBatch::cmdOK_Click()
{
    if (services_.run.Exiting)
        return;
    // The mode is read from whichever control the caller made visible; isVisibleTo gives the
    // answer before the dialog itself is shown.
    const bool categoryMode = cmbCategory->isVisibleTo(this);
    // A category box with no entries, or with nothing chosen, closes as accepted without changing
    // anything.
    if (categoryMode && cmbCategory->currentIndex() < 0) {
        accept();
        return;
    }
    // The rows as they are now, by the day each is on now.
    const auto rowsByDay = [this] {
        QMap<QDate, QList<int>> byDay;
        for (qint64 key : std::as_const(keys_)) {
            if (const std::optional<TaskRecord> t = services_.db.TaskByKey(key))
                byDay[t->date].append(t->orderId);
        }
        return byDay;
    };
    QMap<QDate, QList<int>> byDay = rowsByDay();
    // Holds the days the change touches: each task's current day, plus the target day when moving.
    // Two tasks on Monday moved to Tuesday touch {Monday, Tuesday}, so a snapshot is taken;
    // setting a category on tasks that are all on one day touches one day, so no snapshot is
    // taken.
    QSet<QDate> touched(byDay.keyBegin(), byDay.keyEnd());
    if (!categoryMode)
        touched.insert(dtPicker->date());
    if (touched.size() > 1) {
        // When this returns false, nothing is changed and the dialog stays open.
        if (!SnapshotBeforeBulkChange(services_, QStringLiteral("batch-change")))
            return;
        byDay = rowsByDay();  // the question, if asked, ran an event loop
    }
    // Empty means none of the held keys still names a task.
    if (byDay.isEmpty()) {
        services_.prompts.inform(QStringLiteral("The selected tasks no longer exist: they were removed "
                                                 "while the dialog was open. Nothing was changed."),
                                 MsgIcon::Warning);
        reject();
        return;
    }
    // One command covers all the keys, whatever day each task is on.
    if (categoryMode)
        services_.commands.SetField(keys_, TaskField::Category, cmbCategory->currentData().toInt());
    else
        services_.commands.MoveTasksToDate(keys_, dtPicker->date());
    accept();
}

void frmBatch::keyPressEvent(QKeyEvent* event)
{
    // Only the Cancel button cancels; Escape does nothing here.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the event keeps it from QDialog, whose handling of Escape would reject the
        // dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tivomar
