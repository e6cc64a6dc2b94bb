/*
 * Tests the iCalendar export: first its text helpers (escaping, line folding, priority mapping,
 * recurrence rules), then WriteICalendar on a fresh database filled through DayListOps. Each test
 * gets its own TempHome database, and SetUp must create it before add() is called. Every export
 * uses the March 2024 range and a fixed export time, so the same data must give the same bytes.
 * Output is checked by searching the raw bytes and, in one test, by an external python3 script.
 * That script returns ten fields per to-do, keyed by UID.
 */
#include "common/TempHome.h"
#include "export/ICalendar.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"
#include "store/TaskIdentity.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tivomar;

namespace {

// Makes gtest print QString values as readable text in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// The exported range is 1 to 31 March 2024, inclusive.
const QDate March(2024, 3, 1);
const QDate EndOfMarch(2024, 3, 31);

// The to-dos of calendar as the icalendar package reads them, by UID:
// SUMMARY, DUE, DTSTART, STATUS, COMPLETED, PRIORITY, CATEGORIES, RRULE,
// DESCRIPTION, alarm. Skips the test when the package is not installed.
QHash<QString, QStringList> ParsedByPython(const QByteArray& calendar, const QString& dir)
{
    QHash<QString, QStringList> todos;
    const QString path = dir + QStringLiteral("/export.ics");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(calendar);
    file.close();
    QProcess python;
    // The script's path comes from the build as ICS_DUMP_SCRIPT.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ICS_DUMP_SCRIPT), path});
    // On a timeout (30 seconds) or a crash, the test fails and gets an empty map, so the caller's
    // size check fails too.
    if (!python.waitForFinished(30000) || python.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "python3 did not run";
        return todos;
    }
    // Exit code 2 means the package is missing. The single "skip" key lets the caller skip instead
    // of failing.
    if (python.exitCode() == 2)
        return {{QStringLiteral("skip"), {}}};
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // SkipEmptyParts drops the empty piece after the final newline.
    for (const QString& line : QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        QStringList fields = line.split(u'\t');
        // takeFirst removes the UID, leaving the ten fields. A repeated UID overwrites the earlier
        // entry.
        todos.insert(fields.takeFirst(), fields);
    }
    return todos;
}

class ICalendarTest : public ::testing::Test {
protected:
    void SetUp() override { db.CreateTaskDatabase(); }

    // A non-empty reminder also sets the reminder flag. Returns the new task's key, relying on
    // DayTasks listing the task just added last for that day.
    qint64 add(const QDate& day, const QString& subject, int priority = 3, int category = 1, bool done = false,
               const QString& reminder = QString())
    {
        ops.AddTaskRecord(subject, day, priority, category, !reminder.isEmpty(), reminder, ops.NextOrderId(day),
                          done);
        return db.DayTasks(day).constLast().key;
    }

    // The export time is fixed at 2024-04-02 09:00 UTC, so repeated exports can be compared byte
    // for byte.
    QByteArray exportMarch(bool templates = true)
    {
        return WriteICalendar(db, ICalendarRange{March, EndOfMarch, templates},
                              QDateTime(QDate(2024, 4, 2), QTime(9, 0), QTimeZone::utc()));
    }

    // Members are built in this order: the home directory, then the database file inside it, then
    // the ops that use the database.
    TempHome home;
    TaskDatabase db{home.file(QLatin1String(TaskDatabase::FileName))};
    DayListOps ops{db};
};

}  // namespace

// Comma, semicolon and backslash each get a backslash. Every kind of line break becomes \n, a NUL
// is removed and a tab is kept.
TEST(ICalendarText, EscapesFoldsAndMapsValues)
{
    const struct {
        QString text;
        QString escaped;
    } texts[] = {
        {QStringLiteral("a,b;c\\d"), QStringLiteral("a\\,b\\;c\\\\d")},
        {QStringLiteral("one\r\ntwo\nthree\rfour"), QStringLiteral("one\\ntwo\\nthree\\nfour")},
        {QStringLiteral("tab\tkept, NUL") + QChar(0) + QStringLiteral("gone"),
         QStringLiteral("tab\tkept\\, NULgone")},
    };
    for (const auto& t : texts)
        EXPECT_EQ(ICalendarText(t.text), t.escaped);

    // Folding: at most 75 octets a line, never inside a character, and
    // unfolding (dropping CRLF + space) gives the line back.
    for (const QString& line : {QStringLiteral("SUMMARY:") + QString(200, u'x'),
                                QStringLiteral("SUMMARY:") + QString(100, QChar(0x3B1)),
                                QStringLiteral("SUMMARY:") + QString(60, QChar(0x6771)),
                                QStringLiteral("SUMMARY:x") + QString(40, QChar(0x3B1)),
                                QStringLiteral("SUMMARY:short")}) {
        // Long ASCII, two-byte and three-byte lines, plus one that puts a one-byte character
        // before the two-byte run to shift where a fold lands.
        const QByteArray folded = ICalendarLine(line);
        ASSERT_TRUE(folded.endsWith("\r\n"));
        // Split at LF, every part but the last still ends in CR, hence the 76 limit.
        for (const QByteArray& part : folded.chopped(2).split('\n')) {
            EXPECT_LE(part.size(), 76) << part.toStdString();  // with its CR
            // A fresh decoder for each part, so an error in one part cannot carry into the next.
            auto decoder = QStringDecoder(QStringDecoder::Utf8);
            (void)QString(decoder(part));
            EXPECT_FALSE(decoder.hasError()) << "a character split at a fold";
        }
        // Removing each CR LF plus its following space must restore the unfolded line exactly.
        EXPECT_EQ(QString::fromUtf8(folded.chopped(2).replace("\r\n ", "")), line);
    }

    // Priorities 1 to 5 map to 9, 7, 5, 3, 1; for example, 4 gives 3. Values outside 1 to 5 give
    // 0.
    const int priorities[][2] = {{1, 9}, {2, 7}, {3, 5}, {4, 3}, {5, 1}, {0, 0}, {6, 0}};
    for (const auto& p : priorities)
        EXPECT_EQ(ICalendarPriority(p[0]), p[1]) << p[0];

    // The code before ']' selects the rule, and text with no code is daily. The weekday digits run
    // Monday first, so 31010100 gives MO,WE,FR and all zeros give no rule. Monthly codes 400 to
    // 429 give days 1 to 30, except 428, which gives -1. A damaged code gives no rule.
    const char* const rules[][2] = {
        {"0]Daily", "FREQ=DAILY"},
        {"1]Workdays", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"},
        {"2]Weekend", "FREQ=WEEKLY;BYDAY=SA,SU"},
        {"31010100]Mon Wed Fri", "FREQ=WEEKLY;BYDAY=MO,WE,FR"},
        {"30000001]Sunday", "FREQ=WEEKLY;BYDAY=SU"},
        {"30000000]never", ""},
        {"400]first", "FREQ=MONTHLY;BYMONTHDAY=1"},
        {"427]28th", "FREQ=MONTHLY;BYMONTHDAY=28"},
        {"428]last", "FREQ=MONTHLY;BYMONTHDAY=-1"},
        {"429]30th", "FREQ=MONTHLY;BYMONTHDAY=30"},
        {"44x]damaged", ""},
        {"no code", "FREQ=DAILY"},
    };
    for (const auto& r : rules)
        EXPECT_EQ(ICalendarRecurrence(QString::fromUtf8(r[0])), QString::fromUtf8(r[1])) << r[0];
}

// Tasks on 29 February and 1 April fall outside the range. The template with no weekdays gives no
// to-do, so eight are expected: three tasks and five templates.
TEST_F(ICalendarTest, AMonthAndTheTemplatesReadByAnIndependentParser)
{
    add(March.addDays(-1), QStringLiteral("the day before"));
    // A done task with priority 5, so the export shows PRIORITY 1 and status COMPLETED.
    const qint64 rent = add(March, QStringLiteral("Pay rent; call O'Brien, then \\ relax"), 5, 1, true);
    // The reminder "143000" appears as a display alarm at 14:30:00, relative to the end.
    const qint64 dentist = add(QDate(2024, 3, 15), QStringLiteral("Zahnarzt – Ärger"), 1, 2, false,
                               QStringLiteral("143000"));
    db.SetNotesByKey(dentist, QStringLiteral("{\\rtf1\\ansi line one\\par line two, with comma\\par}"));
    // 150 two-byte characters, so the SUMMARY line has to fold.
    const QString longSubject = QString(150, QChar(0x3B1)) + QStringLiteral(" end");
    // Priority 0 and category 0 give PRIORITY 0 and no categories.
    const qint64 greek = add(EndOfMarch, longSubject, 0, 0);
    add(EndOfMarch.addDays(1), QStringLiteral("the day after"));
    // Each template starts on its first day in March. 1 March 2024 is a Friday, so Daily and Mon
    // Wed Fri start on 3/1 and Weekend on 3/2. 415 starts on the 16th and 428 on the 31st.
    const qint64 daily = add(RecurrentTemplateDate(), QStringLiteral("0]Stand-up"), 3, 3, false,
                             QStringLiteral("091500"));
    const qint64 weekend = add(RecurrentTemplateDate(), QStringLiteral("2]Long walk"), 2, 0);
    const qint64 mwf = add(RecurrentTemplateDate(), QStringLiteral("31010100]Gym"), 4, 2);
    const qint64 sixteenth = add(RecurrentTemplateDate(), QStringLiteral("415]Invoice"));
    const qint64 last = add(RecurrentTemplateDate(), QStringLiteral("428]Month end"), 5, 1);
    add(RecurrentTemplateDate(), QStringLiteral("30000000]Never"));

    const QByteArray calendar = exportMarch();
    // Every line ends in CRLF and no line is longer than 75 octets.
    ASSERT_TRUE(calendar.endsWith("END:VCALENDAR\r\n"));
    // Every line must end in CR LF and hold at most 75 octets, not counting the CR.
    for (const QByteArray& line : calendar.split('\n')) {
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(line.endsWith('\r')) << line.toStdString();
        EXPECT_LE(line.size() - 1, 75) << line.toStdString();
    }

    QTemporaryDir dir;
    const QHash<QString, QStringList> todos = ParsedByPython(calendar, dir.path());
    if (todos.contains(QStringLiteral("skip")))
        GTEST_SKIP() << "python3-icalendar is not installed (scripts/setup installs it)";
    // The label argument is ignored; it only makes the table below easier to read.
    auto uid = [this](const char*, qint64 key) { return IdentityOf(db, key)->uuid; };
    const QString noAlarm;
    // Fields in order: summary, due, start, status, completed, priority, categories, rule,
    // description, alarm. Templates have no due date.
    const QHash<QString, QStringList> expected = {
        {uid("task", rent),
         {"Pay rent; call O'Brien, then \\ relax", "2024-03-01", "2024-03-01", "COMPLETED", "*", "1", "Work", "", "", noAlarm}},
        {uid("task", dentist),
         {"Zahnarzt – Ärger", "2024-03-15", "2024-03-15", "NEEDS-ACTION", "", "9", "Personal", "",
          "line one\\nline two, with comma", "DISPLAY END 14:30:00"}},
        {uid("task", greek), {longSubject, "2024-03-31", "2024-03-31", "NEEDS-ACTION", "", "0", "", "", "", noAlarm}},
        {uid("template", daily),
         {"Stand-up", "", "2024-03-01", "NEEDS-ACTION", "", "5", "Other", "FREQ=DAILY", "", "DISPLAY START 9:15:00"}},
        {uid("template", weekend),
         {"Long walk", "", "2024-03-02", "NEEDS-ACTION", "", "7", "", "FREQ=WEEKLY;BYDAY=SA,SU", "", noAlarm}},
        {uid("template", mwf),
         {"Gym", "", "2024-03-01", "NEEDS-ACTION", "", "3", "Personal", "FREQ=WEEKLY;BYDAY=MO,WE,FR", "", noAlarm}},
        {uid("template", sixteenth),
         {"Invoice", "", "2024-03-16", "NEEDS-ACTION", "", "5", "Work", "FREQ=MONTHLY;BYMONTHDAY=16", "", noAlarm}},
        {uid("template", last),
         {"Month end", "", "2024-03-31", "NEEDS-ACTION", "", "1", "Work", "FREQ=MONTHLY;BYMONTHDAY=-1", "", noAlarm}},
    };
    EXPECT_EQ(todos.size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        ASSERT_TRUE(todos.contains(it.key())) << it.key().toStdString();
        QStringList got = todos.value(it.key());
        ASSERT_EQ(got.size(), 10) << it.key().toStdString();
        // When a task was done is not kept: only that it has a time.
        if (it.value()[4] == QLatin1String("*"))
            got[4] = got[4].isEmpty() ? QString() : QStringLiteral("*");
        EXPECT_EQ(got, it.value()) << it.key().toStdString();
    }
}

TEST_F(ICalendarTest, UidsFollowTheTaskNotItsPosition)
{
    const qint64 first = add(QDate(2024, 3, 5), QStringLiteral("first"));
    const qint64 second = add(QDate(2024, 3, 5), QStringLiteral("second"));
    const QByteArray before = exportMarch(false);
    // The list changes: a task comes in at the top and the first one moves
    // to another day.
    ops.InsertTaskAtTop(QStringLiteral("new on top"), QDate(2024, 3, 5), 3, 1, false, QString(), false);
    // After the insert, "first" is at position 2. This moves it to 3/9, which is still inside
    // March.
    ops.MoveTasksToDate(QDate(2024, 3, 5), QDate(2024, 3, 9), {2});
    const QByteArray after = exportMarch(false);
    for (const qint64 key : {first, second}) {
        // The whole UID line, CR LF included, must appear unfolded in both exports.
        const QByteArray line = "UID:" + IdentityOf(db, key)->uuid.toLatin1() + "\r\n";
        EXPECT_TRUE(before.contains(line));
        EXPECT_TRUE(after.contains(line));
    }
    // The new task, the moved "first" and "second"; templates are left out of this export.
    EXPECT_EQ(after.count("BEGIN:VTODO"), 3);
    EXPECT_EQ(exportMarch(false), after) << "the same data exports the same way";
}

// The stored change and tick times, not the time of the export; a day that
// already holds a template's copy is not in the template's series as well.
TEST_F(ICalendarTest, ChangeTimesAndTemplateCopiesAreExportedOnce)
{
    // Added before the update below, while it is the only task.
    const qint64 ticked = add(QDate(2024, 3, 5), QStringLiteral("ticked"), 3, 0, true);
    QSqlQuery q(db.connection());
    // The update has no WHERE clause, so it sets the times on every identity row that exists at
    // this point. Only "ticked" exists yet.
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE TivomarsIdentity SET Modified = '2024-03-05T08:00:00.000Z', "
                                      "Completed = '2024-03-05T07:30:00.000Z'")));
    add(RecurrentTemplateDate(), QStringLiteral("0]Stand-up"));
    // Copies of the template on 3/4 and 3/6 differ only in case, and both are expected in EXDATE.
    add(QDate(2024, 3, 4), QStringLiteral("Stand-up"));
    add(QDate(2024, 3, 6), QStringLiteral("stand-up"));
    const QByteArray calendar = exportMarch();
    const QByteArray uid = IdentityOf(db, ticked)->uuid.toLatin1();
    // Cuts out this one to-do, from its UID line up to its END:VTODO.
    const qsizetype at = calendar.indexOf("UID:" + uid);
    ASSERT_GE(at, 0);
    const QByteArray todo = calendar.mid(at, calendar.indexOf("END:VTODO", at) - at);
    // DTSTAMP is the stored change time, not the export time of 2 April.
    EXPECT_TRUE(todo.contains("DTSTAMP:20240305T080000Z\r\n")) << todo.toStdString();
    EXPECT_TRUE(todo.contains("LAST-MODIFIED:20240305T080000Z\r\n"));
    EXPECT_TRUE(todo.contains("COMPLETED:20240305T073000Z\r\n"));
    EXPECT_TRUE(todo.contains("DTSTART;VALUE=DATE:20240305\r\n"));
    EXPECT_TRUE(calendar.contains("RRULE:FREQ=DAILY\r\nEXDATE;VALUE=DATE:20240304,20240306\r\n"))
        << calendar.toStdString();
    // A second export of the unchanged data must be identical.
    EXPECT_EQ(exportMarch(), calendar);
}
