#pragma once
// A D-Bus session bus of the test's own (dbus-daemon), made the process's
// session bus for as long as it lives. Tests are skipped where it cannot run.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include "common/WaitFor.h"

class PrivateSessionBus {
public:
    // Empty when the bus runs; else why the tests using it are skipped.
    QString start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return QStringLiteral("dbus-daemon is not installed");
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QByteArray address;
        waitFor([&] {
            daemon_.waitForReadyRead(20);
            address += daemon_.readAllStandardOutput();
            return address.contains('\n') || daemon_.state() == QProcess::NotRunning;
        }, 10000);
        if (!address.contains('\n'))
            return QStringLiteral("no session bus could start");
        oldAddress_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        address_ = address.trimmed();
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
