/*
 * Dialog that adds or edits one recurrent template. It reuses the shared task fields and adds a
 * recurrence combo, plus a weekday group or a day-of-month group that is shown only for the two
 * kinds that need it; the height switches between two design heights. Callers use ShowAdd or
 * ShowEdit, which prepare the fields and run exec. OK builds code plus subject into a TaskRecord
 * and runs it as one undoable command. An add also puts an instance on the shown day when the rule
 * falls on it; then the owning list is refreshed.
 */
#include "recurrence/frmAddTaskRecurrent.h"

#include <QLayout>

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "widgets/MessageBoxes.h"
#include "widgets/DialogBanner.h"
#include "widgets/TaskFields.h"
#include "widgets/Fonts.h"
#include "dialogs/frmManageCategories.h"
#include "base/RunState.h"
#include "recurrence/Recurrence.h"
#include "recurrence/RecurrenceCode.h"
#include "recurrence/frmRecursiveTasks.h"
#include "commands/TaskCommands.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

namespace tivomar {

namespace {

// Design heights without and with a details group; SetDetailsVisible grows past them when the
// layout needs more.
constexpr int kCollapsedHeight = 286;
constexpr int kExpandedHeight = 354;

QCheckBox* dayBox(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QCheckBox(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, QWidget* buddy)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->setBuddy(buddy);
    return l;
}

}  // namespace

frmAddTaskRecurrent::frmAddTaskRecurrent(const WindowServices& services, frmRecursiveTasks& list,
                                         const QDate& shownDay)
    : TivomarDialog(services, &list, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      list_(list), shownDay_(shownDay)
{
    setObjectName(QStringLiteral("frmAddTaskRecurrent"));
    setWindowTitle(QStringLiteral("Add Recurrent Task"));

    const DialogBanner banner =
        MakeDialogBanner(this, QStringLiteral("Add Recurrent Task"), "lblAction", "lblActionShaddow");
    lblAction = banner.title;
    lblActionShaddow = banner.shadow;

    const TaskFieldControls fields =
        MakeTaskFields(services_.db, this, MaxTaskLength - MaxCodeLength, [this] {
            frmManageCategories manager(services_, this);
            manager.exec();
        });
    txtSubject = fields.txtSubject;
    cmbCategory = fields.cmbCategory;
    cmdCategories = fields.cmdCategories;
    sldPriority = fields.sldPriority;
    lblCurPriority = fields.lblCurPriority;
    chkUseReminder = fields.chkUseReminder;
    dtTime = fields.dtTime;
    // Only "R&emind me at" here: a "&Reminder:" label would take Alt+R from "&Recurrence:".
    fields.grid->removeWidget(fields.lblReminder);
    // The label is deleted, not just hidden, so its mnemonic no longer competes for Alt+R.
    delete fields.lblReminder;
    // Neither loading nor adding sets the picker.
    dtTime->setTime(QTime(12, 0, 0));

    cmbRecurrence = new QComboBox(this);
    cmbRecurrence->setObjectName(QStringLiteral("cmbRecurrence"));
    // The item order matches RecurrenceRule::Kind 0..4. BuildRecurrenceCode casts the index to a
    // kind, and LoadRecurrenceCode sets the index from the code's first digit.
    cmbRecurrence->addItems({QStringLiteral("Every day"), QStringLiteral("Every workday"),
                             QStringLiteral("Every Sunday and Saturday"),
                             QStringLiteral("Specified days of the week.."), QStringLiteral("Once a month..")});
    lblPosition = label(this, "lblPosition", QStringLiteral("&Recurrence:"), cmbRecurrence);

    fraSpecifiedDays = new QGroupBox(QStringLiteral("&Specified Days"), this);
    fraSpecifiedDays->setObjectName(QStringLiteral("fraSpecifiedDays"));
    chkMonday = dayBox(fraSpecifiedDays, "chkMonday", QStringLiteral("&Monday"));
    chkTuesday = dayBox(fraSpecifiedDays, "chkTuesday", QStringLiteral("&Tuesday"));
    chkWednesday = dayBox(fraSpecifiedDays, "chkWednesday", QStringLiteral("&Wednesday"));
    chkThursday = dayBox(fraSpecifiedDays, "chkThursday", QStringLiteral("Th&ursday"));
    chkFriday = dayBox(fraSpecifiedDays, "chkFriday", QStringLiteral("&Friday"));
    chkSaturday = dayBox(fraSpecifiedDays, "chkSaturday", QStringLiteral("S&aturday"));
    chkSunday = dayBox(fraSpecifiedDays, "chkSunday", QStringLiteral("Su&nday"));
    auto* days = new QGridLayout(fraSpecifiedDays);
    const QList<QCheckBox*> boxes = weekdayBoxes();
    // Four boxes per row: Monday to Thursday on the first row, Friday to Sunday on the second.
    for (int i = 0; i < boxes.size(); ++i)
        days->addWidget(boxes[i], i / 4, i % 4);

    fraDay = new QGroupBox(QStringLiteral("&Day of the month"), this);
    fraDay->setObjectName(QStringLiteral("fraDay"));
    cmbDayOfTheMonth = new QComboBox(fraDay);
    cmbDayOfTheMonth->setObjectName(QStringLiteral("cmbDayOfTheMonth"));
    QFont bold = cmbDayOfTheMonth->font();
    bold.setBold(true);
    cmbDayOfTheMonth->setFont(bold);
    auto* dayRow = new QHBoxLayout(fraDay);
    dayRow->addWidget(new QLabel(QStringLiteral("Select the day of the month:"), fraDay));
    dayRow->addWidget(cmbDayOfTheMonth, 1);

    const OkCancelButtons buttons = MakeOkCancel(this);
    cmdOK = buttons.cmdOK;
    cmdCancel = buttons.cmdCancel;
    connect(cmdOK, &QPushButton::clicked, this, &frmAddTaskRecurrent::cmdOK_Click);

    QGridLayout* grid = fields.grid;
    grid->addWidget(lblPosition, 4, 0);
    grid->addWidget(cmbRecurrence, 4, 1, 1, 2);

    auto* column = new QVBoxLayout(this);
    column->addWidget(banner.strip);
    column->addLayout(grid);
    column->addWidget(fraSpecifiedDays);
    column->addWidget(fraDay);
    column->addStretch(1);
    column->addLayout(buttons.row);
    // At least the design width, wider where the weekday names need it
    // (larger fonts, other languages, scaling).
    setMinimumWidth(qMax(340, sizeHint().width()));

    // activated fires only on user choice, not on setCurrentIndex, so LoadRecurrenceCode calls
    // recurrenceChosen itself.
    connect(cmbRecurrence, &QComboBox::activated, this, &frmAddTaskRecurrent::recurrenceChosen);

    // Loading.
    // The frames go first: the height is measured without them.
    fraSpecifiedDays->hide();
    fraDay->hide();
    SetDetailsVisible(false);
    // 28 numbered items then "Last Day", so index equals the code's two digits. Index 0 ("1.")
    // writes "00", and index 28 ("Last Day") writes "28".
    FillDayOfMonthCombo();
    cmbRecurrence->setCurrentIndex(0);
    cmbDayOfTheMonth->setCurrentIndex(0);
    FinishLoad(false);
}

QList<QCheckBox*> frmAddTaskRecurrent::weekdayBoxes() const
{
    return {chkMonday, chkTuesday, chkWednesday, chkThursday, chkFriday, chkSaturday, chkSunday};
}

void frmAddTaskRecurrent::FillDayOfMonthCombo()
{
    cmbDayOfTheMonth->clear();
    for (int day = 1; day <= 28; ++day)
        cmbDayOfTheMonth->addItem(QStringLiteral("%1.").arg(day));
    cmbDayOfTheMonth->addItem(QStringLiteral("Last Day"));
}

void frmAddTaskRecurrent::SetDetailsVisible(bool expanded)
{
    // The design height, or more where fonts or scaling need it, so no
    // field is squeezed.
    const int design = expanded ? kExpandedHeight : kCollapsedHeight;
    // Without a layout the design height alone applies.
    const int needed = layout() ? layout()->totalMinimumSize().height() : 0;
    setFixedHeight(qMax(design, needed));
}

void frmAddTaskRecurrent::recurrenceChosen(int index)
{
    // Each group is hidden and disabled together, so a hidden group's mnemonic cannot take focus.
    fraSpecifiedDays->setVisible(index == 3);
    fraSpecifiedDays->setEnabled(index == 3);
    fraDay->setVisible(index == 4);
    fraDay->setEnabled(index == 4);
    SetDetailsVisible(index == 3 || index == 4);
}

QString frmAddTaskRecurrent::BuildRecurrenceCode() const
{
    RecurrenceRule rule;
    // Clamping turns an index of -1 (no item) into every day.
    rule.kind = static_cast<RecurrenceRule::Kind>(std::clamp(cmbRecurrence->currentIndex(), 0, 4));
    const QList<QCheckBox*> boxes = weekdayBoxes();
    // All boxes are read whatever the kind, but Code uses the flags only for the weekday kind.
    for (int i = 0; i < boxes.size() && i < 7; ++i)
        rule.weekdays[i] = boxes[i]->isChecked();
    // The combo index is the zero-based day; Code pads it to two digits.
    rule.monthDay = cmbDayOfTheMonth->currentIndex();
    return rule.Code();
}

void frmAddTaskRecurrent::LoadRecurrenceCode(const QString& code)
{
    // A non-digit first character reads as 0 (every day). A first digit above 4, or an empty code,
    // returns early and leaves the fields as loaded.
    const int kind = code.left(1).toInt();
    if (code.isEmpty() || kind < 0 || kind > 4)
        return;
    const RecurrenceRule rule = RecurrenceRule::Parse(code);
    cmbRecurrence->setCurrentIndex(kind);
    if (rule.kind == RecurrenceRule::Kind::Weekdays) {
        const QList<QCheckBox*> boxes = weekdayBoxes();
        for (int i = 0; i < boxes.size() && i < 7; ++i)
            boxes[i]->setChecked(rule.weekdays[i]);
    } else if (rule.kind == RecurrenceRule::Kind::MonthDay && rule.monthDay >= 0
               && rule.monthDay < cmbDayOfTheMonth->count()) {
        cmbDayOfTheMonth->setCurrentIndex(rule.monthDay);
    }
    // Shows the matching details group and height, since setting the index above emitted no
    // activated signal.
    recurrenceChosen(kind);
}

void frmAddTaskRecurrent::PrepareAdd()
{
    editing_ = false;
}

bool frmAddTaskRecurrent::PrepareEdit(qint64 templateKey)
{
    const std::optional<TaskRecord> t = services_.db.TaskByKey(templateKey);
    // Refuses a missing row, or a row that is not stored on the template date, so only templates
    // can be edited here.
    if (!t || t->date != RecurrentTemplateDate())
        return false;
    editing_ = true;
    key_ = templateKey;
    lblAction->setText(QStringLiteral("Edit Task"));
    lblActionShaddow->setText(QStringLiteral("Edit Task"));
    txtSubject->setText(RecurrentSubject(t->task));
    chkUseReminder->setChecked(t->reminderUsed);
    if (t->reminderUsed) {
        dtTime->setTime(ReminderClockTime(t->reminderTime));
    }
    // An unknown category id leaves the combo on its current item.
    if (cmbCategory->count() > 0 && t->category > 0) {
        const int index = cmbCategory->findData(t->category);
        if (index >= 0)
            cmbCategory->setCurrentIndex(index);
    }
    LoadRecurrenceCode(RecurrenceCode(t->task));
    sldPriority->setValue(t->priority);
    return true;
}

int frmAddTaskRecurrent::ShowAdd()
{
    PrepareAdd();
    return exec();
}

int frmAddTaskRecurrent::ShowEdit(qint64 templateKey)
{
    if (!PrepareEdit(templateKey))
        return QDialog::Rejected;
    return exec();
}

void frmAddTaskRecurrent::cmdOK_Click()
{
    const QString subject = txtSubject->text();
    // Only the emptiness test trims; the subject is stored as typed.
    if (subject.trimmed().isEmpty()) {
        services_.prompts.inform(QStringLiteral("Please specify the task subject."), MsgIcon::Warning);
        return;
    }
    const QString code = BuildRecurrenceCode();
    // "3" with seven zero flags is the weekday kind with every day off, which would never fall on
    // any date.
    if (cmbRecurrence->currentIndex() == 3 && code == QLatin1String("30000000]")) {
        services_.prompts.inform(QStringLiteral("Please choose at least one day of the week."), MsgIcon::Information);
        return;
    }
    // During a quit nothing is stored and the dialog stays open for the shutdown to close.
    if (services_.run.Exiting)
        return;
    TaskRecord t;
    t.task = code + subject;
    t.priority = sldPriority->value();
    t.reminderUsed = chkUseReminder->isChecked();
    // Stored as six digits. For example, 12:00 becomes "120000".
    t.reminderTime = t.reminderUsed ? dtTime->time().toString(QStringLiteral("HHmmss")) : EmptyFieldText();
    // 0 when no category is chosen.
    t.category = cmbCategory->currentIndex() >= 0 ? cmbCategory->currentData().toInt() : 0;
    const QDate templates = RecurrentTemplateDate();
    DayListOps& ops = services_.ops;
    TaskDatabase& db = services_.db;

    if (editing_) {
        // Checked before running the command so the user is told the row is gone. The command
        // rechecks, because it runs later and may run again on redo.
        if (!db.TaskByKey(key_)) {
            services_.prompts.inform(QStringLiteral("This recurrent task no longer exists. Nothing was changed."),
                                     MsgIcon::Warning);
            reject();
            return;
        }
        services_.commands.Run(QStringLiteral("Edit Recurrent Task"), [&db, t, key = key_]() mutable {
            const std::optional<TaskRecord> old = db.TaskByKey(key);
            if (!old)
                return;
            // Date, order and done mark come from the stored row, so an edit never moves the
            // template or changes its done state.
            t.date = old->date;
            t.orderId = old->orderId;
            t.done = old->done;
            db.UpdateTask(old->date, old->orderId, t);
        });
    } else {
        // The template and its task on the shown day are one change.
        services_.commands.Run(QStringLiteral("Add Recurrent Task"),
                               [&db, &ops, t, templates, subject, day = shownDay_]() mutable {
            // The first template gets order 1; otherwise it goes after the last one.
            t.orderId = db.HasTasks(templates) ? ops.NextOrderId(templates) : 1;
            ops.AddTaskRecord(t.task, templates, t.priority, t.category, t.reminderUsed, t.reminderTime,
                              t.orderId, false);
            // t.task carries code plus subject, and only the code decides. The shown day gets the
            // bare subject with the template's other fields, appended at the end of that day.
            if (RecurrenceFallsOn(t.task, day)) {
                ops.AddTaskRecord(subject, day, t.priority, t.category, t.reminderUsed, t.reminderTime,
                                  ops.NextOrderId(day), false);
            }
        });
    }
    // Keeps the selected template when refreshing. After an add, the new row is not selected.
    list_.RefreshList(true);
    accept();
}

}  // namespace tivomar
