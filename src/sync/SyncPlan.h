#pragma once

#include "store/SyncState.h"
#include "sync/CalDavClient.h"

#include <QStringList>

namespace tivomar {

// What the server's answer means against what this computer last agreed
// with it.
struct PullPlan {
    QStringList fetch;         // hrefs of items new or changed on the server
    QStringList removedUuids;  // known items the server no longer has
    // The server lists nothing while items are known (a server reinstalled,
    // a calendar emptied or switched): removals are never taken from such
    // an answer without asking.
    bool serverLooksEmpty = false;
};

// From a full listing (href and ETag of every item).
PullPlan PlanFromListing(const QList<SyncItemState>& known, const QList<DavItemRef>& listing);

// From a sync-collection answer, which names only what changed.
PullPlan PlanFromChanges(const QList<SyncItemState>& known, const SyncCollectionChanges& changes);

// Whether a pull that removes removals of the total tasks this computer
// syncs must first snapshot the database and ask: more than 20 tasks, or
// more than a fifth of them.
bool RemovalNeedsConsent(int removals, int total);

}  // namespace tivomar
