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
// read from in when passwordFromInput. Refused while Tivomar runs on that
// folder, so the database is never open in two processes.
struct SyncCommandOptions {
    QString firstSync;
    QString removals;
    bool passwordFromInput = false;
};
int RunSyncCommand(const QString& programFolder, const SyncCommandOptions& options, std::FILE* in,
                   std::FILE* out, std::FILE* err);

}  // namespace tivomar
