#include "reminders/ReminderNotifications.h"

#include "commands/TaskCommands.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QLocale>
#include <QUuid>

#include "base/Clock.h"
#include "base/RunState.h"
#include "base/SettingsFile.h"
#include "reminders/ReminderSound.h"
#include "reminders/Reminders.h"
#include "store/TaskDatabase.h"
#include "store/UndoHistory.h"
#include "widgets/MessageBoxes.h"
#include "widgets/TaskFields.h"
#include "widgets/WindowServices.h"

namespace tivomar {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// A server that does not answer in this time counts as none.
constexpr int kCallTimeoutMs = 1500;
constexpr int kCloseTimeoutMs = 300;
// NotificationClosed reasons: 3 means closed by us.
constexpr uint kClosedByCall = 3;

QDBusMessage call(const QString& method, const QVariantList& args = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    m.setArguments(args);
    return m;
}

}  // namespace

ReminderNotifications::ReminderNotifications(const WindowServices& services, Hooks hooks, QObject* parent)
    : QObject(parent),
      services_(services),
      hooks_(std::move(hooks)),
      connectionName_(QStringLiteral("tivomar-notifications-") + QUuid::createUuid().toString(QUuid::Id128)),
      // A connection of its own, made from the environment of this moment.
      bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_)),
      sound_(std::make_unique<ReminderSound>())
{
    if (!bus_.isConnected())
        return;
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onClosed(uint, uint)));
}

ReminderNotifications::~ReminderNotifications()
{
    QDBusConnection::disconnectFromBus(connectionName_);
}

QStringList ReminderNotifications::capabilities()
{
    if (!bus_.isConnected())
        return {};
    const QDBusReply<QStringList> reply = bus_.call(call(QStringLiteral("GetCapabilities")), QDBus::Block,
                                                    kCallTimeoutMs);
    return reply.isValid() ? reply.value() : QStringList();
}

bool ReminderNotifications::Notify(const TaskRecord& task)
{
    const QStringList caps = capabilities();
    if (!caps.contains(QLatin1String("actions")))
        return false;
    const QString time = QLocale().toString(ReminderClockTime(task.reminderTime), QLocale::ShortFormat);
    QString subject = task.task;
    if (caps.contains(QLatin1String("body-markup")))
        subject = subject.toHtmlEscaped();
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2));
    hints.insert(QStringLiteral("category"), QStringLiteral("reminder"));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.tivomar.Tivomar"));
    // The program plays the sound itself, as governed by "PlaySound".
    hints.insert(QStringLiteral("suppress-sound"), true);
    const QStringList actions{QStringLiteral("done"),    QStringLiteral("Done"),
                              QStringLiteral("snooze"),  QStringLiteral("Snooze 15 min"),
                              QStringLiteral("open"),    QStringLiteral("Open"),
                              QStringLiteral("default"), QStringLiteral("Open")};
    const QDBusReply<uint> reply =
        bus_.call(call(QStringLiteral("Notify"),
                       {QStringLiteral("Tivomar"), uint(0), QStringLiteral("tivomar"), QStringLiteral("Reminder"),
                        subject + u'\n' + time, actions, hints, int(0)}),
                  QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid())
        return false;
    shown_.insert(reply.value(), task.key);
    if (services_.settings.ReadFlag(setting::ReminderSound))
        sound_->Play();
    return true;
}

void ReminderNotifications::Withdraw(qint64 key)
{
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (it.value() == key) {
            bus_.call(call(QStringLiteral("CloseNotification"), {it.key()}), QDBus::NoBlock);
            it = shown_.erase(it);
        } else {
            ++it;
        }
    }
}

void ReminderNotifications::WithdrawAll()
{
    // Waited for, briefly: the connection closes right after, and buttons
    // left on screen would lead nowhere.
    for (auto it = shown_.cbegin(); it != shown_.cend(); ++it)
        bus_.call(call(QStringLiteral("CloseNotification"), {it.key()}), QDBus::Block, kCloseTimeoutMs);
    shown_.clear();
}

void ReminderNotifications::onActionInvoked(uint id, const QString& action)
{
    // Taken out first: the server closes the notification after an action,
    // and that close must not count as a dismissal.
    if (!shown_.contains(id))
        return;
    const qint64 key = shown_.take(id);
    if (services_.run.Exiting)
        return;
    sound_->Stop();
    if (action == QLatin1String("done"))
        Done(key);
    else if (action == QLatin1String("snooze"))
        Snooze(key);
    else if (hooks_.openTask)
        hooks_.openTask(key);
}

void ReminderNotifications::onClosed(uint id, uint reason)
{
    if (!shown_.contains(id))
        return;
    const qint64 key = shown_.take(id);
    sound_->Stop();
    if (reason != kClosedByCall && !services_.run.Exiting)
        Dismissed(key);
}

void ReminderNotifications::Done(qint64 key)
{
    services_.commands.ReminderAction(key, ReminderChoice::MarkDone, services_.clock.now().time(), false,
                                      QStringLiteral("Reminder Done"));
}

void ReminderNotifications::Snooze(qint64 key)
{
    const QTime now = services_.clock.now().time();
    constexpr ReminderChoice choice = ReminderChoice::Snooze15;
    bool move = false;
    if (SnoozeTime(now, SnoozeMinutes(choice)).pastMidnight) {
        // As the window asks; the question runs its own event loop, and the
        // change below looks the task up by its key afterwards.
        move = services_.prompts.ask(MidnightSnoozeQuestion());
        if (services_.run.Exiting)
            return;
    }
    services_.commands.ReminderAction(key, choice, now, move, QStringLiteral("Snooze Reminder"));
}

void ReminderNotifications::Dismissed(qint64 key)
{
    hooks_.guarded([&] {
        // Only while the reminder is still off: a snooze chosen meanwhile in
        // the window stays.
        const std::optional<TaskRecord> task = services_.db.TaskByKey(key);
        // Not an undo step: nothing the user chose.
        if (task && !task->reminderUsed)
            services_.commands.ReminderAction(key, ReminderChoice::Dismiss, QTime(), false, QString());
    });
}

}  // namespace tivomar
