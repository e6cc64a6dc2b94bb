/*
 * Builds the XDG autostart desktop entry and keeps at most one copy of it, in either the user's or
 * the system-wide autostart folder. The Exec value is escaped in two layers: QuoteExecArgument
 * quotes each argument for the Exec line, and escapeStringValue then applies the file's string
 * escapes to the whole command. SetAutostart first removes the entry from the folder that is not
 * wanted, then writes the wanted one only when its text differs from what is already there.
 */
#include "desktop/Autostart.h"

#include "base/FileReplacement.h"

#include <QDir>
#include <QFile>

namespace tivomar {

namespace {

// Returns the variable only when it holds an absolute path. An unset or relative value gives an
// empty string, so the caller falls back to its default folder.
QString absoluteEnv(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : QString();
}

// The escapes every string value of a desktop entry goes through.
QString escapeStringValue(const QString& value)
{
    // Second escape layer, applied over the Exec quoting. For example, an argument a$b is quoted
    // as "a\$b", and here its backslash is doubled, so the file holds "a\\$b".
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

bool writeEntry(const QString& folder, const QByteArray& text)
{
    // An empty folder, or one that cannot be created, fails before any file is touched.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    return ReplaceFileContents(QDir(folder).filePath(QLatin1String(AutostartEntryName)), text);
}

bool removeEntry(const QString& folder)
{
    // With no folder there is nothing to remove, which counts as success.
    if (folder.isEmpty())
        return true;
    const QString path = QDir(folder).filePath(QLatin1String(AutostartEntryName));
    // A file that is already absent counts as removed, so only a failed delete returns false.
    return !QFile::exists(path) || QFile::remove(path);
}

}  // namespace

AutostartFolders DefaultAutostartFolders()
{
    QString config = absoluteEnv("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    QString system = absoluteEnv("TIVOMAR_SYSTEM_CONFIG_DIR");
    if (system.isEmpty())
        system = QStringLiteral("/etc/xdg");
    return {config + QStringLiteral("/autostart"), system + QStringLiteral("/autostart")};
}

QString QuoteExecArgument(const QString& argument)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        switch (c.unicode()) {
        case '"':
        case '`':
        case '$':
        case '\\':
            out += u'\\';
            out += c;
            break;
        case '%':
            // A single % would start a field code.
            out += QLatin1String("%%");
            break;
        default:
            out += c;
        }
    }
    out += u'"';
    return out;
}

QString AutostartCommand(const QString& executable, const QString& home)
{
    QString command;
    // With home /opt/t the command becomes env "TIVOMAR_HOME=/opt/t" "<exe>" minimized, so the
    // variable reaches the started program.
    if (!home.isEmpty())
        command = QStringLiteral("env ") + QuoteExecArgument(QStringLiteral("TIVOMAR_HOME=") + home) + u' ';
    return command + QuoteExecArgument(executable) + QStringLiteral(" minimized");
}

QString AutostartEntryText(const QString& executable, const QString& home)
{
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Tivomar\n"
               "Comment=Day-organised to-do list, waiting in the tray\n"
               "Exec=%1\n"
               "Icon=tivomar\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(escapeStringValue(AutostartCommand(executable, home)));
}

bool SetAutostart(int scope, const QString& executable, const QString& home,
                  const AutostartFolders& folders)
{
    // Scope 1 selects the user folder and scope 2 the system folder. Any other value leaves target
    // null, which means removal only.
    const QString* target = scope == 1 ? &folders.user : scope == 2 ? &folders.system : nullptr;
    // The other folder loses its entry first, so that at most one holds it.
    bool ok = target == &folders.user || removeEntry(folders.user);
    // removeEntry is called before the result is combined with ok, so the system folder is still
    // cleaned even when the user folder's removal failed.
    ok = (target == &folders.system || removeEntry(folders.system)) && ok;
    if (!target)
        return ok;
    const QByteArray text = AutostartEntryText(executable, home).toUtf8();
    // Every start applies the setting: an entry that already says this is
    // left alone rather than rewritten and flushed each time.
    QFile current(QDir(*target).filePath(QLatin1String(AutostartEntryName)));
    // The size is compared before reading, so an entry of a different length is never read. A
    // missing file fails to open and falls through to the write.
    if (current.open(QIODevice::ReadOnly) && current.size() == text.size() && current.readAll() == text)
        return true;
    // The file is closed first so it is not held open while writeEntry replaces it.
    current.close();
    return writeEntry(*target, text);
}

}  // namespace tivomar
