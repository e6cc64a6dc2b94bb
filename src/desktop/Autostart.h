#pragma once

#include <QString>

namespace tivomar {

// The two autostart folders of the XDG autostart scheme: the user's and the
// one every user's session reads.
struct AutostartFolders {
    QString user;    // $XDG_CONFIG_HOME/autostart
    QString system;  // /etc/xdg/autostart
};

// The folders of this session. TIVOMAR_SYSTEM_CONFIG_DIR replaces /etc/xdg,
// so that tests never touch the machine's folder.
AutostartFolders DefaultAutostartFolders();

// The entry's file name in either folder.
inline constexpr const char* AutostartEntryName = "Tivomar.desktop";

// One argument of an Exec line, quoted as desktop entries require:
// inside double quotes, with ", `, $ and \ escaped and % doubled.
QString QuoteExecArgument(const QString& argument);

// The command that starts the program hidden: the executable, quoted, and
// " minimized"; a program folder given as home is handed on through env.
// The text is the Exec key's value before the string escapes of the file.
QString AutostartCommand(const QString& executable, const QString& home);

// The whole desktop entry.
QString AutostartEntryText(const QString& executable, const QString& home);

// Makes scope the only state: 0 no entry, 1 the user's entry, 2 the
// system-wide one; any other scope counts as 0. A folder that cannot be
// written is passed over silently. True when the wanted state holds.
bool SetAutostart(int scope, const QString& executable, const QString& home,
                  const AutostartFolders& folders);

}  // namespace tivomar
