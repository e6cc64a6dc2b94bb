#pragma once
// A D-Bus session bus of the test's own on which nothing is started on
// demand, with (or deliberately without) a gnome-keyring-daemon whose login
// keyring is made and unlocked in a temporary home. The process's own
// environment is left alone: callers hand address() to whom they choose.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include "common/PrivateSessionBus.h"
#include "common/WaitFor.h"

class KeyringBus {
public:
    // Empty when the bus (and the keyring, when asked for) runs; else why not.
    QString start(bool withKeyring)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return QStringLiteral("dbus-daemon is not installed");
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        // No <servicedir>: a keyring that is not started here never appears.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir="
                   + dir_.path().toUtf8()
                   + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        address_ = StartBusDaemon(bus_, {QStringLiteral("--config-file=") + config});
        if (address_.isEmpty())
            return QStringLiteral("no session bus could start: ") + QString::fromUtf8(bus_.readAllStandardError());
        if (!withKeyring)
            return {};

        if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            return QStringLiteral("gnome-keyring-daemon is not installed (scripts/setup installs gnome-keyring)");
        const QString home = dir_.filePath(QStringLiteral("home"));
        const QString runtime = dir_.filePath(QStringLiteral("run"));
        QDir().mkpath(home + QStringLiteral("/data"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address_));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.remove(QStringLiteral("DISPLAY"));
        keyring_.setProcessEnvironment(env);
        keyring_.setProcessChannelMode(QProcess::MergedChannels);
        // --unlock makes the login keyring with the password on standard input.
        keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!keyring_.waitForStarted(10000))
            return QStringLiteral("gnome-keyring-daemon did not start: ") + keyring_.errorString();
        keyring_.write("login password");
        keyring_.waitForBytesWritten(5000);  // no event loop runs here to send it
        keyring_.closeWriteChannel();
        const bool up = waitFor([&] { return keyring_.state() == QProcess::NotRunning || secretsOwned(); }, 15000);
        if (!up || keyring_.state() == QProcess::NotRunning)
            return QStringLiteral("gnome-keyring-daemon did not come up on the bus: ") + QString::fromUtf8(keyring_.readAll());
        return {};
    }

    ~KeyringBus()
    {
        for (QProcess* p : {&keyring_, &bus_}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    QByteArray address() const { return address_; }

private:
    // The service is on the bus and its login keyring is made.
    bool secretsOwned()
    {
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--bus=") + QString::fromUtf8(address_), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                   QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("string:org.freedesktop.Secret.Service"),
                   QStringLiteral("string:Collections")});
        return ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("collection/login");
    }

    QTemporaryDir dir_;
    QProcess bus_;
    QProcess keyring_;
    QByteArray address_;
};
