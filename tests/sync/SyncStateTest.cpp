/*
 * Checks the per-calendar sync state kept in the task database: a token telling a first sync from
 * a later one, items keyed by uuid and href with ETag and base, agreements tied to a base, and
 * persistence across reopening. Each test gets a fresh database in a temporary home, with the sync
 * tables added after the task tables.
 */
#include "common/TempHome.h"
#include "store/SyncState.h"
#include "store/TaskDatabase.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace tivomar;

namespace {

const QString Cal = QStringLiteral("https://dav.example.org/anna/tasks/");
const QString OtherCal = QStringLiteral("http://127.0.0.1:5232/anna/other/");

class SyncStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.CreateTaskDatabase();
        EnsureSyncStateTables(db);
    }
    // home is declared before db so it already exists when db's initializer asks it for the file
    // path.
    TempHome home;
    TaskDatabase db{home.file(QString::fromLatin1(TaskDatabase::FileName))};
};

TEST_F(SyncStateTest, TokenTellsAFirstSyncFromALaterOne)
{
    // No token at all means a first sync; an empty stored token is a different state, and tokens
    // are kept per calendar.
    EXPECT_FALSE(SyncToken(db, Cal).has_value());
    SetSyncToken(db, Cal, QString());
    ASSERT_TRUE(SyncToken(db, Cal).has_value());
    EXPECT_TRUE(SyncToken(db, Cal)->isEmpty());
    SetSyncToken(db, Cal, QStringLiteral("http://radicale.org/ns/sync/1"));
    EXPECT_EQ(SyncToken(db, Cal), QStringLiteral("http://radicale.org/ns/sync/1"));
    EXPECT_FALSE(SyncToken(db, OtherCal).has_value()) << "another calendar starts from nothing";
}

TEST_F(SyncStateTest, ItemsAreKeptPerCalendarByUuidAndHref)
{
    // Quotes and a NUL in the base survive: bound values, not SQL text.
    const char raw[] = "BEGIN:VCALENDAR\r\nSUMMARY:it's \"quoted\"; DROP TABLE x\0\r\n";
    // sizeof less one drops only the closing terminator, so the embedded NUL stays in the base.
    const QByteArray base(raw, sizeof raw - 1);
    SaveSyncItem(db, Cal, {QStringLiteral("u1"), QStringLiteral("/anna/tasks/u1.ics"), QStringLiteral("\"e1\""), base});
    SaveSyncItem(db, Cal, {QStringLiteral("u2"), QStringLiteral("/anna/tasks/u2.ics"), QStringLiteral("\"e2\""), "b2"});
    // The same uuid under another calendar is a separate row and does not count toward Cal.
    SaveSyncItem(db, OtherCal, {QStringLiteral("u1"), QStringLiteral("/anna/other/u1.ics"), QStringLiteral("\"x\""), "b"});

    ASSERT_EQ(SyncItems(db, Cal).size(), 2);
    const auto u1 = SyncItemOf(db, Cal, QStringLiteral("u1"));
    ASSERT_TRUE(u1.has_value());
    EXPECT_EQ(u1->base, base);
    EXPECT_EQ(u1->etag, QStringLiteral("\"e1\""));
    EXPECT_EQ(SyncItemAt(db, Cal, QStringLiteral("/anna/tasks/u2.ics"))->uuid, QStringLiteral("u2"));
    EXPECT_FALSE(SyncItemAt(db, Cal, QStringLiteral("/anna/other/u1.ics")).has_value());

    // A new version replaces the old; an item at a taken href takes it over.
    SaveSyncItem(db, Cal, {QStringLiteral("u1"), QStringLiteral("/anna/tasks/u1.ics"), QStringLiteral("\"e3\""), "b3"});
    EXPECT_EQ(SyncItemOf(db, Cal, QStringLiteral("u1"))->etag, QStringLiteral("\"e3\""));
    // u9 takes over u2's href, which removes u2 entirely, since one href holds one item per
    // calendar.
    SaveSyncItem(db, Cal, {QStringLiteral("u9"), QStringLiteral("/anna/tasks/u2.ics"), QStringLiteral("\"e9\""), "b9"});
    EXPECT_FALSE(SyncItemOf(db, Cal, QStringLiteral("u2")).has_value());
    EXPECT_EQ(SyncItemAt(db, Cal, QStringLiteral("/anna/tasks/u2.ics"))->uuid, QStringLiteral("u9"));

    ForgetSyncItem(db, Cal, QStringLiteral("u9"));
    EXPECT_EQ(SyncItems(db, Cal).size(), 1);
    SetSyncToken(db, Cal, QStringLiteral("t"));
    // Forgetting a calendar clears its items and token but leaves other calendars alone.
    ForgetSyncCalendar(db, Cal);
    EXPECT_TRUE(SyncItems(db, Cal).isEmpty());
    EXPECT_FALSE(SyncToken(db, Cal).has_value());
    EXPECT_EQ(SyncItems(db, OtherCal).size(), 1);
}

TEST_F(SyncStateTest, AnAgreementHoldsOnlyForTheBaseItWasFoundWith)
{
    const QString u1 = QStringLiteral("u1");
    const QString href = QStringLiteral("/anna/tasks/u1.ics");
    SaveSyncItem(db, Cal, {u1, href, QStringLiteral("\"e1\""), "b1"});
    SaveSyncItem(db, Cal, {QStringLiteral("u2"), QStringLiteral("/anna/tasks/u2.ics"), QStringLiteral("\"e2\""), "b2"});
    const auto agreed = [&](const QString& uuid) { return SyncItemOf(db, Cal, uuid)->agreed; };

    // Found against a base that has since been replaced: not recorded.
    SaveSyncAgreements(db, Cal, {{u1, QStringLiteral("\"e1\""), "b1", "d1"},
                                 {QStringLiteral("u2"), QStringLiteral("\"e2\""), "stale", "d2"},
                                 {QStringLiteral("u3"), QStringLiteral("\"e3\""), "b3", "d3"}});
    // An agreement is kept only where uuid, ETag and base all match the stored item: u2's base is
    // stale and u3 has no item, so neither is written and none is created.
    EXPECT_EQ(agreed(u1), QByteArray("d1"));
    EXPECT_TRUE(agreed(QStringLiteral("u2")).isEmpty());
    EXPECT_EQ(SyncItems(db, Cal).size(), 2) << "an agreement made an item";

    // Every write of the item ends it, also one made by hand in SQL.
    SaveSyncItem(db, Cal, {u1, href, QStringLiteral("\"e1\""), "b1"});
    EXPECT_TRUE(agreed(u1).isEmpty());
    SaveSyncAgreements(db, Cal, {{u1, QStringLiteral("\"e1\""), "b1", "d1"}});
    // Clearing happens in the database itself: a raw SQL change of the ETag ends the agreement
    // just as SaveSyncItem does.
    QSqlQuery(db.connection()).exec(QStringLiteral("UPDATE TivomarsSyncItem SET ETag = 'x'"));
    EXPECT_TRUE(agreed(u1).isEmpty());
    SaveSyncAgreements(db, Cal, {{u1, QStringLiteral("x"), "b1", "d1"}});
    // Forgetting the item removes its agreement too, so re-saving the same item finds none.
    ForgetSyncItem(db, Cal, u1);
    SaveSyncItem(db, Cal, {u1, href, QStringLiteral("x"), "b1"});
    EXPECT_TRUE(agreed(u1).isEmpty()) << "an agreement outlived its item";
}

TEST_F(SyncStateTest, TablesSurviveReopeningAndAreMadeOnce)
{
    SetSyncToken(db, Cal, QStringLiteral("kept"));
    db.Close();
    TaskDatabase again(home.file(QString::fromLatin1(TaskDatabase::FileName)));
    again.OpenTaskDatabase();
    // A second call on a file that already has the tables keeps the stored token.
    EnsureSyncStateTables(again);
    EXPECT_EQ(SyncToken(again, Cal), QStringLiteral("kept"));
}

}  // namespace
