/*
 * Keeps backup copies of the task database in a folder beside it and restores from them.
 * backupName builds each name from a fixed stem, a time stamp and an optional purpose. List finds
 * backups again by parsing those names, and Rotate prunes that list after every new exit backup or
 * snapshot. IsSound and NewestSound check files through a read-only connection. Restore writes a
 * full copy first, then moves the current file aside, then renames the copy into place, so each
 * step can still be undone when a later one fails. databasePath_ and folder_ are set once by the
 * constructor and are shared by every method.
 */
#include "store/Backups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>


#include "store/EngineFiles.h"
#include "store/TaskDatabase.h"

namespace tivomar {

namespace {

// List only recognises names that begin with Stem and carry a stamp that StampFormat can read
// back. Changing either hides existing backups from List, and so from Rotate and NewestSound.
constexpr const char* Stem = "VaVeVivuvado";
constexpr const char* StampFormat = "yyyy-MM-dd-HHmmss";

// Moves the engine's side files along with a database file that is being
// kept aside, so that they never meet another file of that name.
void moveSideFiles(const QString& from, const QString& to)
{
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = from + QLatin1String(suffix);
        if (QFileInfo::exists(side))
            std::rename(QFile::encodeName(side).constData(), QFile::encodeName(to + QLatin1String(suffix)).constData());
    }
}

}  // namespace

// folder_ is the Backups folder in the database's own directory. For example, "/data/tasks.mdb"
// gives "/data/Backups"; a relative path is resolved against the current directory.
Backups::Backups(const QString& databasePath)
    : databasePath_(databasePath),
      folder_(QFileInfo(databasePath).absoluteDir().filePath(QLatin1String(FolderName)))
{
}

// A snapshot for purpose "task-cleaner" gets "-before-task-cleaner" after the stamp. Two names
// made in the same second get "-2", "-3" and so on before ".mdb".
QString Backups::backupName(const QDateTime& time, const QString& purpose) const
{
    QString stem = QLatin1String(Stem) + u'-' + time.toString(QLatin1String(StampFormat));
    if (!purpose.isEmpty())
        stem += QStringLiteral("-before-") + purpose;
    QString path = QDir(folder_).filePath(stem + QStringLiteral(".mdb"));
    // exists() follows links, so a dangling link looks free; the isSymLink test still counts it as
    // taken.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = QDir(folder_).filePath(stem + u'-' + QString::number(n) + QStringLiteral(".mdb"));
    return path;
}

QList<BackupFile> Backups::List() const
{
    // Capture 1 is the stamp and capture 2 the purpose, which may use only lower-case letters and
    // hyphens. Files with other names are skipped here, so Rotate never removes them.
    static const QRegularExpression pattern(
        QStringLiteral("^%1-(\\d{4}-\\d{2}-\\d{2}-\\d{6})(?:-before-([a-z-]+?))?(?:-\\d+)?\\.mdb$")
            .arg(QLatin1String(Stem)));
    QList<BackupFile> files;
    const QDir dir(folder_);
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.mdb")}, QDir::Files)) {
        const QRegularExpressionMatch m = pattern.match(info.fileName());
        if (!m.hasMatch())
            continue;
        // A name that matches the pattern but whose stamp is no real time is left out.
        const QDateTime time = QDateTime::fromString(m.captured(1), QLatin1String(StampFormat));
        if (time.isValid())
            files.append({info.absoluteFilePath(), time, m.captured(2)});
    }
    // Stamps have one-second resolution, so ties happen; comparing paths then keeps the order
    // stable.
    std::sort(files.begin(), files.end(), [](const BackupFile& a, const BackupFile& b) {
        return a.time != b.time ? a.time > b.time : a.path > b.path;
    });
    return files;
}

// FreeShare divides the free pages by all pages. For example, a page_count of 1000 and a
// freelist_count of 50 give 0.05. A failed read or a zero page count leaves 1.0, which always
// counts as worth compacting.
double Backups::FreeShare(const QString& path)
{
    double share = 1.0;
    WithConnection(path, "ro", nullptr, [&](QSqlDatabase& db, QString*) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA page_count")) || !q.next())
            return false;
        const double pages = q.value(0).toDouble();
        if (!q.exec(QStringLiteral("PRAGMA freelist_count")) || !q.next() || pages <= 0)
            return false;
        share = q.value(0).toDouble() / pages;
        return true;
    });
    return share;
}

bool Backups::CompactAtExit(const QDateTime& now, QString* report) const
{
    QStringList problems;
    bool todayKept = false;
    // Only an exit backup (no purpose) dated today counts here; snapshots do not.
    for (const BackupFile& f : List())
        todayKept = todayKept || (f.purpose.isEmpty() && f.time.date() == now.date());
    // A copy costs as much as the file is large; with little to give back
    // and today's backup made, it buys nothing.
    constexpr double WorthCompacting = 0.10;
    // With today's exit backup present and, say, 5% of pages free, it returns false here without
    // compacting and without writing *report.
    if (todayKept && FreeShare(databasePath_) < WorthCompacting)
        return false;

    QString keep;
    // When the folder cannot be made, keep stays empty and the compaction is still attempted, with
    // the problem reported.
    if (QDir().mkpath(folder_))
        keep = backupName(now, QString());
    else
        problems << QStringLiteral("Cannot make the backup folder \"%1\".").arg(QDir::toNativeSeparators(folder_));
    QString error;
    QString keepError;
    const bool compacted = TaskDatabase::CompactDatabase(databasePath_, &error, keep, &keepError);
    if (!compacted)
        problems << error;
    if (!keepError.isEmpty())
        problems << keepError;
    // Rotate runs only when a backup was really kept, so a failed keep never prunes the older
    // ones.
    if (compacted && keepError.isEmpty() && !keep.isEmpty())
        Rotate();
    // No problems gives an empty report.
    if (report)
        *report = problems.join(u'\n');
    return compacted;
}

std::optional<QString> Backups::WriteSnapshot(TaskDatabase& db, const QString& purpose, const QDateTime& now,
                                              QString* error) const
{
    if (!QDir().mkpath(folder_)) {
        if (error)
            *error = QStringLiteral("cannot make the folder \"%1\"").arg(QDir::toNativeSeparators(folder_));
        return std::nullopt;
    }
    const QString path = backupName(now, purpose);
    QSqlQuery q(db.connection());
    // The path is bound as a parameter, so quotes in it need no escaping.
    q.prepare(QStringLiteral("VACUUM INTO ?"));
    q.bindValue(0, path);
    if (!q.exec()) {
        if (error)
            *error = EngineText(q.lastError());
        // A partly written file is removed, so List never returns it as a backup.
        QFile::remove(path);
        return std::nullopt;
    }
    SyncPath(path, false);
    Rotate();
    return path;
}

// Rotate walks the files newest first, so the first exit backup seen for a day or a week is its
// newest. Days and weeks stop being added once DailyKept or WeeklyKept is reached, so older ones
// are left out. A file is kept if it qualifies under either rule. Snapshots are counted apart, and
// from the eleventh newest on they are removed.
void Backups::Rotate() const
{
    QSet<QString> keep;
    QSet<QDate> days;
    QSet<QPair<int, int>> weeks;
    int snapshots = 0;
    const QList<BackupFile> files = List();
    for (const BackupFile& f : files) {  // newest first
        if (!f.purpose.isEmpty()) {
            if (snapshots++ < SnapshotsKept)
                keep.insert(f.path);
            continue;
        }
        const QDate day = f.time.date();
        if (!days.contains(day) && days.size() < DailyKept) {
            days.insert(day);
            keep.insert(f.path);
        }
        int year = 0;
        // The ISO week is paired with its ISO year, so a week that spans a new year counts once.
        const int week = day.weekNumber(&year);
        if (!weeks.contains({year, week}) && weeks.size() < WeeklyKept) {
            weeks.insert({year, week});
            keep.insert(f.path);
        }
    }
    // Only files that List returned can be removed; anything else in the folder is left alone.
    for (const BackupFile& f : files) {
        if (!keep.contains(f.path))
            QFile::remove(f.path);
    }
}

bool Backups::IsSound(const QString& path, QString* error)
{
    // A missing path or a directory is refused before any connection is opened, with a plain
    // cause.
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("the file does not exist");
        return false;
    }
    return WithConnection(path, "ro", error, [](QSqlDatabase& db, QString* error) {
        // The schema is checked only after the integrity check passes.
        QStringList problems = CheckProblems(db, "integrity_check");
        // The tables and fields the start-up asks for, so that nothing
        // called sound here is refused at the next start.
        if (problems.isEmpty()) {
            const QString schema = SchemaProblem(db);
            if (!schema.isEmpty())
                problems << schema;
        }
        if (error)
            *error = problems.join(QStringLiteral("; "));
        return problems.isEmpty();
    });
}

std::optional<BackupFile> Backups::NewestSound() const
{
    // List is newest first, so the first file that passes is the newest sound one. Each damaged
    // newer file costs a full check first.
    for (const BackupFile& f : List()) {
        if (IsSound(f.path))
            return f;
    }
    return std::nullopt;
}

std::optional<QString> Backups::Restore(const QString& source, const QDateTime& now, QString* error,
                                       ReplacedFile replaced) const
{
    auto failed = [&](const QString& cause) -> std::optional<QString> {
        if (error)
            *error = cause;
        return std::nullopt;
    };
    QString why;
    // The source is checked before anything on disk is touched.
    if (!IsSound(source, &why))
        return failed(QStringLiteral("\"%1\" is not a sound task database: %2")
                          .arg(QDir::toNativeSeparators(source), why));

    // The copy is complete on disk before anything is renamed. Its name is
    // never the source's own: a crash between copy and rename leaves a
    // ".restoring" that the user may well restore from.
    const QString sourceFile = QFileInfo(source).canonicalFilePath();
    QString incoming = databasePath_ + QStringLiteral(".restoring");
    // This loop only steps past a candidate that is the source itself. Restoring from
    // "tasks.mdb.restoring", for example, writes to "tasks.mdb.restoring-2".
    for (int n = 2; QFileInfo(incoming).canonicalFilePath() == sourceFile; ++n)
        incoming = databasePath_ + QStringLiteral(".restoring-") + QString::number(n);
    // A leftover from an earlier run is removed first, because VACUUM INTO refuses a target file
    // that already exists with content.
    QFile::remove(incoming);
    // Through the engine, not the bytes of the main file: committed changes
    // that still sit in the source's log are part of what it holds.
    QString copyError;
    const bool copied = WithConnection(source, "ro", &copyError, [&](QSqlDatabase& db, QString* error) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("VACUUM INTO ?"));
        q.bindValue(0, incoming);
        if (q.exec())
            return true;
        *error = EngineText(q.lastError());
        return false;
    });
    if (!copied || !SyncPath(incoming, false, &copyError)) {
        QFile::remove(incoming);
        return failed(QStringLiteral("cannot copy \"%1\" to \"%2\": %3")
                          .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(incoming), copyError));
    }
    // Write permission is added for the owner so that the restored database can be changed.
    QFile::setPermissions(incoming, QFile::permissions(incoming) | QFile::WriteOwner);

    QString kept;
    // The current file, or a dangling link of that name, is moved aside under a name that is not
    // yet taken, counted like backupName's.
    if (QFileInfo::exists(databasePath_) || QFileInfo(databasePath_).isSymLink()) {
        const QString stem = databasePath_
                             + (replaced == ReplacedFile::Damaged ? QStringLiteral(".damaged-")
                                                                  : QStringLiteral(".replaced-"))
                             + now.toString(QLatin1String(StampFormat));
        kept = stem;
        for (int n = 2; QFileInfo::exists(kept) || QFileInfo(kept).isSymLink(); ++n)
            kept = stem + u'-' + QString::number(n);
        // If moving it aside fails, the database is untouched and only the copy is removed.
        if (std::rename(QFile::encodeName(databasePath_).constData(), QFile::encodeName(kept).constData()) != 0) {
            const QString cause = ErrnoText();
            QFile::remove(incoming);
            return failed(QStringLiteral("cannot keep \"%1\" aside: %2")
                              .arg(QDir::toNativeSeparators(databasePath_), cause));
        }
        moveSideFiles(databasePath_, kept);
    }
    // If the final rename fails, the kept file is renamed back so the database path is not left
    // empty.
    if (std::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(databasePath_).constData()) != 0) {
        const QString cause = ErrnoText();
        if (!kept.isEmpty())
            std::rename(QFile::encodeName(kept).constData(), QFile::encodeName(databasePath_).constData());
        QFile::remove(incoming);
        return failed(QStringLiteral("cannot put the copy in place: %1").arg(cause));
    }
    // The directory itself is synced so that both renames last.
    SyncPath(QFileInfo(databasePath_).absolutePath(), true);
    return kept;
}

}  // namespace tivomar
