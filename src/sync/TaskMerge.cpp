/*
 * Merges two versions of a task field by field against their last agreed base, and turns a subject
 * or notes text that lost a conflict into a line for the notes. MergeTasks starts from the local
 * task and decides each field by which side changed it. Conflicts fall back to LocalIsNewer. It
 * then takes the later lastModified and compares the result with both sides to tell where it must
 * be written.
 */
#include "sync/TaskMerge.h"

namespace tivomar {

namespace {

// Whether local's change is the later one; an unknown time is older than
// any known one, and a tie goes to the server.
bool LocalIsNewer(const SyncedTask& local, const SyncedTask& remote)
{
    if (!local.lastModified.isValid())
        return false;
    if (!remote.lastModified.isValid())
        return true;
    return local.lastModified > remote.lastModified;
}

QString LosingText(const SyncedTask& task, SyncedField field)
{
    return field == SyncedField::Subject ? task.subject : task.notesText;
}

}  // namespace

MergeOutcome MergeTasks(const std::optional<SyncedTask>& base, const SyncedTask& local, const SyncedTask& remote)
{
    MergeOutcome out;
    out.merged = local;
    // recurring is never merged: it always comes from the server's item.
    out.merged.recurring = remote.recurring;
    const bool localWinsConflicts = LocalIsNewer(local, remote);
    for (const SyncedField field : AllSyncedFields) {
        // Equal fields are still copied from remote, which brings over parts that SameField
        // ignores, such as the completion time.
        if (SameField(local, remote, field)) {
            CopyField(remote, out.merged, field);
            continue;
        }
        // Without a base, both sides count as changed, so every differing field becomes a conflict
        // that the modification time settles.
        const bool localChanged = !base || !SameField(*base, local, field);
        const bool remoteChanged = !base || !SameField(*base, remote, field);
        bool takeLocal;
        if (localChanged && !remoteChanged)
            takeLocal = true;
        else if (remoteChanged && !localChanged)
            takeLocal = false;
        else
            takeLocal = localWinsConflicts;
        const SyncedTask& winner = takeLocal ? local : remote;
        const SyncedTask& loser = takeLocal ? remote : local;
        CopyField(winner, out.merged, field);
        // Text is kept only for a true conflict; a field changed on one side simply replaces the
        // other. With base subject A, local B, remote C and a newer remote, B is kept with side
        // Local.
        if (localChanged && remoteChanged
            && (field == SyncedField::Subject || field == SyncedField::Notes)) {
            const QString lost = LosingText(loser, field);
            if (!lost.trimmed().isEmpty() && lost != LosingText(winner, field)) {
                out.kept.append(KeptText{takeLocal ? SyncSide::Remote : SyncSide::Local, field,
                                         loser.lastModified, lost});
            }
        }
    }
    // The merged task takes the later of the two times, so it never looks older than either side.
    if (remote.lastModified.isValid() && (!local.lastModified.isValid() || remote.lastModified > local.lastModified))
        out.merged.lastModified = remote.lastModified;
    for (const SyncedField field : AllSyncedFields) {
        // One differing field is enough to mark a side as needing the merged task.
        out.localChanged = out.localChanged || !SameField(out.merged, local, field);
        out.remoteChanged = out.remoteChanged || !SameField(out.merged, remote, field);
    }
    return out;
}

QString KeptTextLine(const KeptText& kept)
{
    const QString side = kept.side == SyncSide::Local ? QStringLiteral("this computer")
                                                       : QStringLiteral("the server");
    // The time is shown in this computer's zone, to the minute.
    const QString when = kept.changed.isValid()
        ? kept.changed.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
        : QStringLiteral("an unknown time");
    const QString what = kept.field == SyncedField::Subject ? QStringLiteral("Subject")
                                                             : QStringLiteral("Notes");
    return QStringLiteral("[%1 from %2, changed %3, replaced by a later change:] %4")
        .arg(what, side, when, kept.text);
}

}  // namespace tivomar
