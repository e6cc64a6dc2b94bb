#pragma once
// A D-Bus session bus of the test's own (dbus-daemon), made the process's
// session bus for as long as it lives. Tests are skipped where it cannot run.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "common/WaitFor.h"

// Starts dbus-daemon with args (plus --nofork and --print-address) in
// daemon; its address, or empty when it did not come up within 10 s.
inline QByteArray StartBusDaemon(QProcess& daemon, const QStringList& args)
{
    daemon.start(QStringLiteral("dbus-daemon"),
                 args + QStringList{QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QByteArray address;
    waitFor([&] {
        daemon.waitForReadyRead(20);
        address += daemon.readAllStandardOutput();
        return address.contains('\n') || daemon.state() == QProcess::NotRunning;
    }, 10000);
    return address.contains('\n') ? address.trimmed() : QByteArray();
}

class PrivateSessionBus {
public:
    // Empty when the bus runs; else why the tests using it are skipped.
    QString start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return QStringLiteral("dbus-daemon is not installed");
        const QByteArray address = StartBusDaemon(daemon_, {QStringLiteral("--session")});
        if (address.isEmpty())
            return QStringLiteral("no session bus could start");
        oldAddress_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        address_ = address;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_);
        return {};
    }

    ~PrivateSessionBus()
    {
        if (daemon_.state() == QProcess::NotRunning)
            return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldAddress_);
        daemon_.kill();
        daemon_.waitForFinished(3000);
    }

    QByteArray address() const { return address_; }

    // Whether Debian's python3 has module (python3-dbusmock, python3-dbus).
    static bool pythonHas(const char* module)
    {
        QProcess probe;
        probe.start(QLatin1String(Python), {QStringLiteral("-c"), QStringLiteral("import ") + QLatin1String(module)});
        return probe.waitForFinished(10000) && probe.exitCode() == 0;
    }

    // Debian's, where the python3-dbus* packages live.
    static constexpr const char* Python = "/usr/bin/python3";

private:
    QProcess daemon_;
    QByteArray address_;
    QByteArray oldAddress_;
};
