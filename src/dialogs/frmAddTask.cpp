/*
 * The add and edit task dialog. PrepareAdd or PrepareEdit must run before the dialog is shown, and
 * ShowAdd and ShowEdit do both. PrepareEdit loads the task by its row key, switches the banner to
 * "Edit Task" and hides the position choice. On OK the fields become TaskValues and go to the
 * command layer, either as an edit of the held key or as a new task for the opening day. For a new
 * task, AddTask writes the new row key into addedKey_.
 */
#include "dialogs/frmAddTask.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/RunState.h"
#include "dialogs/frmManageCategories.h"
#include "base/Clock.h"
#include "widgets/MessageBoxes.h"
#include "widgets/DialogBanner.h"
#include "widgets/TaskFields.h"
#include "widgets/Fonts.h"
#include "widgets/Icons.h"
#include "commands/TaskCommands.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

namespace tivomar {

frmAddTask::frmAddTask(const WindowServices& services, QWidget* owner, const QDate& day)
    : TivomarDialog(services, owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), day_(day)
{
    setObjectName(QStringLiteral("frmAddTask"));
    setWindowTitle(QStringLiteral("Add Task"));

    // Banner: title with its shadow, and the add / edit picture.
    const DialogBanner made = MakeDialogBanner(this, QStringLiteral("Add Task"), "lblAction", "lblActionShaddow",
                                               CommandIcon(QStringLiteral("ADD")), "imgIconDesign");
    QWidget* banner = made.strip;
    lblAction = made.title;
    lblActionShaddow = made.shadow;
    imgIconDesign = made.picture;
    // A second picture laid exactly over the add picture; PrepareEdit swaps which of the two is
    // visible.
    imgTaskEdit = new QLabel(banner);
    imgTaskEdit->setObjectName(QStringLiteral("imgTaskEdit"));
    imgTaskEdit->setPixmap(CommandIcon(QStringLiteral("EDIT")).pixmap(32, 32));
    imgTaskEdit->setGeometry(imgIconDesign->geometry());
    imgTaskEdit->hide();

    const TaskFieldControls fields = MakeTaskFields(services_.db, this, MaxTaskLength, [this] {
        frmManageCategories manager(services_, this);
        manager.exec();
    });
    lblInfo = fields.lblInfo;
    txtSubject = fields.txtSubject;
    lblCategory = fields.lblCategory;
    cmbCategory = fields.cmbCategory;
    cmdCategories = fields.cmdCategories;
    lblPriority = fields.lblPriority;
    sldPriority = fields.sldPriority;
    lblCurPriority = fields.lblCurPriority;
    lblReminder = fields.lblReminder;
    chkUseReminder = fields.chkUseReminder;
    dtTime = fields.dtTime;
    // A new reminder starts at the next full hour.
    const QTime now = services_.clock.now().time();
    // Wraps at midnight: at 23:40 the reminder starts at 00:00, and at 09:15 it starts at 10:00.
    dtTime->setTime(QTime((now.hour() + 1) % 24, 0, 0));

    lblPosition = new QLabel(QStringLiteral("&Position:"), this);
    lblPosition->setObjectName(QStringLiteral("lblPosition"));
    cmbWhereToPlace = new QComboBox(this);
    cmbWhereToPlace->setObjectName(QStringLiteral("cmbWhereToPlace"));
    cmbWhereToPlace->addItem(QStringLiteral("Place at the end of to-do list"));
    cmbWhereToPlace->addItem(QStringLiteral("Place at the beginning of to-do list"));
    lblPosition->setBuddy(cmbWhereToPlace);

    chkTaskIsDone = new QCheckBox(QStringLiteral("&Mark task as done"), this);
    chkTaskIsDone->setObjectName(QStringLiteral("chkTaskIsDone"));

    const OkCancelButtons buttons = MakeOkCancel(this);
    cmdOK = buttons.cmdOK;
    cmdCancel = buttons.cmdCancel;
    connect(cmdOK, &QPushButton::clicked, this, &frmAddTask::cmdOK_Click);

    QGridLayout* grid = fields.grid;
    grid->addWidget(lblPosition, 4, 0);
    grid->addWidget(cmbWhereToPlace, 4, 1, 1, 2);
    grid->addWidget(chkTaskIsDone, 5, 1, 1, 2);

    auto* column = new QVBoxLayout(this);
    column->addWidget(banner);
    column->addLayout(grid);
    column->addStretch(1);
    column->addLayout(buttons.row);
    setFixedSize(305, 288);

    // Load steps.
    cmbWhereToPlace->setCurrentIndex(0);
    FinishLoad();
}

frmAddTask::~frmAddTask() = default;

void frmAddTask::SetSubject(const QString& text)
{
    // A pasted text longer than the field is cut to it.
    txtSubject->setText(OneLineSubject(text, MaxTaskLength));
}

void frmAddTask::PrepareAdd()
{
    editing_ = false;
}

bool frmAddTask::PrepareEdit(qint64 taskKey)
{
    const std::optional<TaskRecord> task = services_.db.TaskByKey(taskKey);
    // Returns before any field or the mode is touched, so nothing about the dialog changes.
    if (!task)
        return false;
    key_ = taskKey;
    editing_ = true;
    lblAction->setText(QStringLiteral("Edit Task"));
    lblActionShaddow->setText(QStringLiteral("Edit Task"));
    // Position only applies to a new task, so its label and combo are hidden while editing.
    imgIconDesign->hide();
    imgTaskEdit->show();
    lblPosition->hide();
    cmbWhereToPlace->hide();

    txtSubject->setText(task->task);
    if (task->reminderUsed) {
        chkUseReminder->setChecked(true);
        dtTime->setTime(ReminderClockTime(task->reminderTime));
    } else {
        chkUseReminder->setChecked(false);
    }
    // A category that is missing from the combo leaves the combo on its current entry instead of
    // clearing it.
    if (cmbCategory->count() > 0 && task->category > 0) {
        const int index = cmbCategory->findData(task->category);
        if (index >= 0)
            cmbCategory->setCurrentIndex(index);
    }
    sldPriority->setValue(task->priority);
    chkTaskIsDone->setChecked(task->done);
    return true;
}

int frmAddTask::ShowAdd()
{
    PrepareAdd();
    return exec();
}

int frmAddTask::ShowEdit(qint64 taskKey)
{
    if (!PrepareEdit(taskKey)) {
        // Rejected without being shown, so the caller gets the same result as a cancel.
        reject();
        return QDialog::Rejected;
    }
    return exec();
}

QString frmAddTask::reminderText() const
{
    // Six digits with no separators; for example, 2:05 pm gives "140500".
    return dtTime->time().toString(QStringLiteral("HHmmss"));
}

void frmAddTask::cmdOK_Click()
{
    const QString subject = txtSubject->text();
    // Only the trimmed text is checked for being blank; the subject itself is saved untrimmed.
    if (subject.trimmed().isEmpty()) {
        services_.prompts.inform(QStringLiteral("Please specify the task subject."), MsgIcon::Warning);
        return;
    }
    // While the program is exiting, OK does nothing and the dialog stays open.
    if (services_.run.Exiting)
        return;
    TaskValues values;
    values.subject = subject;
    values.priority = sldPriority->value();
    // With no category chosen, values.category keeps its default from TaskValues.
    if (cmbCategory->currentIndex() >= 0)
        values.category = cmbCategory->currentData().toInt();
    values.reminderUsed = chkUseReminder->isChecked();
    // The time is filled in whether or not the reminder is used.
    values.reminderTime = reminderText();
    values.done = chkTaskIsDone->isChecked();

    if (editing_) {
        // Checked again at OK, because the task lists may have changed since PrepareEdit loaded
        // the task.
        if (!services_.db.TaskByKey(key_)) {
            services_.prompts.inform(QStringLiteral("This task no longer exists: it was removed while "
                                                     "the dialog was open. Nothing was changed."),
                                     MsgIcon::Warning);
            reject();
            return;
        }
        services_.commands.EditTask(key_, values);
    } else {
        // The third argument is true when "beginning of to-do list" is chosen.
        services_.commands.AddTask(day_, values, cmbWhereToPlace->currentIndex() == 1, &addedKey_);
    }
    accept();
}

}  // namespace tivomar
