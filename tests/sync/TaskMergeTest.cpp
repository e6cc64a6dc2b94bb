/*
 * Checks the field-by-field three-way merge of a task copy kept here with the server's copy, and
 * how texts that lose a merge are kept in the notes. Each table case edits copies of one base task
 * and runs MergeTasks with or without that base as the common ancestor. It then compares the
 * merged fields, the count of kept losing texts and the two flags saying which side must be
 * rewritten. The standalone tests cover one kept text's description line, the completion time that
 * comes with a tick, and AppendKeptTexts writing kept lines into plain and RTF notes.
 */
#include "sync/KeptNotes.h"
#include "sync/TaskMerge.h"

#include "notes/RtfReader.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace tivomar;

namespace {

// Change times are one and two minutes after T0, the base's own time, so Later beats Earlier and
// both beat a copy left at T0.
const QDateTime T0(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
const QDateTime Earlier = T0.addSecs(60);
const QDateTime Later = T0.addSecs(120);

// Every copy in a case starts from this same task, so any field a case does not edit is equal on
// all sides and must come out of the merge unchanged.
SyncedTask Base()
{
    SyncedTask t;
    t.uuid = QStringLiteral("6a1f0c3e-0d55-4b0e-9a55-1d1f7a0e0001");
    t.day = QDate(2026, 12, 14);
    t.subject = QStringLiteral("Buy milk");
    t.priority = 3;
    t.category = QStringLiteral("Home");
    t.notesText = QStringLiteral("two litres");
    t.lastModified = T0;
    return t;
}

using Edit = std::function<void(SyncedTask&)>;

// One table row. The two flags read as "this side needs the merged result written": in
// LocalSubjectOnly only local is edited, and only remoteChanged is expected.
struct MergeCase {
    const char* name;
    Edit local;
    Edit remote;
    bool withBase;
    Edit expected;          // applied to the base: the merged fields
    int kept;               // how many texts were kept
    bool localChanged;
    bool remoteChanged;
};

// Leaves the task as Base made it; used for a side with no edit, or as expected when the merge
// must change no field.
void None(SyncedTask&) {}

class MergeTable : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTable, MergesFieldByField)
{
    const MergeCase& c = GetParam();
    SyncedTask local = Base(), remote = Base(), expected = Base();
    c.local(local);
    c.remote(remote);
    c.expected(expected);
    // Without withBase no ancestor is given, so every difference is settled by the change times
    // alone, as NoBaseEveryDifferenceByTime shows.
    const MergeOutcome out = MergeTasks(c.withBase ? std::optional<SyncedTask>(Base()) : std::nullopt, local, remote);
    // Comparing through SameField over the whole synced field list lets values SameField treats as
    // equal pass. Examples are a reminder time while the reminder is off, and differing completion
    // times under the same tick, as in UnusedReminderTimeIsNoChange and BothMadeTheSameChange.
    for (const SyncedField f : AllSyncedFields)
        EXPECT_TRUE(SameField(out.merged, expected, f)) << SyncedFieldName(f).toStdString();
    EXPECT_EQ(out.merged.uuid, local.uuid);
    EXPECT_EQ(out.kept.size(), c.kept);
    EXPECT_EQ(out.localChanged, c.localChanged);
    EXPECT_EQ(out.remoteChanged, c.remoteChanged);
}

// Worked case SameFieldLocalNewerKeepsServerSubject: both sides change the subject, local at Later
// beats remote at Earlier, so the merge takes local's subject, keeps the remote subject as one
// text, and only the server needs rewriting. In TieGoesToTheServer equal times go to the remote
// side, and a lost priority is not a text, so nothing is kept. An empty losing text is not kept
// either.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTable,
    ::testing::Values(
        MergeCase{"NothingChanged", None, None, true, None, 0, false, false},
        MergeCase{"LocalSubjectOnly", [](SyncedTask& t) { t.subject = "Buy oat milk"; t.lastModified = Earlier; }, None,
                  true, [](SyncedTask& t) { t.subject = "Buy oat milk"; }, 0, false, true},
        MergeCase{"RemoteTickOnly", None, [](SyncedTask& t) { t.done = true; t.lastModified = Earlier; }, true,
                  [](SyncedTask& t) { t.done = true; }, 0, true, false},
        MergeCase{"DifferentFieldsBothKept",
                  [](SyncedTask& t) { t.priority = 5; t.lastModified = Later; },
                  [](SyncedTask& t) { t.category = "Shop"; t.day = QDate(2026, 12, 15); t.lastModified = Earlier; },
                  true,
                  [](SyncedTask& t) { t.priority = 5; t.category = "Shop"; t.day = QDate(2026, 12, 15); },
                  0, true, true},
        MergeCase{"SameFieldLocalNewerKeepsServerSubject",
                  [](SyncedTask& t) { t.subject = "Local"; t.lastModified = Later; },
                  [](SyncedTask& t) { t.subject = "Remote"; t.lastModified = Earlier; }, true,
                  [](SyncedTask& t) { t.subject = "Local"; }, 1, false, true},
        MergeCase{"SameFieldRemoteNewerKeepsLocalNotes",
                  [](SyncedTask& t) { t.notesText = "local words"; t.notesRtf = "{\\rtf1 local words}"; t.lastModified = Earlier; },
                  [](SyncedTask& t) { t.notesText = "server words"; t.lastModified = Later; }, true,
                  [](SyncedTask& t) { t.notesText = "server words"; }, 1, true, false},
        MergeCase{"TieGoesToTheServer",
                  [](SyncedTask& t) { t.priority = 1; t.lastModified = Later; },
                  [](SyncedTask& t) { t.priority = 5; t.lastModified = Later; }, true,
                  [](SyncedTask& t) { t.priority = 5; }, 0, true, false},
        MergeCase{"UnknownTimeLosesToAKnownOne",
                  [](SyncedTask& t) { t.subject = "Local"; t.lastModified = QDateTime(); },
                  [](SyncedTask& t) { t.subject = "Remote"; t.lastModified = Earlier; }, true,
                  [](SyncedTask& t) { t.subject = "Remote"; }, 1, true, false},
        MergeCase{"BothMadeTheSameChange",
                  [](SyncedTask& t) { t.done = true; t.completed = Earlier; t.lastModified = Earlier; },
                  [](SyncedTask& t) { t.done = true; t.completed = Later; t.lastModified = Later; }, true,
                  [](SyncedTask& t) { t.done = true; }, 0, false, false},
        MergeCase{"LosingEmptyNotesAreNotKept",
                  [](SyncedTask& t) { t.notesText.clear(); t.lastModified = Earlier; },
                  [](SyncedTask& t) { t.notesText = "more"; t.lastModified = Later; }, true,
                  [](SyncedTask& t) { t.notesText = "more"; }, 0, true, false},
        MergeCase{"NoBaseEveryDifferenceByTime",
                  [](SyncedTask& t) { t.subject = "Local"; t.priority = 4; t.lastModified = Later; },
                  [](SyncedTask& t) { t.subject = "Remote"; t.reminderUsed = true; t.reminderTime = QTime(9, 0); t.lastModified = Earlier; },
                  false, [](SyncedTask& t) { t.subject = "Local"; t.priority = 4; }, 1, false, true},
        MergeCase{"UnusedReminderTimeIsNoChange",
                  [](SyncedTask& t) { t.reminderTime = QTime(7, 0); t.subject = "x"; },
                  [](SyncedTask& t) { t.reminderTime = QTime(8, 0); }, true,
                  [](SyncedTask& t) { t.subject = "x"; }, 0, false, true},
        MergeCase{"ReminderAndOrderFromEachSide",
                  [](SyncedTask& t) { t.reminderUsed = true; t.reminderTime = QTime(9, 30); },
                  [](SyncedTask& t) { t.sortOrder = 42; }, true,
                  [](SyncedTask& t) { t.reminderUsed = true; t.reminderTime = QTime(9, 30); t.sortOrder = 42; },
                  0, true, true}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// The older local subject loses to the newer remote one, so the single kept text is local's. Its
// line names the field, calls the side "this computer", gives the loser's change time in local
// time to the minute, and ends with the lost text.
TEST(TaskMerge, KeptTextSaysWhatWhoseAndWhen)
{
    SyncedTask local = Base(), remote = Base();
    local.subject = QStringLiteral("Call Anna");
    local.lastModified = Earlier;
    remote.subject = QStringLiteral("Call Anna and Ben");
    remote.lastModified = Later;
    const MergeOutcome out = MergeTasks(Base(), local, remote);
    ASSERT_EQ(out.kept.size(), 1);
    EXPECT_EQ(out.kept[0].side, SyncSide::Local);
    EXPECT_EQ(out.kept[0].field, SyncedField::Subject);
    EXPECT_EQ(out.kept[0].text, QStringLiteral("Call Anna"));
    const QString line = KeptTextLine(out.kept[0]);
    EXPECT_TRUE(line.contains(QStringLiteral("Subject"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("this computer"))) << line.toStdString();
    EXPECT_TRUE(line.contains(Earlier.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    EXPECT_TRUE(line.endsWith(QStringLiteral("Call Anna")));
    // The merged version carries the later of the two change times.
    EXPECT_EQ(out.merged.lastModified, Later);
}

// Only the remote side ticked relative to the base, and both copies keep T0 as change time, so the
// tick wins as a one-sided change and its completion time comes into the merged task with it.
TEST(TaskMerge, CompletionTimeTravelsWithTheTick)
{
    SyncedTask local = Base(), remote = Base();
    remote.done = true;
    remote.completed = Later;
    const MergeOutcome out = MergeTasks(Base(), local, remote);
    EXPECT_TRUE(out.merged.done);
    EXPECT_EQ(out.merged.completed, Later);
}

}  // namespace

namespace {

// The same two kept texts are appended to three tasks: notes without RTF, notes with bold RTF,
// and, with an empty list, notes that must stay as they are.
TEST(KeptNotes, LosingTextsEndUpInTheNotesInTheirForm)
{
    const QList<KeptText> kept = {
        {SyncSide::Remote, SyncedField::Subject, Earlier, QStringLiteral("Buy soy milk")},
        {SyncSide::Local, SyncedField::Notes, Later, QStringLiteral("ask for a discount")},
    };
    // One scratch document is reused by every append and then for parsing the rich result back.
    QTextDocument scratch;

    SyncedTask plain = Base();
    AppendKeptTexts(plain, kept, scratch);
    // Each kept line goes on its own line after the existing notes, with no trailing newline, and
    // notes that had no RTF still have none afterwards.
    EXPECT_EQ(plain.notesText, QStringLiteral("two litres\n") + KeptTextLine(kept[0]) + u'\n' + KeptTextLine(kept[1]));
    EXPECT_TRUE(plain.notesRtf.isEmpty());

    SyncedTask rich = Base();
    rich.notesText = QStringLiteral("bold words");
    rich.notesRtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\b bold words\\b0\\par}");
    AppendKeptTexts(rich, kept, scratch);
    EXPECT_TRUE(rich.notesText.startsWith(QStringLiteral("bold words\n")));
    EXPECT_TRUE(rich.notesText.endsWith(KeptTextLine(kept[1])));
    // Parsing the new RTF back must give exactly the new plain notes, while the first fragment,
    // the original bold words, is still bold.
    RtfToDocument(rich.notesRtf, &scratch);
    EXPECT_EQ(scratch.toPlainText(), rich.notesText);
    EXPECT_TRUE(scratch.begin().begin().fragment().charFormat().font().bold()) << "the notes' own formatting stays";

    SyncedTask untouched = Base();
    AppendKeptTexts(untouched, {}, scratch);
    EXPECT_EQ(untouched.notesText, Base().notesText);
}

}  // namespace
