#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "store/TaskRecord.h"

namespace tivomar {

class ReminderSound;
struct WindowServices;

// Fired reminders as desktop notifications (org.freedesktop.Notifications),
// with "Done", "Snooze 15 min" and "Open" where the server offers actions.
// An action acts on the task by its row key, wherever the task is by then,
// as one undo step; a notification closed without one leaves the reminder
// off, as the window's "Don't remind me again" does.
class ReminderNotifications : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Runs a change with the program's error boundary.
        std::function<bool(const std::function<void()>&)> guarded;
        // Shows the main window at the task's day with the task selected.
        std::function<void(qint64 key)> openTask;
    };

    ReminderNotifications(const WindowServices& services, Hooks hooks, QObject* parent = nullptr);
    ~ReminderNotifications() override;

    // Shows the notification of a reminder that has just fired; false when
    // no notification server with actions answered (the window must then).
    bool Notify(const TaskRecord& task);
    // Takes back the notification of this task, if one is shown.
    void Withdraw(qint64 key);
    // Takes back every notification still shown (at the exit).
    void WithdrawAll();

    // What the actions do, also for tests.
    void Done(qint64 key);
    void Snooze(qint64 key);
    void Dismissed(qint64 key);

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    QStringList capabilities();

    const WindowServices& services_;
    Hooks hooks_;
    QString connectionName_;
    QDBusConnection bus_;
    QHash<uint, qint64> shown_;  // notification id -> task key
    std::unique_ptr<ReminderSound> sound_;
};

}  // namespace tivomar
