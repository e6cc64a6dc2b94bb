#include "reminders/frmReminder.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

#include "base/RunState.h"
#include "base/Clock.h"
#include "widgets/MessageBoxes.h"
#include "base/SettingsFile.h"
#include "widgets/Fonts.h"
#include "widgets/Icons.h"
#include "reminders/Reminders.h"
#include "store/DayListOps.h"
#include "commands/TaskCommands.h"
#include "store/TaskDatabase.h"

namespace tivomar {

frmReminder::frmReminder(const WindowServices& services, qint64 taskKey, const QString& subject)
    : TivomarDialog(services, services.mainWindow ? services.mainWindow() : nullptr,
                    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      key_(taskKey)
{
    setObjectName(QStringLiteral("frmReminder"));
    setWindowTitle(QStringLiteral("Reminder"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    imgClock = new QLabel(this);
    imgClock->setObjectName(QStringLiteral("imgClock"));
    imgClock->setPixmap(QIcon::fromTheme(QStringLiteral("alarm-symbolic"),
                                         QIcon::fromTheme(QStringLiteral("appointment-soon"), AppIcon()))
                            .pixmap(32, 32));
    lblHeading = new QLabel(QStringLiteral("Reminder"), this);
    lblHeading->setObjectName(QStringLiteral("lblHeading"));
    lblHeading->setFont(TitleFont(14));

    // Shown exactly as typed: plain text, and no mnemonic to turn "&" into.
    lblSubject = new QLabel(this);
    lblSubject->setObjectName(QStringLiteral("lblSubject"));
    lblSubject->setTextFormat(Qt::PlainText);
    lblSubject->setWordWrap(true);
    lblSubject->setText(subject);
    QFont subjectFont = lblSubject->font();
    subjectFont.setBold(true);
    lblSubject->setFont(subjectFont);

    cmbOptions = new QComboBox(this);
    cmbOptions->setObjectName(QStringLiteral("cmbOptions"));
    cmbOptions->setEditable(false);
    cmbOptions->addItems({QStringLiteral("Don't remind me again"),
                          QStringLiteral("Don't remind me again, mark task as done"),
                          QStringLiteral("Don't remind me again, delete task"),
                          QStringLiteral("Remind me again in 5 minutes"),
                          QStringLiteral("Remind me again in 15 minutes"),
                          QStringLiteral("Remind me again in 30 minutes"),
                          QStringLiteral("Remind me again in 60 minutes")});

    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmReminder::cmdOK_Click);

    auto* heading = new QHBoxLayout;
    heading->addWidget(imgClock);
    heading->addWidget(lblHeading, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cmbOptions, 1);
    bottom->addWidget(cmdOK);
    auto* column = new QVBoxLayout(this);
    column->addLayout(heading);
    column->addWidget(lblSubject);
    column->addStretch(1);
    column->addLayout(bottom);
    setFixedSize(380, 170);

    tmrBeep = new QTimer(this);
    tmrBeep->setObjectName(QStringLiteral("tmrBeep"));
    tmrBeep->setInterval(1500);
    connect(tmrBeep, &QTimer::timeout, this, [this] {
        ++beepCounter_;
        beep();
        if (beepCounter_ >= 3)
            tmrBeep->stop();
    });

    if (services_.settings.ReadFlag(QStringLiteral("Reminder"), QStringLiteral("PlaySound"))) {
        beep();
        beepCounter_ = 0;
        tmrBeep->start();
    }
    cmbOptions->setCurrentIndex(static_cast<int>(ReminderChoice::Dismiss));
    FinishLoad();
}

frmReminder::~frmReminder() = default;

void frmReminder::beep()
{
    ++beeps_;
    QApplication::beep();
}

void frmReminder::ShowReminder()
{
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    exec();
}

void frmReminder::cmdOK_Click()
{
    tmrBeep->stop();
    act();
    accept();
}

void frmReminder::act()
{
    TaskCommands& commands = services_.commands;
    const std::optional<TaskRecord> task = services_.db.TaskByKey(key_);
    if (!task) {
        services_.prompts.inform(QStringLiteral("This task no longer exists: it was removed while the "
                                                 "reminder was open."),
                                 MsgIcon::Information);
        return;
    }
    const auto choice = static_cast<ReminderChoice>(cmbOptions->currentIndex());
    switch (choice) {
    case ReminderChoice::Dismiss:
        commands.SetReminder(key_, false, QString(), QStringLiteral("Turn Reminder Off"));
        return;
    case ReminderChoice::MarkDone:
        commands.MarkDoneAndQuiet(key_, QStringLiteral("Mark As Done"));
        return;
    case ReminderChoice::Delete:
        commands.RemoveTasks({key_});
        return;
    default:
        break;
    }
    const SnoozeResult snooze = SnoozeTime(services_.clock.now().time(), SnoozeMinutes(choice));
    if (!snooze.pastMidnight) {
        commands.SetReminder(key_, true, snooze.time, QStringLiteral("Snooze Reminder"));
        return;
    }
    const bool move = services_.prompts.ask(
        QStringLiteral("The reminder time has passed the midnight. Do you want to move this task "
                       "to tomorrow to-do list?\n\nIf you select 'No', the reminder will be "
                       "deactivated for this task."));
    if (services_.run.Exiting)
        return;
    // The question ran its own event loop: the task may be gone.
    if (!services_.db.TaskByKey(key_)) {
        services_.prompts.inform(QStringLiteral("This task no longer exists: it was removed while the "
                                                 "reminder was open."),
                                 MsgIcon::Information);
        return;
    }
    if (move)
        commands.SnoozeToNextDay(key_, snooze.time, QStringLiteral("Snooze Reminder"));
    else
        commands.SetReminder(key_, false, QString(), QStringLiteral("Turn Reminder Off"));
}

void frmReminder::done(int result)
{
    tmrBeep->stop();
    TivomarDialog::done(result);
}

void CheckReminders(const WindowServices& services, bool& scanning)
{
    // One scan at a time: the windows it opens run their own event loop,
    // in which further ticks arrive. Reminders falling due meanwhile fire
    // at the first tick after the last window closed.
    if (scanning || services.run.Exiting)
        return;
    const QScopedValueRollback<bool> busy(scanning, true);
    // Looked up afresh after every window: what the user chose there may
    // have renumbered the day (a deleted or moved task).
    while (!services.run.Exiting) {
        QList<TaskRecord> due;
        bool off = false;
        try {
            due = DueReminders(services.db, services.clock.now());
            // Off before the window opens, so no reminder ever fires twice.
            off = !due.isEmpty()
                && services.db.SetReminder(due.first().date, due.first().orderId, false, due.first().reminderTime);
        } catch (const DatabaseBusyError&) {
            // Another program holds the file longer than the busy timeout
            // (a writer there no longer stops our reads, only our writes);
            // the next tick tries again.
            return;
        }
        if (!off)
            break;
        const TaskRecord& t = due.first();
        frmReminder window(services, t.key, t.task);
        window.ShowReminder();
    }
}

}  // namespace tivomar
