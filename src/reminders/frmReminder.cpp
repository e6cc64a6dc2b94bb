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
#include "reminders/ReminderNotifications.h"
#include "reminders/ReminderSound.h"
#include "reminders/Reminders.h"
#include "widgets/TaskFields.h"
#include "store/DayListOps.h"
#include "commands/TaskCommands.h"
#include "store/TaskDatabase.h"

namespace tivomar {

frmReminder::frmReminder(const WindowServices& services, qint64 taskKey, const QString& subject)
    : TivomarDialog(services, services.mainWindow ? services.mainWindow() : nullptr,
                    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      key_(taskKey),
      sound_(std::make_unique<ReminderSound>())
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

    // The time it was set for: a reminder fired late (the program was not
    // running) says so.
    lblTime = new QLabel(this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    if (const std::optional<TaskRecord> task = services_.db.TaskByKey(key_)) {
        const QTime at = ReminderClockTime(task->reminderTime);
        if (at.isValid())
            lblTime->setText(QLocale().toString(at, QLocale::ShortFormat));
    }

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
    column->addWidget(lblTime);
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

    if (services_.settings.ReadFlag(setting::ReminderSound)) {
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
    sound_->Play();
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
    const QString gone = QStringLiteral("This task no longer exists: it was removed while the reminder was open.");
    if (!services_.db.TaskByKey(key_)) {
        services_.prompts.inform(gone, MsgIcon::Information);
        return;
    }
    const auto choice = static_cast<ReminderChoice>(cmbOptions->currentIndex());
    const QTime now = services_.clock.now().time();
    const bool pastMidnight = SnoozeTime(now, SnoozeMinutes(choice)).pastMidnight;
    bool move = false;
    if (pastMidnight) {
        move = services_.prompts.ask(MidnightSnoozeQuestion());
        if (services_.run.Exiting)
            return;
        // The question ran its own event loop: the task may be gone.
        if (!services_.db.TaskByKey(key_)) {
            services_.prompts.inform(gone, MsgIcon::Information);
            return;
        }
    }
    services_.commands.ReminderAction(key_, choice, now, move, ReminderChoiceName(choice, pastMidnight, move));
}

void frmReminder::done(int result)
{
    tmrBeep->stop();
    TivomarDialog::done(result);
}

void CheckReminders(const WindowServices& services, bool& scanning, ReminderNotifications* notifications)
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
        const ReminderStyle style = ReadReminderStyle(services.settings);
        const bool notified = style != ReminderStyle::Window && notifications && notifications->Notify(t);
        if (notified && style == ReminderStyle::Notification)
            continue;
        frmReminder window(services, t.key, t.task);
        window.ShowReminder();
        // Answered in the window: its notification has nothing left to do.
        if (notified)
            notifications->Withdraw(t.key);
    }
}

}  // namespace tivomar
