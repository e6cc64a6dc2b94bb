#pragma once

#include <QString>

namespace tivomar {

// The folder that holds every data file, always ending in "/":
// TIVOMAR_HOME when set; else the executable's folder when it already holds
// the data files or a ".portable" marker; else $XDG_DATA_HOME/Tivomar/.
// The folder is created when missing. error is set when that fails.
QString ResolveProgramFolder(const QString& executableDir, QString* error = nullptr);

// Whether the file system holding folder has no room left for a change
// (less than a few pages free for this user).
bool FolderIsFull(const QString& folder);

}  // namespace tivomar
