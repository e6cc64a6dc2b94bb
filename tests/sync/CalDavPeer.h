/*
 * Runs a second CalDAV client, the Python script named by CALDAV_PEER_SCRIPT under
 * /usr/bin/python3, against the server the sync tests use, so items can be changed and read
 * outside the program under test. Peer passes server, user and password first and the subcommand
 * after. run collects the exit code and output, ok adds an expectation of success, and putTodo
 * hands the calendar data over in a temporary file. PeerInstalled tells whether the caldav module
 * imports, so tests can skip.
 */
#pragma once

#include <QProcess>
#include <QTemporaryFile>
#include <QUrl>

#include <gtest/gtest.h>

// The second, independent client of the sync tests: caldav_peer.py on
// Debian's python3-caldav.

struct PeerRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The same server seen by the independent client (python3-caldav).
class Peer {
public:
    Peer(const QUrl& server, const QString& user, const QString& password)
        : server_(server.toString()), user_(user), password_(password)
    {
    }

    PeerRun run(const QStringList& args) const
    {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                QStringList{QStringLiteral(CALDAV_PEER_SCRIPT), server_, user_, password_} + args);
        PeerRun r;
        // A 60-second timeout or a crash leaves exitCode at -1 and both texts empty, which ok then
        // reports as a failed expectation.
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
            return r;
        r.exitCode = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Runs args and expects success.
    QString ok(const QStringList& args) const
    {
        const PeerRun r = run(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(u' ').toStdString() << ": " << r.err.toStdString();
        return r.out;
    }

    void putTodo(const QUrl& calendar, const QByteArray& ics) const
    {
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(ics);
        file.flush();
        ok({QStringLiteral("put"), calendar.toString(), file.fileName()});
    }

private:
    QString server_, user_, password_;
};

inline bool PeerInstalled()
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import caldav")});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}
