#pragma once

#include "sync/SyncedTask.h"

#include <QList>

#include <optional>

namespace tivomar {

enum class SyncSide { Local, Remote };

// A subject or notes text that lost a conflict: it is kept for the user
// instead of being dropped.
struct KeptText {
    SyncSide side = SyncSide::Local;  // the side whose change lost
    SyncedField field = SyncedField::Subject;
    QDateTime changed;                // when that side last changed the task
    QString text;
};

struct MergeOutcome {
    SyncedTask merged;
    QList<KeptText> kept;
    bool localChanged = false;   // merged differs from local: the store needs it
    bool remoteChanged = false;  // merged differs from remote: the server needs it
};

// Three-way merge of one task. base is the version both sides last agreed
// on (nullopt when they never did, as on a first sync). Per field: a field
// changed on one side only takes that side; changed on both to different
// values, the side changed later (lastModified) wins, the server on a tie
// so that every computer settles on the same value. A losing non-empty
// subject or notes text comes back in kept.
MergeOutcome MergeTasks(const std::optional<SyncedTask>& base, const SyncedTask& local, const SyncedTask& remote);

// One line for the notes that keeps a losing text, naming the field, the
// side and the time.
QString KeptTextLine(const KeptText& kept);

}  // namespace tivomar
