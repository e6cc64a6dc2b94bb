#pragma once

#include <QString>

namespace tivomar {

// The folder that holds every data file, always ending in "/":
// TIVOMAR_HOME when set; else the executable's folder when it already holds
// the data files or a ".portable" marker; else $XDG_DATA_HOME/Tivomar/.
// The folder is created when missing. error is set when that fails.
QString ResolveProgramFolder(const QString& executableDir, QString* error = nullptr);

}  // namespace tivomar
