/*
 * Turns what the server reports into a pull plan: the hrefs to fetch and the UUIDs of tasks to
 * remove here, found by comparing against the stored state of each known item, looked up by href.
 * It also decides when a number of removals needs the user's consent.
 */
#include "sync/SyncPlan.h"

#include <QHash>
#include <QSet>

namespace tivomar {

namespace {

// The pointers point into known, so the hash is only valid while that list lives and is not
// changed.
QHash<QString, const SyncItemState*> ByHref(const QList<SyncItemState>& known)
{
    QHash<QString, const SyncItemState*> byHref;
    byHref.reserve(known.size());
    for (const SyncItemState& item : known)
        byHref.insert(item.href, &item);
    return byHref;
}

// An item whose ETag is unknown (a server that sends none) is fetched, so
// that a change is never missed.
bool Changed(const SyncItemState* known, const DavItemRef& ref)
{
    return !known || ref.etag.isEmpty() || known->etag != ref.etag;
}

}  // namespace

PullPlan PlanFromListing(const QList<SyncItemState>& known, const QList<DavItemRef>& listing)
{
    PullPlan plan;
    const QHash<QString, const SyncItemState*> byHref = ByHref(known);
    QSet<QString> listed;
    listed.reserve(listing.size());
    for (const DavItemRef& ref : listing) {
        listed.insert(ref.href);
        if (Changed(byHref.value(ref.href), ref))
            plan.fetch << ref.href;
    }
    for (const SyncItemState& item : known) {
        if (!listed.contains(item.href))
            plan.removedUuids << item.uuid;
    }
    // An empty listing while items are known is flagged so that the removal question can report
    // it.
    plan.serverLooksEmpty = listing.isEmpty() && !known.isEmpty();
    return plan;
}

PullPlan PlanFromChanges(const QList<SyncItemState>& known, const SyncCollectionChanges& changes)
{
    PullPlan plan;
    const QHash<QString, const SyncItemState*> byHref = ByHref(known);
    for (const DavItemRef& ref : changes.changed) {
        if (Changed(byHref.value(ref.href), ref))
            plan.fetch << ref.href;
    }
    for (const QString& href : changes.removed) {
        // Removed hrefs that were never synced here are ignored.
        if (const SyncItemState* item = byHref.value(href))
            plan.removedUuids << item->uuid;
    }
    // With changes, the server looks empty when every known item is reported removed.
    plan.serverLooksEmpty = !known.isEmpty() && plan.removedUuids.size() == known.size();
    return plan;
}

// Example: 10 of 40 needs consent (50 > 40); 8 of 40 does not (40 is not more than 40); 21 or more
// always does. The 64-bit product keeps removals * 5 from overflowing.
bool RemovalNeedsConsent(int removals, int total)
{
    return removals > 20 || qint64(removals) * 5 > total;
}

}  // namespace tivomar
