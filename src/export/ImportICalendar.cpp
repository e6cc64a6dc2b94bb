/*
 * Runs the iCalendar import from the window. It asks for a file, refuses one over the size limit
 * or one that cannot be opened, reads it whole, and passes the bytes with today's date to
 * SyncCommands::ImportICalendar. That call fills in the counts. A failure that read no to-do and
 * no other component but recorded problems is shown with its first problem as the cause. Any other
 * failure returns quietly, and every remaining outcome ends in one message built from the counts.
 */
#include "export/ImportICalendar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "base/Clock.h"
#include "commands/SyncCommands.h"
#include "widgets/DesktopServices.h"
#include "widgets/MessageBoxes.h"
#include "widgets/WindowServices.h"

namespace tivomar {

namespace {

// Larger than any calendar of to-dos; reading it whole would only hold the window.
constexpr qint64 MaxImportBytes = 64 * 1024 * 1024;

QString count(int n, const char* one, const char* many)
{
    // The singular form goes with 1 and the plural with any other n, zero included, so 0 gives "0
    // new tasks".
    return n == 1 ? QStringLiteral("1 %1").arg(QLatin1String(one)) : QStringLiteral("%1 %2").arg(n).arg(QLatin1String(many));
}

}  // namespace

void ImportICalendarFile(const WindowServices& s, QWidget* parent)
{
    const QString path = s.desktop.chooseOpenFile(parent, QStringLiteral("Import from iCalendar"), QDir::homePath(),
                                                  QStringLiteral("iCalendar files (*.ics *.ical *.ifb);;All files (*)"));
    if (path.isEmpty())
        return;
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    // The size is checked before reading, so an oversized file is never loaded. A missing file
    // reports size 0 here and fails at open instead.
    if (QFileInfo(path).size() > MaxImportBytes) {
        s.prompts.inform(QStringLiteral("\"%1\" is too large to be a calendar of tasks; nothing was imported.").arg(shown),
                         MsgIcon::Warning);
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        s.prompts.inform(QStringLiteral("Cannot read \"%1\": %2.").arg(shown, file.errorString()), MsgIcon::Critical);
        return;
    }
    const QByteArray data = file.readAll();
    file.close();

    SyncCommands commands(s.commands, s.db, s.ops);
    ImportCounts counts;
    const CommandOutcome outcome = commands.ImportICalendar(data, s.clock.today(), &counts);
    // Only a file that yielded nothing at all, neither tasks nor skipped components, but did
    // report problems, gets its first problem shown as the reason.
    if (outcome == CommandOutcome::Failed && counts.added + counts.updated + counts.unchanged == 0
        && !counts.problems.isEmpty() && counts.otherComponents == 0) {
        s.prompts.inform(QStringLiteral("\"%1\" could not be imported: %2.").arg(shown, counts.problems.first()),
                         MsgIcon::Critical);
        return;
    }
    if (outcome == CommandOutcome::Failed)
        return;  // the store error was said
    QStringList lines;
    const int tasks = counts.added + counts.updated + counts.unchanged;
    // Waiting means the import has not run yet, so its counts are not reported as results.
    if (outcome == CommandOutcome::Waiting) {
        lines << QStringLiteral("The tasks of \"%1\" will be imported as soon as the task database is free.").arg(shown);
    } else if (tasks == 0) {
        lines << QStringLiteral("There are no tasks in \"%1\"; nothing was imported.").arg(shown);
    } else {
        QStringList parts;
        if (counts.added > 0)
            parts << count(counts.added, "new task", "new tasks");
        if (counts.updated > 0)
            parts << count(counts.updated, "task updated", "tasks updated");
        if (counts.unchanged > 0)
            parts << count(counts.unchanged, "task already up to date", "tasks already up to date");
        lines << QStringLiteral("Imported from \"%1\": %2.").arg(shown, parts.join(QStringLiteral(", ")));
    }
    // Skipped components and unreadable entries are added after whichever first line applies.
    // Problems are given as a total with only the first one quoted.
    if (counts.otherComponents > 0)
        lines << QStringLiteral("Skipped %1 (only to-dos are imported).")
                     .arg(count(counts.otherComponents, "event or other entry", "events or other entries"));
    if (!counts.problems.isEmpty())
        lines << QStringLiteral("%1 could not be read: %2.")
                     .arg(count(int(counts.problems.size()), "entry", "entries"), counts.problems.first());
    // The warning icon appears whenever any entry could not be read.
    s.prompts.inform(lines.join(u'\n'), counts.problems.isEmpty() ? MsgIcon::Information : MsgIcon::Warning);
}

}  // namespace tivomar
