#pragma once

#include "common/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

// A Radicale CalDAV server of the test's own on 127.0.0.1, a free port and
// a temporary storage folder; with users from an htpasswd file when given
// a user name. Stopped when the object goes.
class RadicaleServer {
public:
    static bool Installed()
    {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import radicale")});
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    ~RadicaleServer() { stop(); }

    // Serves https with this certificate and key (PEM files) from the next start.
    void useTls(const QString& certificate, const QString& key)
    {
        certificate_ = certificate;
        key_ = key;
    }

    // Runs the server through this Python script (which starts radicale's
    // main with the same arguments) instead of "-m radicale".
    void useLauncher(const QString& script) { launcher_ = script; }

    // From the next start the server logs every request, into this file.
    void logRequestsTo(const QString& file) { logFile_ = file; }

    // The same server again, on the same port with the same storage (after
    // useTls: with another certificate).
    QString restart()
    {
        stop();
        samePort_ = true;
        return start(user_, password_);
    }

    // Empty when the server answers; else what went wrong.
    QString start(const QString& user = QString(), const QString& password = QString())
    {
        user_ = user;
        password_ = password;
        QStringList auth{QStringLiteral("--auth-type"), QStringLiteral("none")};
        if (!user.isEmpty()) {
            const QString file = dir_.filePath(QStringLiteral("users"));
            QProcess htpasswd;
            htpasswd.start(QStringLiteral("htpasswd"),
                           {QStringLiteral("-c"), QStringLiteral("-b"), QStringLiteral("-m"), file, user, password});
            if (!htpasswd.waitForFinished(10000) || htpasswd.exitCode() != 0)
                return QStringLiteral("htpasswd failed: ") + QString::fromUtf8(htpasswd.readAllStandardError())
                    + htpasswd.errorString();
            auth = {QStringLiteral("--auth-type"), QStringLiteral("htpasswd"),
                    QStringLiteral("--auth-htpasswd-filename"), file,
                    QStringLiteral("--auth-htpasswd-encryption"), QStringLiteral("md5")};
        }
        QString why;
        // A port found free may be taken before the server binds it.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!samePort_)
                port_ = FreePort();
            QStringList args = launcher_.isEmpty() ? QStringList{QStringLiteral("-m"), QStringLiteral("radicale")}
                                                   : QStringList{launcher_};
            args << QStringList{QStringLiteral("--config"), QString(),
                             QStringLiteral("--server-hosts"), QStringLiteral("127.0.0.1:%1").arg(port_),
                             QStringLiteral("--storage-filesystem-folder"), dir_.filePath(QStringLiteral("storage")),
                             QStringLiteral("--rights-type"), QStringLiteral("owner_only"),
                             QStringLiteral("--logging-level"),
                             logFile_.isEmpty() ? QStringLiteral("warning") : QStringLiteral("info")};
            args << auth;
            if (!certificate_.isEmpty())
                args << QStringLiteral("--server-ssl") << QStringLiteral("True") << QStringLiteral("--server-certificate")
                     << certificate_ << QStringLiteral("--server-key") << key_;
            process_.setProcessChannelMode(QProcess::MergedChannels);
            if (!logFile_.isEmpty())
                process_.setStandardOutputFile(logFile_, QIODevice::Append);
            process_.start(QStringLiteral("/usr/bin/python3"), args);
            if (!process_.waitForStarted(10000))
                return QStringLiteral("radicale did not start: ") + process_.errorString();
            bool ended = false;
            const bool up = waitFor(
                [&] {
                    if (process_.waitForFinished(1)) {
                        ended = true;
                        return true;
                    }
                    QTcpSocket probe;
                    probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(port_));
                    return probe.waitForConnected(200);
                },
                30000);
            if (up && !ended)
                return QString();
            why = QStringLiteral("radicale did not answer on port %1: %2")
                      .arg(port_)
                      .arg(QString::fromUtf8(process_.readAll()));
            stop();
        }
        return why;
    }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(certificate_.isEmpty() ? "http" : "https").arg(port_));
    }
    // Where the server keeps its collections as files (for an item no
    // client could upload).
    QString storageFolder() const { return dir_.filePath(QStringLiteral("storage")); }
    QString log() { return QString::fromUtf8(process_.readAll()); }

private:
    static int FreePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    bool samePort_ = false;
    QString user_;
    QString password_;
    QString certificate_;
    QString key_;
    QString launcher_;
    QString logFile_;
};
