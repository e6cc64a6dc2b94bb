#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tivomar {

struct SyncResult;

// "tivomar --sync" while Tivomar runs on the same folder: the command
// leaves a request file in the program folder, the running program takes
// it at its next one-second tick, syncs (the database stays in one process)
// and leaves a reply file that the command waits for and prints.
namespace SyncHandOver {

struct Request {
    QString id;         // names the reply
    QString firstSync;  // "merge", "local", "server" or empty: ask in the window
    QString removals;   // "remove", "keep" or empty: ask in the window
};

struct Reply {
    int exitCode = 1;
    QStringList out;  // lines for standard output
    QStringList err;  // lines for standard error
};

// What "tivomar --sync" prints of result, and its exit code. The hints
// name the options that would have answered a question left open.
Reply ReplyFor(const SyncResult& result, bool firstSyncChosen, bool removalsChosen);

// --- the command ---
// A request with a new id; nullopt with error when it cannot be written.
std::optional<Request> LeaveRequest(const QString& programFolder, const QString& firstSync, const QString& removals,
                                    QString* error);
// The reply to id, taken (its file removed); nullopt while there is none.
std::optional<Reply> TakeReply(const QString& programFolder, const QString& id);
// Whether the request still waits to be taken.
bool Waiting(const QString& programFolder, const QString& id);
// Takes back a request nobody answered, and a reply that came too late.
void Withdraw(const QString& programFolder, const QString& id);

// --- the running program ---
// Every waiting request, oldest first, taken (their files removed).
QList<Request> TakeRequests(const QString& programFolder);
bool LeaveReply(const QString& programFolder, const QString& id, const Reply& reply);

}  // namespace SyncHandOver

}  // namespace tivomar
