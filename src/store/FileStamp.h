#pragma once

#include <QString>

namespace tivomar {

// What a closed database file holds, as one short text: its size and a fast
// hash of every byte. The orderly exit records it; a start that finds the
// file exactly so (and no log beside it to fold in) need not read every
// page for damage again, since that exit left a sound file. Empty when the
// file cannot be read, or a log beside it still holds changes.
QString ClosedFileStamp(const QString& dbPath);

}  // namespace tivomar
