/*
 * Provides the global hotkey through the desktop portal's GlobalShortcuts D-Bus interface, on a
 * private named bus connection. Register sends CreateSession. The Response carrying the session
 * handle leads to bindShortcut and BindShortcuts, and that request's success sets bound_ and emits
 * bound(), while a failure emits refused(). Only one request is followed at a time: pendingPath_
 * holds the Response path being listened to and waiting_ holds the step that answer belongs to.
 * closeSession resets both, together with the session and bound_. Activated signals count only
 * when they match the bound session and shortcut id.
 */
#include "desktop/PortalGlobalShortcuts.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QUuid>

#include <utility>

#include "desktop/HotkeyKeys.h"

namespace {

// One entry of BindShortcuts' a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// Marshals one (sa{sv}) structure: the shortcut id, then its property map.
QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s)
{
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s)
{
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

}  // namespace

// Lets PortalShortcut travel inside QVariant, which QVariant::fromValue(shortcuts) and the D-Bus
// type registration rely on.
Q_DECLARE_METATYPE(PortalShortcut)

namespace tivomar {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
// A portal that does not answer the first question in this time counts as none.
constexpr int kProbeTimeoutMs = 1000;

// An empty address means the session bus. The connection is named so it can later be dropped by
// that name alone.
QDBusConnection connectBus(const QString& busAddress, const QString& name)
{
    return busAddress.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                                : QDBusConnection::connectToBus(busAddress, name);
}

bool sandboxed()
{
    // Sandboxed when the Flatpak marker file exists or SNAP is set.
    return QFile::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP");
}

// Outside a sandbox the portal cannot tell which application asks; the
// host registry tells it, before any other call on the connection.
void registerApplication(QDBusConnection& bus)
{
    if (sandboxed())
        return;
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.host.portal.Registry"),
                                                    QStringLiteral("Register"));
    m.setArguments({QString::fromLatin1(PortalGlobalShortcuts::ApplicationId), QVariantMap()});
    // Older portals lack the registry; the shortcut still works there.
    bus.send(m);
}

// The session handle arrives as a path or, from some portals, a string.
QString pathText(const QVariant& v)
{
    // Some portals send the handle as an object path and others as a plain string; both give the
    // same text.
    if (v.canConvert<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    return v.toString();
}

}  // namespace

PortalGlobalShortcuts::PortalGlobalShortcuts(const QString& shortcutId, const QString& description, QObject* parent,
                                             const QString& busAddress)
    : GlobalHotkey(parent),
      shortcutId_(shortcutId),
      description_(description),
      connectionName_(QStringLiteral("tivomar-shortcuts-") + QUuid::createUuid().toString(QUuid::Id128)),
      bus_(connectBus(busAddress, connectionName_))
{
    // The types are registered before any call marshals a shortcut list.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Without a connection nothing is subscribed, and Register later returns false on its
    // isConnected check.
    if (!bus_.isConnected())
        return;
    registerApplication(bus_);
    // Activated is subscribed once for the object's life; onActivated filters out the signals that
    // are not ours.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
}

PortalGlobalShortcuts::~PortalGlobalShortcuts()
{
    // The session is closed while the connection still exists, so the Close call can still be
    // sent.
    closeSession();
    QDBusConnection::disconnectFromBus(connectionName_);
}

bool PortalGlobalShortcuts::IsOffered(const QString& busAddress)
{
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    m.setArguments({kInterface, QStringLiteral("version")});
    const QString name = QStringLiteral("tivomar-portal-probe");
    bool offered = false;
    {
        QDBusConnection bus = connectBus(busAddress, name);
        // The probe asks for the interface's version property on its own connection and blocks for
        // at most kProbeTimeoutMs. Any reply other than a normal one, a timeout included, means no
        // portal.
        offered = bus.isConnected()
            && bus.call(m, QDBus::Block, kProbeTimeoutMs).type() == QDBusMessage::ReplyMessage;
    }
    QDBusConnection::disconnectFromBus(name);
    return offered;
}

QString PortalGlobalShortcuts::newToken()
{
    // pid 4321 and third token give "tivomar4321_3". The counter keeps the tokens unique within
    // the process.
    return QStringLiteral("tivomar%1_%2").arg(QCoreApplication::applicationPid()).arg(++tokens_);
}

QString PortalGlobalShortcuts::requestPath(const QString& token) const
{
    // The Request object path the portal derives from our unique name: ":1.42" becomes "1_42",
    // giving .../request/1_42/tivomar4321_3.
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

bool PortalGlobalShortcuts::send(const QString& method, const QVariantList& args, const QString& token, Waiting what)
{
    // Listen before asking: the answer may come before the call returns.
    if (!pendingPath_.isEmpty())
        bus_.disconnect(kService, pendingPath_, kRequest, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    pendingPath_ = requestPath(token);
    bus_.connect(kService, pendingPath_, kRequest, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    waiting_ = what;
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    m.setArguments(args);
    if (bus_.send(m))
        return true;
    waiting_ = Waiting::Nothing;
    return false;
}

bool PortalGlobalShortcuts::Register(int hotkeyMod, int hotkeyKey)
{
    const QString trigger = PortalTriggerFor(hotkeyMod, hotkeyKey);
    if (trigger.isEmpty() || !bus_.isConnected())
        return false;
    // The same combination, already bound or still in progress, needs no new session.
    if (trigger == trigger_ && (bound_ || waiting_ != Waiting::Nothing))
        return true;
    trigger_ = trigger;
    // A session binds its shortcuts once: a new choice takes a new session.
    closeSession();
    const QString token = newToken();
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    // Two tokens: the first names the CreateSession request, whose path send() listens on; the
    // second names the session itself.
    options.insert(QStringLiteral("session_handle_token"), newToken());
    // true only means the request was sent; the outcome arrives later as bound() or refused().
    return send(QStringLiteral("CreateSession"), {options}, token, Waiting::Session);
}

void PortalGlobalShortcuts::bindShortcut()
{
    QVariantMap properties;
    properties.insert(QStringLiteral("description"), description_);
    properties.insert(QStringLiteral("preferred_trigger"), trigger_);
    const QList<PortalShortcut> shortcuts{{shortcutId_, properties}};
    const QString token = newToken();
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    // The arguments are session handle, shortcut list, parent window identifier (empty here), and
    // options carrying the handle token.
    send(QStringLiteral("BindShortcuts"),
         {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString(), options}, token,
         Waiting::Bind);
}

void PortalGlobalShortcuts::onResponse(const QDBusMessage& message)
{
    // Responses for an abandoned request, or with too few arguments, are ignored.
    if (message.path() != pendingPath_ || message.arguments().size() < 2)
        return;
    bus_.disconnect(kService, pendingPath_, kRequest, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    pendingPath_.clear();
    // waiting_ is cleared before any branch runs, so a refusal and a bind start from a reset
    // state.
    const Waiting what = std::exchange(waiting_, Waiting::Nothing);
    const uint code = message.arguments().at(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(message.arguments().at(1));
    // Any non-zero code closes the session, even one half set up, and reports the refusal.
    if (code != 0) {
        // 1: the user said no; 2: the desktop could not.
        closeSession();
        emit refused();
        return;
    }
    if (what == Waiting::Session) {
        session_ = pathText(results.value(QStringLiteral("session_handle")));
        // A success that carries no usable handle is treated as a refusal, and no bind is
        // attempted.
        if (session_.isEmpty()) {
            emit refused();
            return;
        }
        bindShortcut();
    } else if (what == Waiting::Bind) {
        bound_ = true;
        emit bound();
    }
}

void PortalGlobalShortcuts::onActivated(const QDBusMessage& message)
{
    const QVariantList args = message.arguments();
    // Activations that arrive before the bind, or that name another session or shortcut id, are
    // dropped.
    if (!bound_ || args.size() < 2 || pathText(args.at(0)) != session_ || args.at(1).toString() != shortcutId_)
        return;
    // Newer portals hand over the right to bring a window forward.
    if (args.size() >= 4) {
        const QVariantMap options = qdbus_cast<QVariantMap>(args.at(3));
        const QString token = options.value(QStringLiteral("activation_token")).toString();
        if (!token.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    }
    emit activated();
}

void PortalGlobalShortcuts::Unregister()
{
    // Clearing trigger_ means a later Register of the same combination is not short-circuited and
    // starts a new session.
    trigger_.clear();
    closeSession();
}

void PortalGlobalShortcuts::closeSession()
{
    // A request still in flight is abandoned: its Response will no longer reach onResponse.
    if (!pendingPath_.isEmpty()) {
        bus_.disconnect(kService, pendingPath_, kRequest, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
        pendingPath_.clear();
    }
    waiting_ = Waiting::Nothing;
    bound_ = false;
    // Close is sent only when a session exists and the connection is up; the local state above is
    // reset either way.
    if (session_.isEmpty() || !bus_.isConnected())
        return;
    bus_.send(QDBusMessage::createMethodCall(kService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                                             QStringLiteral("Close")));
    session_.clear();
}

}  // namespace tivomar
