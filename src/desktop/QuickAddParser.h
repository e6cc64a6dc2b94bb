#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTime>

#include <optional>

#include "store/TaskRecord.h"

namespace tivomar {

// What one line of quick add asks for. Fields the line did not name stay
// empty: the task then goes to today, without a reminder, with the middle
// priority and no category.
struct QuickAddEntry {
    QString subject;  // the line without the words read as fields, at most MaxTaskLength
    QDate day;
    std::optional<QTime> reminder;
    std::optional<int> priority;  // 1 Lowest .. 5 Highest
    std::optional<CategoryRecord> category;

    int priorityOrDefault() const { return priority.value_or(3); }
    // The stored HHMMSS text, or the empty field text.
    QString reminderText() const;
};

// Reads a subject with an optional date, time, priority and category out of
// one line such as "call Bob tomorrow 9:00 !high #Work". Dates: today,
// tomorrow, day after tomorrow, a weekday (the next one after today, also
// after "next"), next week / next month, "in N days|weeks|months", a day
// and a month name with an optional year, ISO dates and the locale's short
// numeric format. Times: 9:30, 9:30pm, 6 pm, noon, and a bare hour after
// "at". Day and month names are English or the locale's own. A word that
// reads as none of these, or names a field already read, stays in the
// subject.
QuickAddEntry ParseQuickAdd(const QString& text, const QDateTime& now, const QLocale& locale,
                            const QList<CategoryRecord>& categories);

// The line that tells what Enter will create: day, reminder, priority and
// category, in the locale's formats.
QString QuickAddPreview(const QuickAddEntry& entry, const QLocale& locale);

}  // namespace tivomar
