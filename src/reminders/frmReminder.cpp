#include "reminders/frmReminder.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "app/Application.h"
#include "app/Clock.h"
#include "app/MessageBoxes.h"
#include "app/SettingsFile.h"
#include "mainwindow/Fonts.h"
#include "mainwindow/Icons.h"
#include "mainwindow/frmMain.h"
#include "reminders/Reminders.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

namespace tivomar {

namespace {

const int kSnoozeMinutes[] = {5, 15, 30, 60};

}  // namespace

frmReminder::frmReminder(Application& app, const QDate& date, int orderId, const QString& subject)
    : QDialog(app.mainForm(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                                  | Qt::WindowStaysOnTopHint),
      app_(app), date_(date), orderId_(orderId)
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

    if (app_.settings().ReadFlag(QStringLiteral("Reminder"), QStringLiteral("PlaySound"))) {
        beep();
        beepCounter_ = 0;
        tmrBeep->start();
    }
    cmbOptions->setCurrentIndex(0);
    app_.ApplyFontScript(this);
}

frmReminder::~frmReminder() = default;

void frmReminder::beep()
{
    ++beeps_;
    QApplication::beep();
}

void frmReminder::ShowReminder()
{
    app_.mainForm()->SetMainTopmost(false);
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    exec();
}

void frmReminder::cmdOK_Click()
{
    tmrBeep->stop();
    TaskDatabase& db = app_.database();
    frmMain& main = *app_.mainForm();
    const int option = cmbOptions->currentIndex();
    switch (option) {
    case 0:
        db.SetReminder(date_, orderId_, false, EmptyFieldText());
        break;
    case 1:
        db.SetDone(date_, orderId_, true);
        main.ShowDayList(true, nullptr, QDate(), true, false, false);
        db.SetReminder(date_, orderId_, false, EmptyFieldText());
        break;
    case 2:
        app_.ops().RemoveTask(date_, orderId_);
        main.ShowDayList(false, nullptr, QDate(), true, false, false);
        break;
    default: {
        const SnoozeResult snooze =
            SnoozeTime(app_.clock().now().time(), kSnoozeMinutes[std::clamp(option - 3, 0, 3)]);
        if (!snooze.pastMidnight) {
            db.SetReminder(date_, orderId_, true, snooze.time);
        } else if (app_.messages().ask(
                       QStringLiteral("The reminder time has passed the midnight. Do you want to move this task "
                                      "to tomorrow to-do list?\n\nIf you select 'No', the reminder will be "
                                      "deactivated for this task."))) {
            db.SetReminder(date_, orderId_, true, snooze.time);
            app_.ops().MoveTasksToDate(date_, date_.addDays(1), {orderId_});
            main.ShowDayList(true, nullptr, QDate(), true, false, false);
        } else {
            db.SetReminder(date_, orderId_, false, EmptyFieldText());
        }
        break;
    }
    }
    accept();
}

void frmReminder::done(int result)
{
    if (!closed_) {
        closed_ = true;
        tmrBeep->stop();
        app_.mainForm()->SetMainTopmost(true);
    }
    QDialog::done(result);
}

void CheckReminders(Application& app)
{
    // One scan at a time: the windows it opens run their own event loop,
    // in which further ticks arrive. Reminders falling due meanwhile fire
    // at the first tick after the last window closed.
    if (app.ScanningReminders || app.Exiting)
        return;
    app.ScanningReminders = true;
    // Looked up afresh after every window: what the user chose there may
    // have renumbered the day (a deleted or moved task).
    while (!app.Exiting) {
        const QList<TaskRecord> due = DueReminders(app.database(), app.clock().now());
        if (due.isEmpty())
            break;
        const TaskRecord& t = due.first();
        // Off before the window opens, so no reminder ever fires twice.
        if (!app.database().SetReminder(t.date, t.orderId, false, t.reminderTime))
            break;
        frmReminder window(app, t.date, t.orderId, t.task);
        window.ShowReminder();
    }
    app.ScanningReminders = false;
}

}  // namespace tivomar
