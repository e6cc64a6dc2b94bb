#pragma once

#include <QDate>
#include <QString>

#include <array>

namespace tivomar {

// A template's Task text is its recurrence code (up to and including the
// first "]") followed by the subject.
QString RecurrenceCode(const QString& task);
QString RecurrentSubject(const QString& task);

// The label of the template list's "Recurrence" column, by the first
// character of the code read as a number.
QString RecurrenceLabel(const QString& text);

// A recurrence code as a value: "0]" every day, "1]" workdays, "2]" weekends,
// "3" + seven 0/1 flags (Monday first) + "]", "4" + two digits + "]" for a day
// of the month ("00".."27" the days 1..28, "28" the last day).
struct RecurrenceRule {
    enum class Kind { EveryDay = 0, Workdays = 1, Weekends = 2, Weekdays = 3, MonthDay = 4 };

    Kind kind = Kind::EveryDay;
    std::array<bool, 7> weekdays{};  // Weekdays: Monday first
    // MonthDay: the two digits as written; -1 when they are not two digits,
    // which names no day (a damaged code never adds days it did not name).
    int monthDay = 0;

    // Reads a template's Task text or just its code (only the part up to the
    // first "]" counts). An empty or unknown code is every day, and a flag
    // missing from a short weekday code is off; only "0" switches a day off.
    static RecurrenceRule Parse(const QString& code);
    // The code as the template dialog writes it.
    QString Code() const;
    bool FallsOn(const QDate& day) const;
};

}  // namespace tivomar
