#pragma once

#include <QString>

#include <cstdio>

namespace tivomar {

// "tivomar --check": checks the task database in programFolder and every
// backup, and prints what it found. 0 only when the database is sound.
int RunCheckCommand(const QString& programFolder, std::FILE* out);

// "tivomar --restore FILE": puts a sound copy of FILE in the database's
// place, keeping the file that was there under a new name. Refused while
// Tivomar runs on that folder.
int RunRestoreCommand(const QString& programFolder, const QString& file, std::FILE* out);

// "tivomar --sync": one sync of the account in settings.ini's "Sync"
// section. firstSync ("merge", "local", "server") is the choice the first
// sync of a folder needs; removals ("remove", "keep") answers a pull that
// would remove many tasks (without it such a sync stops); the password is
// read from in when passwordFromInput. While Tivomar runs on that folder
// the running program syncs instead (the database is never open in two
// processes), with its own password, and its result is printed.
struct SyncCommandOptions {
    QString firstSync;
    QString removals;
    bool passwordFromInput = false;
    // How long the running program may take to answer: its sync may wait
    // for a question in its window.
    int handOverTimeoutMs = 10 * 60 * 1000;
    // It takes requests every second unless it is stuck or closing.
    int pickUpTimeoutMs = 10 * 1000;
};
int RunSyncCommand(const QString& programFolder, const SyncCommandOptions& options, std::FILE* in,
                   std::FILE* out, std::FILE* err);

// The running program's part of "--sync": a request file, then its reply.
int HandOverSync(const QString& programFolder, const SyncCommandOptions& options, std::FILE* out, std::FILE* err);

}  // namespace tivomar
