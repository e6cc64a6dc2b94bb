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

}  // namespace tivomar
