#pragma once

#include <QDBusConnection>
#include <QString>

#include "desktop/GlobalHotkey.h"

class QDBusMessage;

namespace tivomar {

// One shortcut through the desktop portal's GlobalShortcuts interface, for
// Wayland sessions. The desktop, not the program, owns the key: the stored
// combination is only offered as the preferred trigger, the user confirms or
// changes it in the desktop's own dialog, and every answer comes later.
class PortalGlobalShortcuts : public GlobalHotkey {
    Q_OBJECT
public:
    static constexpr const char* ApplicationId = "org.tivomar.Tivomar";

    // shortcutId names the shortcut to the portal ("show", "quick-add");
    // description is what the desktop shows beside it. busAddress is the
    // session bus's unless given (tests run a bus of their own).
    PortalGlobalShortcuts(const QString& shortcutId, const QString& description, QObject* parent = nullptr,
                          const QString& busAddress = {});
    ~PortalGlobalShortcuts() override;

    // True when the session bus offers the interface (a short blocking ask).
    static bool IsOffered(const QString& busAddress = {});

    // Asks for the combination; true once the request is on its way. The
    // portal's answer arrives as bound() or refused().
    bool Register(int hotkeyMod, int hotkeyKey) override;
    void Unregister() override;
    bool isRegistered() const override { return bound_; }

signals:
    void bound();

private slots:
    void onResponse(const QDBusMessage& message);
    void onActivated(const QDBusMessage& message);

private:
    enum class Waiting { Nothing, Session, Bind };

    QString newToken();
    QString requestPath(const QString& token) const;
    bool send(const QString& method, const QVariantList& args, const QString& token, Waiting what);
    void bindShortcut();
    void closeSession();

    QString shortcutId_;
    QString description_;
    QString connectionName_;
    QDBusConnection bus_;
    QString trigger_;
    QString session_;
    QString pendingPath_;
    Waiting waiting_ = Waiting::Nothing;
    bool bound_ = false;
    int tokens_ = 0;
};

}  // namespace tivomar
