/*
 * Carries quick add lines into the task database, either directly or as request files in the
 * program folder. RunQuickAddCommand takes the single-instance lock. When another instance holds
 * it, the text is only checked for a subject and written by HandOverQuickAdd as a time-stamped
 * file. When the lock is won, the command opens or creates the database and adds the task itself
 * through AddQuickTask. The running instance calls AddPendingQuickAdds, which reads the files
 * oldest first through PendingQuickAdds, adds each one and deletes it, while the caller's reported
 * set stays across calls so that each problem file is told only once.
 */
#include "desktop/QuickAdd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "base/Clock.h"
#include "base/FileReplacement.h"
#include "base/SingleInstance.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"
#include "store/UndoHistory.h"

namespace tivomar {

namespace {

// PendingQuickAdds finds requests by this same prefix and suffix, so a change to either leaves
// files already written unseen.
const QString kPrefix = QStringLiteral("QuickAdd-");
const QString kSuffix = QStringLiteral(".txt");

// Flushing after every line makes each message appear at once, even when the stream is buffered
// because it is piped.
void print(std::FILE* out, const QString& line)
{
    std::fprintf(out, "%s\n", qPrintable(line));
    std::fflush(out);
}

}  // namespace

// Category 0 stands for no category, and reminderUsed follows whether a time was read.
// reminderTime gets HHmmss or the empty field text.
CommandOutcome AddQuickTask(TaskCommands& commands, const QuickAddEntry& entry, qint64* key)
{
    TaskValues values;
    values.subject = entry.subject;
    values.priority = entry.priorityOrDefault();
    values.category = entry.category ? entry.category->id : 0;
    values.reminderUsed = entry.reminder.has_value();
    values.reminderTime = entry.reminderText();
    return commands.AddTask(entry.day, values, false, key, QStringLiteral("Quick Add"));
}

bool HandOverQuickAdd(const QString& programFolder, const QString& text, const QDateTime& typedAt, QString* error)
{
    // Named by the real time first, so that several hand-overs are taken in
    // the order they were made. Two made within one millisecond would sort by
    // their random part, so the time goes to the nanosecond and never repeats
    // or goes back within this process.
    static std::atomic<qint64> lastNs{0};
    // On a failed exchange, compare_exchange_weak reloads last and the loop recomputes. If two
    // calls both read now = 1000 while last is 1000, the first stores 1001 and the second then
    // stores 1002.
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    qint64 last = lastNs.load();
    qint64 ns = 0;
    do {
        ns = std::max(now, last + 1);
    } while (!lastNs.compare_exchange_weak(last, ns));
    // The name holds 14 digits of UTC seconds followed by 9 zero-padded digits of nanoseconds, so
    // every stamp has the same width. Sorting by name, as PendingQuickAdds does, is then the same
    // as sorting by time.
    const QString stamp = QDateTime::fromSecsSinceEpoch(ns / 1000000000, Qt::UTC)
                              .toString(QStringLiteral("yyyyMMddHHmmss"))
        + QStringLiteral("%1").arg(ns % 1000000000, 9, 10, QLatin1Char('0'));
    // The random part keeps names from different processes apart when their stamps are equal.
    const QString name = kPrefix + stamp + u'-' + QUuid::createUuid().toString(QUuid::Id128) + kSuffix;
    // Every write checked: a full disk must not hand over an empty request.
    FileReplacement file(programFolder + name);
    // The first line holds the typing moment in ISO form and everything after it is the text.
    // PendingQuickAdds splits at the first newline, so any newlines inside the text survive.
    const QByteArray content = typedAt.toString(Qt::ISODate).toUtf8() + '\n' + text.toUtf8();
    // A failed open, a short write or a failed commit each return false with the file's error
    // text.
    if (!file.open() || file.device().write(content) != content.size() || !file.commit()) {
        if (error)
            *error = file.error();
        return false;
    }
    return true;
}

QList<QuickAddRequest> PendingQuickAdds(const QString& programFolder, QStringList* unreadable)
{
    QList<QuickAddRequest> found;
    // QDir::Name together with the fixed-width stamp gives oldest first.
    const QStringList names = QDir(programFolder).entryList({kPrefix + u'*' + kSuffix}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(programFolder + name);
        if (!file.open(QIODevice::ReadOnly)) {
            if (unreadable)
                *unreadable << file.fileName();
            continue;
        }
        const QString content = QString::fromUtf8(file.readAll());
        // When there is no newline, cut is -1 and left(-1) returns the whole content; the cut < 0
        // test below still rejects the file.
        const qsizetype cut = content.indexOf(u'\n');
        const QDateTime at = QDateTime::fromString(content.left(cut), Qt::ISODate);
        if (cut < 0 || !at.isValid()) {
            if (unreadable)
                *unreadable << file.fileName();
            continue;
        }
        found.append({file.fileName(), content.mid(cut + 1), at});
    }
    return found;
}

int AddPendingQuickAdds(const QString& programFolder, TaskDatabase& db, TaskCommands& commands,
                        QSet<QString>& reported)
{
    QStringList unreadable;
    const QList<QuickAddRequest> requests = PendingQuickAdds(programFolder, &unreadable);
    // Unreadable files stay on disk and turn up on every call, so the path set limits each one to
    // a single message.
    for (const QString& path : unreadable) {
        if (!reported.contains(path)) {
            reported.insert(path);
            std::fprintf(stderr, "Tivomar: the quick add request \"%s\" cannot be read; it was left as it is.\n",
                         qPrintable(QDir::toNativeSeparators(path)));
        }
    }
    int added = 0;
    for (const QuickAddRequest& r : requests) {
        // Unreadable paths never reach this list, so a path found here was added before but could
        // not be deleted; skipping it keeps it from being added on every tick.
        if (reported.contains(r.path))
            continue;  // added already, but its file would not go
        // typedAt, not the current time, anchors words such as "tomorrow".
        const QuickAddEntry entry = ParseQuickAdd(r.text, r.typedAt, QLocale(), db.Categories());
        if (!entry.subject.isEmpty()) {
            // Kept by the commands when the file is held: the request is taken either way.
            if (AddQuickTask(commands, entry) == CommandOutcome::Failed)
                continue;
            // Only Failed leaves the file for the next tick. Any other outcome counts as added and
            // the file is deleted below.
            ++added;
        } else {
            // The sender does not know the category names, so "#Work" alone got this far.
            std::fprintf(stderr, "Tivomar: nothing to add: \"%s\" holds no subject.\n", qPrintable(r.text));
        }
        // Only once it is stored: a busy database leaves it for the next tick.
        if (!QFile::remove(r.path) && !reported.contains(r.path)) {
            // Recording the path stops the repeated message and, through the check above, a second
            // add of the same task.
            reported.insert(r.path);
            std::fprintf(stderr, "Tivomar: the quick add request \"%s\" could not be removed.\n",
                         qPrintable(QDir::toNativeSeparators(r.path)));
        }
    }
    return added;
}

int RunQuickAddCommand(const QString& programFolder, const QString& text, std::FILE* out, std::FILE* err)
{
    // One moment is taken here and used both for parsing and as the hand-over's typing time.
    SystemClock clock;
    clock.startAt(ClockStartFromEnvironment());
    const QDateTime now = clock.now();
    const QString database = programFolder + QLatin1String(TaskDatabase::FileName);

    SingleInstance instance(programFolder);
    QString cause;
    switch (instance.acquire(&cause)) {
    case SingleInstance::Outcome::Failed:
        print(err, QStringLiteral("tivomar: %1").arg(cause));
        return 1;
    case SingleInstance::Outcome::HeldByOther: {
        // The running one reads it with its own categories within a second.
        if (ParseQuickAdd(text, now, QLocale(), {}).subject.isEmpty()) {
            print(err, QStringLiteral("tivomar: nothing to add: \"%1\" holds no subject").arg(text));
            return 2;
        }
        QString error;
        if (!HandOverQuickAdd(programFolder, text, now, &error)) {
            print(err, QStringLiteral("tivomar: the text could not be handed to the running Tivomar in \"%1\": %2")
                           .arg(QDir::toNativeSeparators(programFolder), error));
            return 1;
        }
        print(out, QStringLiteral("Handed to the running Tivomar: %1").arg(text));
        return 0;
    }
    case SingleInstance::Outcome::Acquired:
        break;
    }

    TaskDatabase db(database);
    try {
        // DatabaseError from opening, creating or any later step ends in the catch below with exit
        // code 1.
        if (QFileInfo::exists(database))
            db.OpenTaskDatabase();
        else
            db.CreateTaskDatabase();
        const QuickAddEntry entry = ParseQuickAdd(text, now, QLocale(), db.Categories());
        if (entry.subject.isEmpty()) {
            print(err, QStringLiteral("tivomar: nothing to add: \"%1\" holds no subject").arg(text));
            db.Close();
            return 2;
        }
        DayListOps ops(db);
        UndoHistory undo(db);
        QString failure;
        bool added = false;
        {
            // The commands live in their own block, which ends before db.Close().
            TaskCommands commands(db, ops, undo);
            // The reporter keeps only the last error text, which becomes the message printed if
            // nothing was added.
            commands.setErrorReporter([&failure](const QString& text) { failure = text; });
            CommandOutcome outcome = AddQuickTask(commands, entry);
            // Nobody stays to try again later: the file gets one long wait.
            if (outcome == CommandOutcome::Waiting) {
                // After the one retry, a command that is no longer waiting is treated as Done.
                commands.retryNow(TaskDatabase::BusyTimeoutMs);
                outcome = commands.waiting() ? CommandOutcome::Waiting : CommandOutcome::Done;
            }
            added = outcome == CommandOutcome::Done;
            // The busy message takes precedence over any reported error, and "nothing was added"
            // is used only when no error was reported.
            if (outcome == CommandOutcome::Waiting)
                failure = QStringLiteral("the task database \"%1\" is in use by another program; nothing was added")
                              .arg(QDir::toNativeSeparators(database));
            else if (!added && failure.isEmpty())
                failure = QStringLiteral("nothing was added");
        }
        db.Close();
        if (!added) {
            print(err, QStringLiteral("tivomar: %1").arg(failure));
            return 1;
        }
        print(out, QStringLiteral("Added: %1").arg(QuickAddPreview(entry, QLocale())));
    } catch (const DatabaseError& e) {
        print(err, QStringLiteral("tivomar: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    return 0;
}

}  // namespace tivomar
