/*
 * Tests the recurrence codes and the daily injection of recurring tasks. RecurrenceFallsOn and
 * RecurrenceRule are checked against tables of codes and dates, including damaged codes and how
 * RecurrenceRule::Parse and Code write them back. The Injection fixture gives each test an empty
 * task database and settings file in a temporary home. Its helpers add templates under
 * RecurrentTemplateDate, run InjectRecurrentTasks with InsertRecurrentInstances, and read back a
 * day's subjects and the last injected day stored in the settings.
 */
#include "base/SettingsFile.h"
#include "common/TempHome.h"
#include "recurrence/Recurrence.h"
#include "recurrence/RecurrenceCode.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"
#include "store/TaskRecord.h"

#include <gtest/gtest.h>

using namespace tivomar;

// Readable dates in failure messages; found by lookup in QDate's namespace.
static void PrintTo(const QDate& d, std::ostream* os) { *os << d.toString(Qt::ISODate).toStdString(); }

namespace {

// gtest prints std::string readably but not QString, so messages convert through this.
std::string str(const QString& s) { return s.toStdString(); }

// --- the day test ---

TEST(RecurrenceFallsOn, EachKindOnEachWeekday)
{
    // 2023-01-02 is a Monday, so addDays(d) for d from 0 to 6 matches the character at index d of
    // monToSun.
    const QDate monday(2023, 1, 2);
    struct Case {
        const char* code;
        const char* monToSun;  // '1' where the code falls on that weekday
    };
    // Kind 0, an empty code, no code and an unknown digit all fall every day. 1 means Monday to
    // Friday and 2 means Saturday and Sunday. 3 is followed by seven flags starting with Monday.
    const Case cases[] = {
        {"0]", "1111111"},
        {"No code at all", "1111111"},
        {"", "1111111"},
        {"9]", "1111111"},
        {"1]", "1111100"},
        {"2]", "0000011"},
        {"31010100]", "1010100"},
        {"30000001]", "0000001"},
        {"30110000]Gym", "0110000"},
        {"3101]", "1010000"},  // flags missing from a short code are off
        {"1]Subject 2] with a bracket", "1111100"},  // only the first "]" ends the code
    };
    for (const Case& c : cases) {
        for (int d = 0; d < 7; ++d) {
            EXPECT_EQ(RecurrenceFallsOn(QString::fromUtf8(c.code), monday.addDays(d)),
                      c.monToSun[d] == '1')
                << '"' << c.code << "\" on weekday " << d + 1;
        }
    }
}

TEST(RecurrenceFallsOn, DayOfMonthAndLastDay)
{
    struct Case {
        const char* code;
        QDate day;
        bool falls;
    };
    // Kind 4 takes two digits holding the day of month minus one, so 00 is the 1st and 14 is the
    // 15th. 28 means the month's last day, so 428 falls on 29 February 2024 but not on the 28th,
    // while 427 falls on the 28th.
    const Case cases[] = {
        {"428]", QDate(2023, 1, 31), true},
        {"428]", QDate(2023, 1, 30), false},
        {"428]", QDate(2023, 2, 28), true},
        {"428]", QDate(2024, 2, 29), true},
        {"428]", QDate(2024, 2, 28), false},
        {"428]", QDate(2023, 4, 30), true},
        {"428]", QDate(2023, 12, 31), true},
        {"428]", QDate(2024, 1, 1), false},
        {"400]", QDate(2023, 3, 1), true},
        {"414]", QDate(2023, 3, 15), true},
        {"414]", QDate(2023, 3, 14), false},
        {"427]", QDate(2024, 2, 28), true},
        {"427]", QDate(2024, 2, 29), false},
        // Values the dialog never writes: the day value + 1, as computed.
        {"429]", QDate(2023, 3, 30), true},
        {"429]", QDate(2023, 2, 28), false},
        // Not two digits: no day at all.
        {"4a0]", QDate(2023, 3, 1), false},
        {"41]", QDate(2023, 3, 2), false},
        {"4]", QDate(2023, 3, 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecurrenceFallsOn(QString::fromUtf8(c.code), c.day), c.falls)
            << c.code << " on " << str(c.day.toString(Qt::ISODate));
}

// Every code the template dialog writes reads back to itself; damaged
// codes read as what they mean and are written in the dialog's form.
TEST(RecurrenceRule, CodesReadAndWrittenBack)
{
    using Kind = RecurrenceRule::Kind;
    struct Case {
        const char* code;
        Kind kind;
        const char* written;
    };
    // Parse normalises what it reads: empty and unknown kinds become 0], and short flag lists are
    // padded with 0. Any flag other than 0 becomes 1, and a month day that is not two digits
    // becomes 00. Code() drops the subject after the bracket.
    const Case cases[] = {
        {"0]", Kind::EveryDay, "0]"},
        {"1]", Kind::Workdays, "1]"},
        {"2]", Kind::Weekends, "2]"},
        {"30000000]", Kind::Weekdays, "30000000]"},
        {"31000001]", Kind::Weekdays, "31000001]"},
        {"31111111]Gym", Kind::Weekdays, "31111111]"},
        {"400]", Kind::MonthDay, "400]"},
        {"415]", Kind::MonthDay, "415]"},
        {"428]", Kind::MonthDay, "428]"},
        {"", Kind::EveryDay, "0]"},
        {"9]", Kind::EveryDay, "0]"},
        {"3101]", Kind::Weekdays, "31010000]"},
        {"32000000]", Kind::Weekdays, "31000000]"},  // only "0" is off
        {"4a0]", Kind::MonthDay, "400]"},
    };
    for (const Case& c : cases) {
        const RecurrenceRule rule = RecurrenceRule::Parse(QString::fromUtf8(c.code));
        EXPECT_EQ(rule.kind, c.kind) << c.code;
        EXPECT_EQ(str(rule.Code()), c.written) << c.code;
        const RecurrenceRule again = RecurrenceRule::Parse(rule.Code());
        EXPECT_EQ(str(again.Code()), c.written) << c.code;
        // 62 days from 1 January 2024 cover two whole months, including the leap day. The
        // comparison runs only for rules with a non-negative monthDay.
        for (int d = 0; d < 62; ++d) {
            const QDate day = QDate(2024, 1, 1).addDays(d);
            if (rule.monthDay >= 0) {
                EXPECT_EQ(again.FallsOn(day), rule.FallsOn(day)) << c.code << " on " << str(day.toString(Qt::ISODate));
            }
        }
    }
}

// --- the injection ---

class Injection : public ::testing::Test {
protected:
    // Each test starts from a freshly created schema in its own temporary home.
    void SetUp() override { db.CreateTaskDatabase(); }

    // orderId 0 means take the next free order id for the template date.
    void addTemplate(const QString& text, int priority = 3, int category = 1,
                     bool reminderUsed = false, const QString& time = QString(), int orderId = 0)
    {
        const QDate t = RecurrentTemplateDate();
        ops.AddTaskRecord(text, t, priority, category, reminderUsed, time,
                          orderId ? orderId : ops.NextOrderId(t), false);
    }
    void addTask(const QDate& day, const QString& subject)
    {
        ops.AddTaskRecord(subject, day, 3, 1, false, QString(), ops.NextOrderId(day), false);
    }
    // The callback does the insertion for the given day. In these tests the result is true only
    // when at least one instance was inserted.
    bool inject(const QDate& day, const QDate& today)
    {
        return InjectRecurrentTasks(settings, day, today,
                                    [&](const QDate& d) { return InsertRecurrentInstances(db, ops, d); });
    }
    bool inject(const QDate& day) { return inject(day, day); }

    QStringList subjects(const QDate& day)
    {
        QStringList out;
        for (const TaskRecord& t : db.DayTasks(day))
            out << t.task;
        return out;
    }
    // The last injected day is stored as three separate numbers under General.
    QDate keys()
    {
        const QString g = QStringLiteral("General");
        return QDate(int(settings.ReadNumber(g, QStringLiteral("LastRecurrentInjectYear"))),
                     int(settings.ReadNumber(g, QStringLiteral("LastRecurrentInjectMonth"))),
                     int(settings.ReadNumber(g, QStringLiteral("LastRecurrentInjectDay"))));
    }

    TempHome home;
    TaskDatabase db{home.file(QStringLiteral("VaVeVivuvado.mdb"))};
    DayListOps ops{db};
    SettingsFile settings{home.file(QStringLiteral("settings.ini"))};
    // 2023-03-15 is both a Wednesday and the 15th, so the 414 template falls on it too.
    const QDate wednesday{2023, 3, 15};
};

TEST_F(Injection, AppendsFallingTemplatesInOrderWithTheirValuesOncePerDay)
{
    addTask(wednesday, QStringLiteral("Already there"));
    addTemplate(QStringLiteral("0]Water plants"), 5, 2, true, QStringLiteral("083000"));
    addTemplate(QStringLiteral("2]Weekend walk"));
    addTemplate(QStringLiteral("1]Stand-up"), 1, 3);
    addTemplate(QStringLiteral("414]Pay rent"));
    // The subject check also sees the Stand-up instance inserted a moment earlier in the same
    // pass, so this template adds nothing.
    addTemplate(QStringLiteral("0]stand-UP"));  // the instance inserted just before counts

    ASSERT_TRUE(inject(wednesday));
    EXPECT_EQ(subjects(wednesday), (QStringList{"Already there", "Water plants", "Stand-up",
                                                "Pay rent"}));
    // Already there holds order id 1, and instances are appended in template order. Water plants
    // therefore gets 2 and Stand-up gets 3.
    const auto water = db.FindTask(wednesday, 2);
    ASSERT_TRUE(water);
    EXPECT_EQ(water->priority, 5);
    EXPECT_EQ(water->category, 2);
    EXPECT_TRUE(water->reminderUsed);
    EXPECT_EQ(water->reminderTime, QStringLiteral("083000"));
    EXPECT_FALSE(water->done);
    // The instance copies priority, category and reminder from the template but gets no notes.
    EXPECT_FALSE(db.TaskNotes(wednesday, 2).has_value());
    const auto standUp = db.FindTask(wednesday, 3);
    ASSERT_TRUE(standUp);
    EXPECT_EQ(standUp->priority, 1);
    EXPECT_EQ(standUp->category, 3);
    EXPECT_FALSE(standUp->reminderUsed);
    // The keys record the injected day.
    EXPECT_EQ(keys(), wednesday);

    // The same system date again: nothing, even after the list was emptied.
    ops.RemoveTasks(wednesday, {2, 3, 4});
    // The keys already name this day, so it is refused even though its instances were removed. The
    // following day is refused as well while the system date is still Wednesday.
    EXPECT_FALSE(inject(wednesday));
    EXPECT_FALSE(inject(wednesday.addDays(1), wednesday));
    EXPECT_EQ(subjects(wednesday), QStringList{"Already there"});
    EXPECT_TRUE(subjects(wednesday.addDays(1)).isEmpty());
}

// Each day up to the system date can be injected once. Only a second attempt on the same day is
// refused.
TEST_F(Injection, KeysTakeTheInjectedDayNotTheSystemDate)
{
    // A rollover injects into a passed day while the system date is later.
    const QDate today = wednesday.addDays(2);
    addTemplate(QStringLiteral("0]Daily"));
    EXPECT_TRUE(inject(wednesday, today));
    EXPECT_EQ(keys(), wednesday);
    EXPECT_TRUE(inject(wednesday.addDays(1), today));
    EXPECT_TRUE(inject(today, today));
    EXPECT_EQ(keys(), today);
    EXPECT_FALSE(inject(today, today));
}

TEST_F(Injection, KeysAreWrittenEvenWhenNothingFalls)
{
    addTemplate(QStringLiteral("2]Weekend walk"));
    // Nothing falls on a Wednesday for a weekend code, so the call reports false. The day is still
    // recorded, so it is not tried again.
    EXPECT_FALSE(inject(wednesday));
    EXPECT_TRUE(subjects(wednesday).isEmpty());
    EXPECT_EQ(keys(), wednesday);
}

TEST_F(Injection, SubjectAlreadyOnTheDayInAnyCaseIsNotRepeated)
{
    struct Case {
        const char* existing;
        const char* templateSubject;
        bool inserted;
    };
    // Matching ignores case, also for accented Latin, Greek and Cyrillic letters. It does not drop
    // accents or apostrophes, so Arger and Bobs call count as new subjects. Quotes inside a
    // subject do not break the comparison.
    const Case cases[] = {
        {"STAND-UP", "stand-up", false},
        {"ärger", "Ärger", false},
        {"ωμέγα", "ΩΜΈΓΑ", false},
        {"ΟΔΟΣ", "οδος", false},
        {"привет", "ПРИВЕТ", false},
        {"Bob's call", "BOB'S CALL", false},
        {"Arger", "Ärger", true},
        {"Bob's call", "Bobs call", true},
        {"O'Brien", "O'Brien's 'quoted' task", true},
    };
    QDate day = wednesday;
    for (const Case& c : cases) {
        day = day.addDays(1);
        const QString existing = QString::fromUtf8(c.existing);
        const QString subject = QString::fromUtf8(c.templateSubject);
        addTask(day, existing);
        addTemplate(QStringLiteral("0]") + subject, 3, 1, false, QString(), 1);
        EXPECT_EQ(inject(day), c.inserted) << c.existing << " / " << c.templateSubject;
        const QStringList expected =
            c.inserted ? QStringList{existing, subject} : QStringList{existing};
        EXPECT_EQ(subjects(day), expected) << c.existing << " / " << c.templateSubject;
        ops.RemoveTask(RecurrentTemplateDate(), 1);
    }
}

TEST_F(Injection, TemplatesBehindAGapAreNotInjected)
{
    // Order ids 1, 2 and 4 leave a gap at 3. The test expects the template after the gap to be
    // skipped.
    addTemplate(QStringLiteral("0]First"), 3, 1, false, QString(), 1);
    addTemplate(QStringLiteral("0]Second"), 3, 1, false, QString(), 2);
    addTemplate(QStringLiteral("0]Behind the gap"), 3, 1, false, QString(), 4);
    EXPECT_TRUE(inject(wednesday));
    EXPECT_EQ(subjects(wednesday), (QStringList{"First", "Second"}));
}

}  // namespace
