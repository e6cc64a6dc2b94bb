/*
 * Checks ParseQuickAdd, which turns one line of quick-add text into a subject, a day, an optional
 * reminder time, a priority and a category, measured against a fixed now and read in a given
 * locale. Each phrase in the table is parsed with the same four-entry category list and compared
 * field by field. Words the parser reads are taken out of the subject, and words it can't read
 * stay in it. Further tests cover cutting the subject to MaxTaskLength, the reminder text and
 * default priority an entry stores, and the one-line preview that QuickAddPreview builds from an
 * entry for a locale.
 */
#include <QLocale>

#include <gtest/gtest.h>

#include "desktop/QuickAddParser.h"

using namespace tivomar;

namespace {

// A Wednesday morning.
const QDateTime kNow(QDate(2026, 3, 11), QTime(10, 0));

// The categories every phrase may name. "Home" and "Home Office" share a first word, so "#home
// office" must pick id 4 and "#home" id 3. "#work" matching "Work" shows that names compare
// without regard to case.
QList<CategoryRecord> categories()
{
    return {{1, QStringLiteral("Work"), 255},
            {2, QStringLiteral("Personal"), 32768},
            {3, QStringLiteral("Home"), 0},
            {4, QStringLiteral("Home Office"), 0}};
}

// One row of the table: the text, the locale it is read in, and each field expected back.
struct Phrase {
    const char* locale;
    const char* text;
    const char* subject;
    QDate day;
    QTime reminder;     // invalid: none
    int priority = 0;   // 0: none named
    int category = 0;   // 0: none named
};

}  // namespace

TEST(QuickAddParser, ReadsEachPhrasing)
{
    // Worked dates from kNow, Wednesday 2026-03-11: "in 3 days" is the 14th, and "next week" and
    // "wednesday" are both the 18th. "1 March" has already passed, so it becomes 2027-03-01, while
    // "11 mar" is today and stays in 2026.
    const QDate today = kNow.date();
    const QTime none;
    // Text that is not read stays whole in the subject: an impossible date (31 February), a slash
    // date under de_DE, a dotted date under en_US, 25:00 and 13pm, an unknown !urgent or
    // #Shopping, and a second priority, category or day word.
    const Phrase phrases[] = {
        // The fields together, in any order.
        {"en_US", "call Bob tomorrow 9:00 !high #Work", "call Bob", today.addDays(1), QTime(9, 0), 4, 1},
        {"en_US", "#work !low tomorrow at 14:00 Work on slides", "Work on slides", today.addDays(1), QTime(14, 0), 2, 1},
        {"en_US", "water plants", "water plants", today, none},
        // Relative days.
        {"en_US", "gym today 18:00 !lowest", "gym", today, QTime(18, 0), 1},
        {"en_US", "trip day after tomorrow", "trip", QDate(2026, 3, 13), none},
        {"en_US", "in 3 days", "", QDate(2026, 3, 14), none},
        {"en_US", "book flight in 2 weeks", "book flight", QDate(2026, 3, 25), none},
        {"en_US", "renew passport in 1 month", "renew passport", QDate(2026, 4, 11), none},
        {"en_US", "clean up in a week", "clean up", QDate(2026, 3, 18), none},
        {"en_US", "plan next week", "plan", QDate(2026, 3, 18), none},
        {"en_US", "invoice next month", "invoice", QDate(2026, 4, 11), none},
        // Weekdays: always ahead, so today's name means next week.
        {"en_US", "next friday", "", QDate(2026, 3, 13), none},
        {"en_US", "standup next monday 9:30", "standup", QDate(2026, 3, 16), QTime(9, 30)},
        {"en_US", "call Bob Friday", "call Bob", QDate(2026, 3, 13), none},
        {"en_US", "on Sunday bake a cake", "bake a cake", QDate(2026, 3, 15), none},
        {"en_US", "wednesday review", "review", QDate(2026, 3, 18), none},
        // Day and month names; a day gone by this year is next year's.
        {"en_US", "pay rent on 1 March", "pay rent", QDate(2027, 3, 1), none},
        {"en_US", "taxes April 15", "taxes", QDate(2026, 4, 15), none},
        {"en_US", "taxes April 15th, 2027", "taxes", QDate(2027, 4, 15), none},
        {"en_US", "party 1st of May", "party", QDate(2026, 5, 1), none},
        {"en_US", "visit 11 mar", "visit", today, none},
        {"en_US", "send 31 February", "send 31 February", today, none},
        // Numbers in the locale's order, and ISO everywhere.
        {"en_US", "dentist 3/20", "dentist", QDate(2026, 3, 20), none},
        {"en_US", "dentist 3/20/2027", "dentist", QDate(2027, 3, 20), none},
        {"en_US", "dentist 3/20/27 8:15am", "dentist", QDate(2027, 3, 20), QTime(8, 15)},
        {"en_US", "report 2026-04-02", "report", QDate(2026, 4, 2), none},
        {"en_US", "Zahnarzt 20.3.", "Zahnarzt 20.3.", today, none},
        // Times.
        {"en_US", "lunch at noon", "lunch", today, QTime(12, 0)},
        {"en_US", "call mom 6pm", "call mom", today, QTime(18, 0)},
        {"en_US", "call mom at 6 pm", "call mom", today, QTime(18, 0)},
        {"en_US", "dinner 7:30 p.m. Saturday", "dinner", QDate(2026, 3, 14), QTime(19, 30)},
        {"en_US", "meeting 9:30am friday", "meeting", QDate(2026, 3, 13), QTime(9, 30)},
        {"en_US", "feed cat 12am", "feed cat", today, QTime(0, 0)},
        {"en_US", "at 9 call Bob", "call Bob", today, QTime(9, 0)},
        {"en_US", "read 5 pages", "read 5 pages", today, none},
        {"en_US", "check at 25:00", "check at 25:00", today, none},
        {"en_US", "report 13pm", "report 13pm", today, none},
        // Priorities and categories; what is unknown or said twice stays.
        {"en_US", "gym !highest", "gym", today, none, 5},
        {"en_US", "gym !medium", "gym", today, none, 3},
        {"en_US", "fix bug !urgent", "fix bug !urgent", today, none},
        {"en_US", "!high !low task", "!low task", today, none, 4},
        {"en_US", "buy milk #personal", "buy milk", today, none, 0, 2},
        {"en_US", "buy milk #Shopping", "buy milk #Shopping", today, none},
        {"en_US", "#Work #Personal", "#Personal", today, none, 0, 1},
        {"en_US", "#home office tidy desk", "tidy desk", today, none, 0, 4},
        {"en_US", "#home tidy desk", "tidy desk", today, none, 0, 3},
        {"en_US", "tomorrow tomorrow", "tomorrow", today.addDays(1), none},
        {"en_US", "pay rent, tomorrow", "pay rent", today.addDays(1), none},
        // German: the locale's names and numbers, English words as well.
        {"de_DE", "Miete zahlen am 1. März", "Miete zahlen", QDate(2027, 3, 1), none},
        {"de_DE", "Zahnarzt 20.3.", "Zahnarzt", QDate(2026, 3, 20), none},
        {"de_DE", "Zahnarzt 20.03.2027 14:30", "Zahnarzt", QDate(2027, 3, 20), QTime(14, 30)},
        {"de_DE", "Treffen Freitag 9:30", "Treffen", QDate(2026, 3, 13), QTime(9, 30)},
        {"de_DE", "Sport Montag um 18 Uhr !high #Work", "Sport", QDate(2026, 3, 16), QTime(18, 0), 4, 1},
        {"de_DE", "Bericht 3. April", "Bericht", QDate(2026, 4, 3), none},
        {"de_DE", "Urlaub 1. Mai 2027", "Urlaub", QDate(2027, 5, 1), none},
        {"de_DE", "Steuer tomorrow", "Steuer", today.addDays(1), none},
        {"de_DE", "Anruf next Sonntag", "Anruf", QDate(2026, 3, 15), none},
        {"de_DE", "Anruf 3/20", "Anruf 3/20", today, none},
    };
    for (const Phrase& p : phrases) {
        // SCOPED_TRACE tags each failure with its locale and text, since one test runs every
        // phrase.
        SCOPED_TRACE(std::string(p.locale) + ": " + p.text);
        // The locale chooses the weekday and month names and the order of numeric dates, while
        // English words are read under de_DE as well.
        const QuickAddEntry e = ParseQuickAdd(QString::fromUtf8(p.text), kNow, QLocale(QLatin1String(p.locale)), categories());
        EXPECT_EQ(e.subject, QString::fromUtf8(p.subject));
        EXPECT_EQ(e.day, p.day);
        // Missing optionals are compared as an invalid QTime and 0, which is how the Phrase
        // defaults spell "none".
        EXPECT_EQ(e.reminder.value_or(QTime()), p.reminder);
        EXPECT_EQ(e.priority.value_or(0), p.priority);
        // A matched category is checked by its id only.
        EXPECT_EQ(e.category ? e.category->id : 0, p.category);
    }
}

TEST(QuickAddParser, SubjectIsCutToTheFieldLength)
{
    // 250 characters of subject come before a date word, and the day is still read. So the words
    // are taken out before the subject is cut, and the size check holds only while MaxTaskLength
    // is below 250.
    const QString longText = QString(250, u'x') + QStringLiteral(" tomorrow");
    // An empty category list is accepted.
    const QuickAddEntry e = ParseQuickAdd(longText, kNow, QLocale(QStringLiteral("en_US")), {});
    EXPECT_EQ(e.subject.size(), MaxTaskLength);
    EXPECT_EQ(e.day, kNow.date().addDays(1));
}

TEST(QuickAddParser, StoredReminderAndDefaults)
{
    const QuickAddEntry with = ParseQuickAdd(QStringLiteral("a 9:05"), kNow, QLocale(QStringLiteral("en_US")), {});
    // The stored reminder is six digits for hours, minutes and seconds, so 9:05 gives 090500.
    EXPECT_EQ(with.reminderText(), QStringLiteral("090500"));
    const QuickAddEntry without = ParseQuickAdd(QStringLiteral("a"), kNow, QLocale(QStringLiteral("en_US")), {});
    // With no time and no priority named, the entry stores the empty field text and priority 3.
    EXPECT_EQ(without.reminderText(), EmptyFieldText());
    EXPECT_EQ(without.priorityOrDefault(), 3);
}

TEST(QuickAddParser, PreviewNamesEveryField)
{
    const QLocale us(QStringLiteral("en_US"));
    const QLocale de(QStringLiteral("de_DE"));
    const auto preview = [&](const char* text, const QLocale& locale) {
        return QuickAddPreview(ParseQuickAdd(QString::fromUtf8(text), kNow, locale, categories()), locale).toStdString();
    };
    // en_US: curly quotes round the subject, middle dots between the parts, a long weekday with a
    // numeric date, and a 12-hour time.
    EXPECT_EQ(preview("call Bob tomorrow 9:00 !high #Work", us),
              "\u201Ccall Bob\u201D \u00B7 Thursday, 3/12/2026 \u00B7 reminder at 9:00 AM \u00B7 priority High "
              "\u00B7 category Work");
    // de_DE with no subject: the placeholder, the German weekday, a two-digit 24-hour time, the
    // default priority 3 named Medium, and "no category".
    EXPECT_EQ(preview("next friday 7:30", de),
              "No subject yet \u00B7 Freitag, 13.03.2026 \u00B7 reminder at 07:30 \u00B7 priority Medium "
              "\u00B7 no category");
}
