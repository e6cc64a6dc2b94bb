#pragma once

#include <QString>

namespace tivomar {

// What a closed database file is, as one short text: which file (device and
// inode), its size, its modification and status-change times and the
// change counter in its header. The orderly exit records it; a start that
// finds the file exactly so (and no log beside it to fold in) need not read
// every page for damage again, since that exit left a sound file. Any write
// since moves the status-change time, which no program can set back, so
// damage since is still caught whatever size and time it leaves. Empty when
// the file cannot be read, is no SQLite database, or a log beside it still
// holds changes. Reads only the header, however large the file.
QString ClosedFileStamp(const QString& dbPath);

}  // namespace tivomar
