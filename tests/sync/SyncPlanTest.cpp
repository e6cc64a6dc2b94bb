/*
 * Checks the planning half of a pull against a fixed set of known items: a full listing or a
 * change report becomes hrefs to fetch, uuids to drop and a flag for a server that suddenly looks
 * empty, a removal count is judged for consent, and a stored task with its identity becomes what
 * the sync compares.
 */
#include "sync/LocalTask.h"
#include "sync/SyncPlan.h"

#include "store/TaskIdentity.h"
#include "store/TaskRecord.h"


#include <gtest/gtest.h>

using namespace tivomar;

namespace {

// Items already held, all with the same ETag, so any other ETag or none marks a new version.
const QList<SyncItemState> Known = {
    {QStringLiteral("a"), QStringLiteral("/c/a.ics"), QStringLiteral("\"1\""), "A"},
    {QStringLiteral("b"), QStringLiteral("/c/b.ics"), QStringLiteral("\"1\""), "B"},
    {QStringLiteral("c"), QStringLiteral("/c/c.ics"), QStringLiteral("\"1\""), "C"},
};

TEST(SyncPlan, ListingFetchesWhatChangedAndFindsWhatWent)
{
    // a keeps its ETag and is skipped, b has a new one, new.ics is unknown and noetag.ics has
    // nothing to compare, so those three are fetched; c is not listed, so its uuid is removed.
    const PullPlan plan = PlanFromListing(Known, {{QStringLiteral("/c/a.ics"), QStringLiteral("\"1\"")},
                                                  {QStringLiteral("/c/b.ics"), QStringLiteral("\"2\"")},
                                                  {QStringLiteral("/c/new.ics"), QStringLiteral("\"1\"")},
                                                  {QStringLiteral("/c/noetag.ics"), QString()}});
    EXPECT_EQ(plan.fetch, QStringList({QStringLiteral("/c/b.ics"), QStringLiteral("/c/new.ics"),
                                       QStringLiteral("/c/noetag.ics")}));
    EXPECT_EQ(plan.removedUuids, QStringList{QStringLiteral("c")});
    EXPECT_FALSE(plan.serverLooksEmpty);
}

TEST(SyncPlan, AnEmptyServerIsFlaggedNeverJustEmptied)
{
    // Dropping every known item is still planned, but the flag is what sets it apart from an
    // ordinary removal.
    const PullPlan listing = PlanFromListing(Known, {});
    EXPECT_TRUE(listing.serverLooksEmpty);
    EXPECT_EQ(listing.removedUuids.size(), 3);
    SyncCollectionChanges all;
    all.removed = {QStringLiteral("/c/a.ics"), QStringLiteral("/c/b.ics"), QStringLiteral("/c/c.ics")};
    EXPECT_TRUE(PlanFromChanges(Known, all).serverLooksEmpty);
    // Nothing known and nothing listed: a first sync, nothing to fear.
    EXPECT_FALSE(PlanFromListing({}, {}).serverLooksEmpty);
}

TEST(SyncPlan, ChangesFetchOnlyNewVersionsAndIgnoreUnknownRemovals)
{
    SyncCollectionChanges changes;
    // An unchanged ETag is not refetched, and a removed href that was never stored yields no uuid.
    changes.changed = {{QStringLiteral("/c/a.ics"), QStringLiteral("\"1\"")},  // our own last push
                       {QStringLiteral("/c/b.ics"), QStringLiteral("\"5\"")}};
    changes.removed = {QStringLiteral("/c/c.ics"), QStringLiteral("/c/never-seen.ics")};
    const PullPlan plan = PlanFromChanges(Known, changes);
    EXPECT_EQ(plan.fetch, QStringList{QStringLiteral("/c/b.ics")});
    EXPECT_EQ(plan.removedUuids, QStringList{QStringLiteral("c")});
    EXPECT_FALSE(plan.serverLooksEmpty);
}

TEST(SyncPlan, RemovalsThatNeedConsent)
{
    struct Case {
        int removals, total;
        bool ask;
    };
    // Consent is expected once removals pass a fifth of the total (3 of 10, 20 of 99) or pass
    // twenty at any total (21 of 1000); exactly a fifth (2 of 10, 20 of 100) does not ask.
    const Case cases[] = {{0, 0, false},   {1, 100, false}, {20, 100, false}, {21, 100, true},
                          {21, 1000, true}, {20, 99, true}, {2, 10, false},   {3, 10, true}};
    for (const Case& c : cases)
        EXPECT_EQ(RemovalNeedsConsent(c.removals, c.total), c.ask) << c.removals << " of " << c.total;
}

TEST(LocalTask, StoredTaskAsTheSyncSeesIt)
{
    TaskRecord task;
    task.orderId = 4;
    task.date = QDate(2026, 12, 14);
    task.done = true;
    task.task = QStringLiteral("Water plants");
    task.priority = 5;
    task.reminderUsed = true;
    task.reminderTime = QStringLiteral("073000");
    // RTF notes yield plain text with one line per paragraph, while the RTF itself is kept as is.
    task.notes = QStringLiteral("{\\rtf1\\ansi First\\par Second}");
    TaskIdentity id;
    id.uuid = QStringLiteral("u-1");
    id.modified = QDateTime(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC);
    id.completed = QDateTime(QDate(2026, 12, 13), QTime(9, 0), Qt::UTC);

    SyncedTask t = LocalSyncedTask(task, id, QStringLiteral("Garden"));
    EXPECT_EQ(t.uuid, QStringLiteral("u-1"));
    EXPECT_EQ(t.day, task.date);
    EXPECT_EQ(t.subject, QStringLiteral("Water plants"));
    EXPECT_TRUE(t.done);
    EXPECT_EQ(t.completed, *id.completed);
    EXPECT_EQ(t.priority, 5);
    EXPECT_EQ(t.category, QStringLiteral("Garden"));
    EXPECT_TRUE(t.reminderUsed);
    EXPECT_EQ(t.reminderTime, QTime(7, 30));
    EXPECT_EQ(t.sortOrder, 4);
    EXPECT_EQ(t.notesText, QStringLiteral("First\nSecond"));
    EXPECT_EQ(t.notesRtf, *task.notes);
    EXPECT_EQ(t.lastModified, id.modified);

    // Empty fields as stored (one NUL), plain notes, no reminder time.
    task.task = EmptyFieldText();
    // reminderUsed is still true on the record, yet an empty time turns it off, just as done=false
    // hides the completion time id still holds; non-RTF notes get LF endings and no notesRtf.
    task.notes = QStringLiteral("plain\r\nnotes");
    task.reminderTime = EmptyFieldText();
    task.done = false;
    t = LocalSyncedTask(task, id, QString());
    EXPECT_TRUE(t.subject.isEmpty());
    EXPECT_FALSE(t.done);
    EXPECT_FALSE(t.completed.isValid());
    EXPECT_FALSE(t.reminderUsed);
    EXPECT_EQ(t.notesText, QStringLiteral("plain\nnotes"));
    EXPECT_TRUE(t.notesRtf.isEmpty());
    task.notes.reset();
    EXPECT_TRUE(LocalSyncedTask(task, id, QString()).notesText.isEmpty());
}

}  // namespace
