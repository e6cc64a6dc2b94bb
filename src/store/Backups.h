#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tivomar {

class TaskDatabase;

// One file in the backup folder. Exit backups are the files that the exit's
// compaction replaced; snapshots are written before a bulk change and say
// what they precede ("task-cleaner").
struct BackupFile {
    QString path;
    QDateTime time;
    QString purpose;  // empty for an exit backup
};

// The "Backups" folder beside the task database: the exit's compaction
// keeps the file it replaces there, bulk changes leave a snapshot first,
// and a damaged database can be exchanged for the newest sound copy.
class Backups {
public:
    static constexpr const char* FolderName = "Backups";
    static constexpr int DailyKept = 7;
    static constexpr int WeeklyKept = 4;
    static constexpr int SnapshotsKept = 10;

    explicit Backups(const QString& databasePath);

    const QString& folder() const { return folder_; }
    const QString& databasePath() const { return databasePath_; }

    // Every backup and snapshot, newest first.
    QList<BackupFile> List() const;

    // The orderly exit's compaction of the closed database. The file the
    // fresh copy replaces is kept as an exit backup (a link or a rename, no
    // copying). When the file has little to reclaim and today already has
    // an exit backup, nothing is copied at all. A failed backup never stops
    // the compaction; every problem is reported in *report, one line each.
    // Returns whether the database file was replaced by a compacted copy.
    bool CompactAtExit(const QDateTime& now, QString* report) const;

    // Writes a copy of the open database (VACUUM INTO) named for purpose.
    // Returns the new file, or nullopt with the cause in *error.
    std::optional<QString> WriteSnapshot(TaskDatabase& db, const QString& purpose,
                                         const QDateTime& now, QString* error) const;

    // Keeps the newest exit backup of each of the last DailyKept days that
    // have one, the newest of each of the last WeeklyKept weeks, and the
    // newest SnapshotsKept snapshots; removes the rest.
    void Rotate() const;

    // Whether path is a task database that passes PRAGMA integrity_check
    // and has the tables and fields that the start-up asks for; otherwise
    // the engine's words in *error. Opened read-only.
    static bool IsSound(const QString& path, QString* error = nullptr);

    // The newest backup or snapshot that is sound.
    std::optional<BackupFile> NewestSound() const;

    // What the file that a restore replaces is kept as: "damaged" when it
    // failed its check, "replaced" when the user asked for the exchange.
    enum class ReplacedFile { Damaged, Replaced };

    // Puts a copy of source, made by the engine so that changes still in
    // its write-ahead log are in it, in the database's place. The file there
    // now, if any, is kept beside it as "<database>.damaged-<time>" or
    // ".replaced-<time>" (never removed or overwritten); source itself is
    // left as it was. Returns the kept name (empty when there was no file)
    // or nullopt with the cause.
    std::optional<QString> Restore(const QString& source, const QDateTime& now, QString* error,
                                   ReplacedFile replaced = ReplacedFile::Damaged) const;

    // The share of the file's pages that a compaction would give back; 1
    // when it cannot be read.
    static double FreeShare(const QString& path);

private:
    QString backupName(const QDateTime& time, const QString& purpose) const;

    QString databasePath_;
    QString folder_;
};

}  // namespace tivomar
