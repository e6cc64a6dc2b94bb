/*
 * Tests the mapping between a synced task and an iCalendar VTODO. WriteVTodo turns a task into
 * calendar text, optionally over an item already on the server, while ReadVTodo, ReadVTodoFile and
 * AdvanceRepeatingItem read or move such text. Round trips write a task as a new item, read it
 * back and write it again over its own output. Other cases feed other clients' items, broken data,
 * and a foreign item whose unknown properties and alarms must survive edits. Calendar wraps VTODO
 * lines in a minimal calendar; Lines and CountStarting look at single properties of the output.
 */
#include "sync/VTodoMapping.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tivomar;

namespace {

// One fixed stamp for every write, so two writes of the same task can be compared byte for byte.
const QDateTime Stamp(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC);

QByteArray Calendar(const char* todoLines)
{
    return QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Client//EN\r\n") + todoLines
        + "END:VCALENDAR\r\n";
}

// The calendar object's lines with folding undone, for looking at one property.
QStringList Lines(const QByteArray& ics)
{
    QString text = QString::fromUtf8(ics);
    // Joins each continuation line, one that begins with a space after the line break, onto the
    // line before it.
    text.replace(QStringLiteral("\r\n "), QString());
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Matches by line prefix, so counting "COMPLETED" leaves a "STATUS:COMPLETED" line out.
int CountStarting(const QByteArray& ics, const QString& start)
{
    int n = 0;
    for (const QString& line : Lines(ics))
        n += line.startsWith(start) ? 1 : 0;
    return n;
}

// Every synced field is set. The subject holds a semicolon, comma and backslash, and the notes a
// newline, a comma and a non-ASCII letter, all of which need escaping in iCalendar text. The
// reminder has seconds, and the notes also have an RTF form.
SyncedTask FullTask()
{
    SyncedTask t;
    t.uuid = QStringLiteral("0b9c2b1e-64f6-4f6e-8f39-1f6cf3c3a001");
    t.day = QDate(2026, 12, 14);
    t.subject = QStringLiteral("Pay rent; call landlord, then \\ relax");
    t.priority = 4;
    t.category = QStringLiteral("Home");
    t.reminderUsed = true;
    t.reminderTime = QTime(9, 30, 15);
    t.sortOrder = 3;
    t.notesText = QStringLiteral("line one\nline two, with ü");
    t.notesRtf = QStringLiteral("{\\rtf1\\ansi line one\\par line two, with \\u252?}");
    t.lastModified = QDateTime(QDate(2026, 12, 12), QTime(18, 5, 7), Qt::UTC);
    return t;
}

// Fields go through SameField, while the change time must match exactly.
void ExpectSameTask(const SyncedTask& got, const SyncedTask& want)
{
    EXPECT_EQ(got.uuid, want.uuid);
    for (const SyncedField f : AllSyncedFields)
        EXPECT_TRUE(SameField(got, want, f)) << "field " << SyncedFieldName(f).toStdString();
    EXPECT_EQ(got.lastModified, want.lastModified);
}

struct RoundTripCase {
    const char* name;
    void (*edit)(SyncedTask&);
};

class MappingRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(MappingRoundTrip, ReadsBackWhatItWrote)
{
    SyncedTask task = FullTask();
    GetParam().edit(task);
    // Empty existing data means a new item.
    const VTodoWrite written = WriteVTodo(task, QByteArray(), Stamp);
    ASSERT_TRUE(written.ok()) << written.problem.toStdString();
    const VTodoRead read = ReadVTodo(written.ics);
    ASSERT_EQ(read.kind, VTodoKind::Task) << read.problem.toStdString();
    ExpectSameTask(read.task, task);
    // Writing the same task over its own item changes nothing but the stamps.
    const VTodoWrite again = WriteVTodo(task, written.ics, Stamp);
    ASSERT_TRUE(again.ok());
    // With the same Stamp both times even the stamps match, so the whole text must be identical.
    EXPECT_EQ(again.ics, written.ics);
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, MappingRoundTrip,
    ::testing::Values(RoundTripCase{"Full", [](SyncedTask&) {}},
                      RoundTripCase{"DoneWithTickTime",
                                    [](SyncedTask& t) {
                                        t.done = true;
                                        t.completed = QDateTime(QDate(2026, 12, 14), QTime(7, 1, 2), Qt::UTC);
                                    }},
                      RoundTripCase{"Bare",
                                    [](SyncedTask& t) {
                                        // Bare clears every optional text and the sort order and
                                        // turns the reminder off; reading must give these back as
                                        // empty or absent.
                                        t.subject.clear();
                                        t.category.clear();
                                        t.reminderUsed = false;
                                        t.sortOrder.reset();
                                        t.notesText.clear();
                                        t.notesRtf.clear();
                                    }},
                      RoundTripCase{"NoDay",
                                    [](SyncedTask& t) {
                                        t.day = QDate();
                                        t.reminderUsed = false;
                                    }},
                      RoundTripCase{"ReminderAtMidnightAndPlainNotes",
                                    [](SyncedTask& t) {
                                        // Midnight is the earliest valid time of day; these notes
                                        // have no RTF, the priority is the lowest step and the
                                        // sort order is negative.
                                        t.reminderTime = QTime(0, 0);
                                        t.notesRtf.clear();
                                        t.priority = 1;
                                        t.sortOrder = -5;
                                    }}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(VTodoMapping, WritesTheDayAndTheExportsPriority)
{
    // Worked example from FullTask: the day becomes both a date-only DTSTART and DUE, and task
    // priority 4 is written as PRIORITY:3. Sort order 3 goes into the sort-order extension
    // property, DTSTAMP comes from Stamp, and LAST-MODIFIED comes from the task's own change time.
    // The notes' newline and comma are escaped as backslash-n and backslash-comma.
    const VTodoWrite w = WriteVTodo(FullTask(), QByteArray(), Stamp);
    const QStringList lines = Lines(w.ics);
    EXPECT_TRUE(lines.contains(QStringLiteral("UID:0b9c2b1e-64f6-4f6e-8f39-1f6cf3c3a001")));
    EXPECT_TRUE(lines.contains(QStringLiteral("DTSTART;VALUE=DATE:20261214")));
    EXPECT_TRUE(lines.contains(QStringLiteral("DUE;VALUE=DATE:20261214")));
    EXPECT_TRUE(lines.contains(QStringLiteral("PRIORITY:3")));
    EXPECT_TRUE(lines.contains(QStringLiteral("STATUS:NEEDS-ACTION")));
    EXPECT_TRUE(lines.contains(QStringLiteral("X-APPLE-SORT-ORDER:3")));
    EXPECT_TRUE(lines.contains(QStringLiteral("DTSTAMP:20261213T100000Z")));
    EXPECT_TRUE(lines.contains(QStringLiteral("LAST-MODIFIED:20261212T180507Z")));
    EXPECT_TRUE(lines.contains(QStringLiteral("DESCRIPTION:line one\\nline two\\, with ü")));
}

TEST(VTodoMapping, PriorityReadsAsTheNearestStep)
{
    // Index is the iCalendar PRIORITY, where 1 is highest and 9 lowest, mapped onto the task's
    // steps 5 down to 1; 0 reads as the middle step 3. Written values seen elsewhere, 4 as
    // PRIORITY:3 and 1 as PRIORITY:9, read back to their own steps.
    const int expected[] = {3, 5, 5, 4, 4, 3, 2, 2, 1, 1};  // PRIORITY 0..9
    for (int p = 0; p <= 9; ++p)
        EXPECT_EQ(TaskPriorityFromICalendar(p), expected[p]) << "PRIORITY " << p;
    // Values outside 0 to 9 also read as the middle step.
    EXPECT_EQ(TaskPriorityFromICalendar(-1), 3);
    EXPECT_EQ(TaskPriorityFromICalendar(10), 3);
}

struct ForeignCase {
    const char* name;
    const char* lines;
    void (*check)(const SyncedTask&);
};

class ForeignItems : public ::testing::TestWithParam<ForeignCase> {};

// Each item comes from another client; it must still read as a task, and the case's check looks
// only at the fields it is about.
TEST_P(ForeignItems, ReadAsTasks)
{
    const VTodoRead read = ReadVTodo(Calendar(GetParam().lines));
    ASSERT_EQ(read.kind, VTodoKind::Task) << read.problem.toStdString();
    GetParam().check(read.task);
}

INSTANTIATE_TEST_SUITE_P(
    Items, ForeignItems,
    ::testing::Values(
        ForeignCase{"DueTimeInUtc", "BEGIN:VTODO\r\nUID:a\r\nDUE:20261214T120000Z\r\nEND:VTODO\r\n",
                    [](const SyncedTask& t) {
                        // A UTC due time becomes the local date of that instant, so the expected
                        // day is computed the same way and the check holds in any time zone.
                        EXPECT_EQ(t.day, QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC).toLocalTime().date());
                    }},
        ForeignCase{"StartOnly", "BEGIN:VTODO\r\nUID:a\r\nDTSTART;VALUE=DATE:20270101\r\nEND:VTODO\r\n",
                    [](const SyncedTask& t) { EXPECT_EQ(t.day, QDate(2027, 1, 1)); }},
        ForeignCase{"NoDateAtAll", "BEGIN:VTODO\r\nUID:a\r\nSUMMARY:Someday\r\nEND:VTODO\r\n",
                    [](const SyncedTask& t) {
                        EXPECT_FALSE(t.day.isValid());
                        EXPECT_EQ(t.subject, QStringLiteral("Someday"));
                        // With no PRIORITY given the task gets the middle step.
                        EXPECT_EQ(t.priority, 3);
                        EXPECT_FALSE(t.done);
                    }},
        ForeignCase{"CompletedWithoutStatus", "BEGIN:VTODO\r\nUID:a\r\nCOMPLETED:20261201T101010Z\r\nEND:VTODO\r\n",
                    [](const SyncedTask& t) {
                        EXPECT_TRUE(t.done);
                        EXPECT_EQ(t.completed, QDateTime(QDate(2026, 12, 1), QTime(10, 10, 10), Qt::UTC));
                    }},
        ForeignCase{"FullPercentWithoutStatus", "BEGIN:VTODO\r\nUID:a\r\nPERCENT-COMPLETE:100\r\nEND:VTODO\r\n",
                    [](const SyncedTask& t) { EXPECT_TRUE(t.done); }},
        ForeignCase{"InProcessIsNotDone", "BEGIN:VTODO\r\nUID:a\r\nSTATUS:IN-PROCESS\r\nPERCENT-COMPLETE:40\r\nEND:VTODO\r\n",
                    [](const SyncedTask& t) { EXPECT_FALSE(t.done); }},
        ForeignCase{"FirstOfSeveralCategories", "BEGIN:VTODO\r\nUID:a\r\nCATEGORIES:Work,Urgent\r\nCATEGORIES:Late\r\nEND:VTODO\r\n",
                    [](const SyncedTask& t) { EXPECT_EQ(t.category, QStringLiteral("Work")); }},
        ForeignCase{"AlarmBeforeADueTime",
                    "BEGIN:VTODO\r\nUID:a\r\nDUE:20261214T170000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n"
                    "TRIGGER;RELATED=END:-PT15M\r\nEND:VALARM\r\nEND:VTODO\r\n",
                    [](const SyncedTask& t) {
                        EXPECT_TRUE(t.reminderUsed);
                        // Worked example: RELATED=END ties the trigger to the to-do's due time of
                        // 17:00, and 15 minutes before gives a reminder at 16:45.
                        EXPECT_EQ(t.reminderTime, QTime(16, 45));
                    }},
        ForeignCase{"AlarmOnAnotherDayIsNoReminder",
                    "BEGIN:VTODO\r\nUID:a\r\nDUE;VALUE=DATE:20261214\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n"
                    "TRIGGER;RELATED=END:-P1D\r\nEND:VALARM\r\nEND:VTODO\r\n",
                    [](const SyncedTask& t) { EXPECT_FALSE(t.reminderUsed); }},
        ForeignCase{"RepeatingAndOverriddenOccurrence",
                    "BEGIN:VTODO\r\nUID:a\r\nRECURRENCE-ID;VALUE=DATE:20261215\r\nSUMMARY:moved one\r\nEND:VTODO\r\n"
                    "BEGIN:VTODO\r\nUID:a\r\nSUMMARY:series\r\nDTSTART;VALUE=DATE:20261214\r\nRRULE:FREQ=DAILY\r\nEND:VTODO\r\n",
                    [](const SyncedTask& t) {
                        // The override for one occurrence comes first in the text, yet the fields
                        // come from the series item that carries the RRULE, and the task is marked
                        // repeating.
                        EXPECT_TRUE(t.recurring);
                        EXPECT_EQ(t.subject, QStringLiteral("series"));
                    }},
        ForeignCase{"DescriptionEditedElsewhereDropsTheRtf",
                    "BEGIN:VTODO\r\nUID:a\r\nDESCRIPTION:edited on the phone\r\n"
                    "X-TIVOMAR-NOTES-RTF:0000000000000000000000000000000000000000000000000000000000000000:e1xydGYxIG9sZH0=\r\n"
                    "END:VTODO\r\n",
                    [](const SyncedTask& t) {
                        // The description is read as the notes, and the RTF stored in the
                        // extension property is not used with it.
                        EXPECT_EQ(t.notesText, QStringLiteral("edited on the phone"));
                        EXPECT_TRUE(t.notesRtf.isEmpty());
                    }},
        ForeignCase{"StampWhenNoLastModified", "BEGIN:VTODO\r\nUID:a\r\nDTSTAMP:20261130T080000Z\r\nEND:VTODO\r\n",
                    [](const SyncedTask& t) {
                        // With no LAST-MODIFIED, DTSTAMP serves as the change time.
                        EXPECT_EQ(t.lastModified, QDateTime(QDate(2026, 11, 30), QTime(8, 0), Qt::UTC));
                    }}),
    [](const ::testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

// kind is what the read must report; every case must also produce a problem text.
struct BadCase {
    const char* name;
    QByteArray data;
    VTodoKind kind;
};

class BadItems : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadItems, AreReportedNotRead)
{
    const VTodoRead read = ReadVTodo(GetParam().data);
    EXPECT_EQ(read.kind, GetParam().kind);
    EXPECT_FALSE(read.problem.isEmpty());
    // Nothing can be written over such an item either (no data at all
    // stands for a new item).
    SyncedTask t = FullTask();
    t.uuid = QStringLiteral("a");
    if (!GetParam().data.isEmpty()) {
        EXPECT_FALSE(WriteVTodo(t, GetParam().data, Stamp).ok());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Items, BadItems,
    ::testing::Values(
        BadCase{"Empty", QByteArray(), VTodoKind::Malformed},
        BadCase{"Garbage", QByteArray("<html>502 Bad Gateway</html>"), VTodoKind::Malformed},
        BadCase{"Truncated", QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:a\r\nSUMM"), VTodoKind::Malformed},
        BadCase{"NulInside", QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:a\0\r\nEND:VTODO\r\nEND:VCALENDAR\r\n", 60),
                VTodoKind::Malformed},
        BadCase{"NoUid", Calendar("BEGIN:VTODO\r\nSUMMARY:x\r\nEND:VTODO\r\n"), VTodoKind::Malformed},
        BadCase{"UnreadableDue", Calendar("BEGIN:VTODO\r\nUID:a\r\nDUE:2026bad\r\nEND:VTODO\r\n"), VTodoKind::Malformed},
        BadCase{"ImpossibleStart", Calendar("BEGIN:VTODO\r\nUID:a\r\nDTSTART;VALUE=DATE:20261314\r\nEND:VTODO\r\n"),
                VTodoKind::Malformed},
        BadCase{"EmptyCalendar", Calendar(""), VTodoKind::Malformed},
        BadCase{"AnEvent", Calendar("BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20261214T100000Z\r\nEND:VEVENT\r\n"),
                VTodoKind::NotATask}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// Another client's item, full of what Tivomar does not own.
const char* const ForeignTodo =
    "BEGIN:VTODO\r\n"
    "UID:0b9c2b1e-64f6-4f6e-8f39-1f6cf3c3a001\r\n"
    "DTSTAMP:20261201T000000Z\r\n"
    "SUMMARY:Write report\r\n"
    "DTSTART:20261214T080000\r\n"
    "DUE:20261214T170000\r\n"
    "PRIORITY:2\r\n"
    "STATUS:IN-PROCESS\r\n"
    "PERCENT-COMPLETE:40\r\n"
    "CATEGORIES:Work,Q4\r\n"
    "RELATED-TO;RELTYPE=PARENT:parent-uid\r\n"
    "ATTACH:https://example.org/report.pdf\r\n"
    "X-OTHER-CLIENT;X-P=1:kept\r\n"
    "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER;RELATED=END:-PT1H\r\nX-ALARM-OWNER:them\r\nEND:VALARM\r\n"
    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:week before\r\nTRIGGER:-P7D\r\nEND:VALARM\r\n"
    "END:VTODO\r\n";

TEST(VTodoMapping, AnEditReplacesOnlyWhatChanged)
{
    const QByteArray server = Calendar(ForeignTodo);
    const VTodoRead read = ReadVTodo(server);
    ASSERT_EQ(read.kind, VTodoKind::Task) << read.problem.toStdString();
    // PRIORITY:2 reads as task step 5, per the nearest-step table.
    EXPECT_EQ(read.task.priority, 5);
    // The audio alarm fires an hour before the 17:00 due time, so it is read as the reminder, at
    // 16:00; the alarm a week earlier falls on another day and is not.
    EXPECT_EQ(read.task.reminderTime, QTime(16, 0));

    SyncedTask edited = read.task;
    edited.subject = QStringLiteral("Write the report");
    // Only the subject changed, so every other property, unknown ones and both alarms included,
    // must come out as it was, and SUMMARY must be replaced rather than added.
    const VTodoWrite w = WriteVTodo(edited, server, Stamp);
    ASSERT_TRUE(w.ok()) << w.problem.toStdString();
    const QStringList lines = Lines(w.ics);
    for (const char* kept : {"DTSTART:20261214T080000", "DUE:20261214T170000", "PRIORITY:2", "STATUS:IN-PROCESS",
                             "PERCENT-COMPLETE:40", "RELATED-TO;RELTYPE=PARENT:parent-uid",
                             "ATTACH:https://example.org/report.pdf", "X-OTHER-CLIENT;X-P=1:kept",
                             "TRIGGER;RELATED=END:-PT1H", "X-ALARM-OWNER:them", "TRIGGER:-P7D",
                             "SUMMARY:Write the report"})
        EXPECT_TRUE(lines.contains(QLatin1String(kept))) << kept << "\n" << w.ics.toStdString();
    // A second SUMMARY would mean the old line stayed beside the new one.
    EXPECT_EQ(CountStarting(w.ics, QStringLiteral("SUMMARY")), 1);
    // CATEGORIES was left alone, so its first value is still read as the category.
    EXPECT_EQ(ReadVTodo(w.ics).task.category, QStringLiteral("Work"));
}

TEST(VTodoMapping, TickingMovingAndRecategorisingAForeignItem)
{
    const QByteArray server = Calendar(ForeignTodo);
    SyncedTask edited = ReadVTodo(server).task;
    edited.done = true;
    edited.completed = Stamp;
    // Moving the day replaces the timed DTSTART and DUE with date-only values for the new day, so
    // their times of day are gone.
    edited.day = QDate(2026, 12, 16);
    edited.category = QStringLiteral("Office");
    // Task step 1 is written as PRIORITY:9.
    edited.priority = 1;
    // The reminder moves from 16:00 to 10:00 by rewriting the existing reminder alarm, whose other
    // lines stay.
    edited.reminderTime = QTime(10, 0);
    const VTodoWrite w = WriteVTodo(edited, server, Stamp);
    ASSERT_TRUE(w.ok()) << w.problem.toStdString();
    const QStringList lines = Lines(w.ics);
    EXPECT_TRUE(lines.contains(QStringLiteral("DTSTART;VALUE=DATE:20261216")));
    EXPECT_TRUE(lines.contains(QStringLiteral("DUE;VALUE=DATE:20261216")));
    EXPECT_TRUE(lines.contains(QStringLiteral("STATUS:COMPLETED")));
    EXPECT_TRUE(lines.contains(QStringLiteral("COMPLETED:20261213T100000Z")));
    EXPECT_TRUE(lines.contains(QStringLiteral("PRIORITY:9")));
    // The reminder alarm was moved, not doubled; the other client's alarm stays.
    EXPECT_EQ(CountStarting(w.ics, QStringLiteral("BEGIN:VALARM")), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("X-ALARM-OWNER:them")));
    EXPECT_TRUE(lines.contains(QStringLiteral("TRIGGER:-P7D")));
    const VTodoRead back = ReadVTodo(w.ics);
    ASSERT_EQ(back.kind, VTodoKind::Task);
    // Reading the written item back gives exactly the edited task, so none of the kept foreign
    // lines changes what is read.
    ExpectSameTask(back.task, edited);
    // The first category value is replaced in place, and the rest of the old list, Q4, goes onto a
    // CATEGORIES line of its own after it.
    EXPECT_EQ(Lines(w.ics).filter(QRegularExpression(QStringLiteral("^CATEGORIES"))).join(u'|'),
              QStringLiteral("CATEGORIES:Office|CATEGORIES:Q4"));
}

TEST(VTodoMapping, SwitchingTheReminderOffRemovesOnlyThatAlarm)
{
    const QByteArray server = Calendar(ForeignTodo);
    SyncedTask edited = ReadVTodo(server).task;
    edited.reminderUsed = false;
    const VTodoWrite w = WriteVTodo(edited, server, Stamp);
    ASSERT_TRUE(w.ok());
    // Of the two alarms only the reminder's is removed; the week-early alarm stays, and the task
    // reads back with no reminder.
    EXPECT_EQ(CountStarting(w.ics, QStringLiteral("BEGIN:VALARM")), 1);
    EXPECT_TRUE(Lines(w.ics).contains(QStringLiteral("TRIGGER:-P7D")));
    EXPECT_FALSE(ReadVTodo(w.ics).task.reminderUsed);
}

TEST(VTodoMapping, RefusesToWriteOverAnotherTasksItem)
{
    SyncedTask other = FullTask();
    other.uuid = QStringLiteral("someone-else");
    const VTodoWrite w = WriteVTodo(other, Calendar(ForeignTodo), Stamp);
    EXPECT_FALSE(w.ok());
    EXPECT_TRUE(w.problem.contains(QStringLiteral("another task")));
    // A default task, with no uuid, is refused even as a new item.
    EXPECT_FALSE(WriteVTodo(SyncedTask(), QByteArray(), Stamp).ok());
}

TEST(VTodoMapping, FileReadsEveryTodoOnceAndCountsTheRest)
{
    const QByteArray file = Calendar(
        "BEGIN:VTODO\r\nUID:one\r\nSUMMARY:first\r\nEND:VTODO\r\n"
        "BEGIN:VEVENT\r\nUID:ev\r\nDTSTART:20261214T100000Z\r\nEND:VEVENT\r\n"
        "BEGIN:VTODO\r\nUID:two\r\nRRULE:FREQ=WEEKLY\r\nDTSTART;VALUE=DATE:20261214\r\nEND:VTODO\r\n"
        "BEGIN:VTODO\r\nUID:two\r\nRECURRENCE-ID;VALUE=DATE:20261221\r\nEND:VTODO\r\n"
        "BEGIN:VTODO\r\nSUMMARY:no uid\r\nEND:VTODO\r\n");
    const VTodoFile read = ReadVTodoFile(file);
    EXPECT_TRUE(read.problem.isEmpty());
    ASSERT_EQ(read.items.size(), 3);
    EXPECT_EQ(read.items[0].task.uuid, QStringLiteral("one"));
    EXPECT_EQ(read.items[1].task.uuid, QStringLiteral("two"));
    EXPECT_TRUE(read.items[1].task.recurring);
    EXPECT_EQ(read.items[2].kind, VTodoKind::Malformed);
    EXPECT_EQ(read.otherComponents, 1);
    // Text that is not a calendar at all fails for the whole file rather than per item.
    EXPECT_FALSE(ReadVTodoFile("not a calendar").problem.isEmpty());
}

}  // namespace

namespace {

struct AdvanceCase {
    const char* name;
    const char* todo;
    QDate next;                  // invalid: the series is done as a whole
    QStringList linesAfter = {}; // lines the moved item holds
};

}  // namespace

// A done occurrence moves the item on to the next one, as phone task apps
// do: dates shifted alike, time of day and zone kept, COUNT shrunk,
// excluded days skipped, and no later occurrence means no move.
TEST(VTodoMapping, ADoneOccurrenceMovesTheItemOnToItsNextOne)
{
    // Worked cases: Daily moves one day on. Weekly on two weekdays moves three days on to the
    // second weekday, keeping both times and the zone. Monthly on the last day moves to the last
    // day of the next month, and COUNT=3 becomes COUNT=2. COUNT=1, or an UNTIL less than a week
    // away, leaves no later occurrence. An excluded next day is skipped for the day after. RDATE
    // without RRULE, or no rule at all, gives no move.
    const AdvanceCase cases[] = {
        {"Daily", "DTSTART;VALUE=DATE:20261214\r\nDUE;VALUE=DATE:20261214\r\nRRULE:FREQ=DAILY\r\n", QDate(2026, 12, 15),
         {"DTSTART;VALUE=DATE:20261215", "DUE;VALUE=DATE:20261215", "RRULE:FREQ=DAILY", "STATUS:NEEDS-ACTION"}},
        {"WeeklyOnTwoDaysWithAZonedTime",
         "DTSTART;TZID=Europe/Berlin:20261214T090000\r\nDUE;TZID=Europe/Berlin:20261214T100000\r\n"
         "RRULE:FREQ=WEEKLY;BYDAY=MO,TH\r\n",
         QDate(2026, 12, 17),
         {"DTSTART;TZID=Europe/Berlin:20261217T090000", "DUE;TZID=Europe/Berlin:20261217T100000"}},
        {"DueOnlyMonthly", "DUE;VALUE=DATE:20261231\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=-1\r\n", QDate(2027, 1, 31),
         {"DUE;VALUE=DATE:20270131"}},
        {"CountShrinks", "DTSTART;VALUE=DATE:20261214\r\nRRULE:FREQ=DAILY;COUNT=3\r\n", QDate(2026, 12, 15),
         {"RRULE:FREQ=DAILY;COUNT=2"}},
        {"LastOfACount", "DTSTART;VALUE=DATE:20261214\r\nRRULE:FREQ=DAILY;COUNT=1\r\n", QDate()},
        {"PastTheEnd", "DTSTART;VALUE=DATE:20261214\r\nRRULE:FREQ=WEEKLY;UNTIL=20261220\r\n", QDate()},
        {"ExcludedDaySkipped", "DTSTART;VALUE=DATE:20261214\r\nRRULE:FREQ=DAILY\r\nEXDATE;VALUE=DATE:20261215\r\n",
         QDate(2026, 12, 16)},
        {"DatesWithoutARule", "DTSTART;VALUE=DATE:20261214\r\nRDATE;VALUE=DATE:20261220\r\n", QDate()},
        {"NoRule", "DTSTART;VALUE=DATE:20261214\r\n", QDate()},
    };
    for (const AdvanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every item is marked done in three ways at once and carries an unknown property the move
        // must keep.
        const QByteArray ics = Calendar((QByteArray("BEGIN:VTODO\r\nUID:a\r\nSUMMARY:Water the plants\r\n") + c.todo
                                         + "STATUS:COMPLETED\r\nCOMPLETED:20261214T080000Z\r\nPERCENT-COMPLETE:100\r\n"
                                           "X-PHONE-COLOR:teal\r\nEND:VTODO\r\n")
                                            .constData());
        // An empty result means there is no later occurrence to move to; its presence must match
        // whether the case expects a day.
        const std::optional<NextOccurrence> next = AdvanceRepeatingItem(ics, Stamp);
        ASSERT_EQ(next.has_value(), c.next.isValid());
        if (!next)
            continue;
        EXPECT_EQ(next->day, c.next);
        const QStringList lines = Lines(next->ics);
        for (const QString& line : c.linesAfter)
            EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << next->ics.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("X-PHONE-COLOR:teal")));
        // Counting lines that start with COMPLETED leaves STATUS lines out, so this checks only
        // that the completion time was removed.
        EXPECT_EQ(CountStarting(next->ics, QStringLiteral("COMPLETED")), 0);
        EXPECT_EQ(CountStarting(next->ics, QStringLiteral("PERCENT-COMPLETE")), 0);
        const VTodoRead read = ReadVTodo(next->ics);
        ASSERT_EQ(read.kind, VTodoKind::Task);
        // Reading back shows the moved item as open, on the expected day.
        EXPECT_FALSE(read.task.done);
        EXPECT_EQ(read.task.day, c.next);
    }
}
