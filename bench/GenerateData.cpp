/*
 * Fills a task database with tasks that depend only on the shape, since the seeded mt19937 repeats
 * its draws. The three fixed days get their set counts. The rest of the total is spread over the
 * other days in range, and the first rest % ordinaryDays of those days get one task more. One
 * TaskRecord is reused for every insert, and all rows go in under one transaction, committed at
 * the end.
 */
#include "GenerateData.h"

#include "store/TaskDatabase.h"

#include <QStringList>

#include <algorithm>
#include <iterator>
#include <random>

namespace tivomar {

namespace {

const char* const Subjects[] = {
    "Call the bank about the statement", "Buy milk, eggs and bread",
    "Send the \"quarterly\" report to O'Brien", "Book the dentist", "Water the plants",
    "Review pull request", "Pay the electricity bill", "Pick up the dry cleaning",
    "Prepare slides for Monday", "Renew the car insurance", "Написать письмо",
    "Reply to <support> ticket #4711", "Plan the weekend trip", "Back up the laptop",
};

}  // namespace

void GenerateBenchmarkDatabase(TaskDatabase& db, const BenchmarkDataShape& shape)
{
    std::mt19937 rng(shape.seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    // The fixed counts are taken from the total even when a fixed day lies outside
    // firstDay..lastDay, where it is never filled.
    const int fixedTasks = shape.bigDayTasks + shape.smallDayTasks + shape.carryDayTasks;
    auto isFixed = [&](const QDate& d) {
        return d == shape.bigDay || d == shape.smallDay || d == shape.carryDay;
    };
    qint64 ordinaryDays = 0;
    for (QDate d = shape.firstDay; d <= shape.lastDay; d = d.addDays(1))
        ordinaryDays += isFixed(d) ? 0 : 1;
    // With the defaults: 100000 − 1080 = 98920 tasks over 3653 − 3 = 3650 ordinary days. That
    // gives perDay 27 and extra 370, so the first 370 ordinary days hold 28.
    const int rest = std::max(0, shape.totalTasks - fixedTasks);
    const qint64 perDay = ordinaryDays > 0 ? rest / ordinaryDays : 0;
    qint64 extra = ordinaryDays > 0 ? rest % ordinaryDays : 0;

    TaskRecord t;
    auto addDay = [&](const QDate& date, qint64 count, bool carryMix) {
        for (int id = 1; id <= count; ++id) {
            t.orderId = id;
            t.date = date;
            t.task = QString::fromUtf8(Subjects[pick(0, int(std::size(Subjects)) - 1)])
                     + QStringLiteral(" (%1)").arg(id);
            // The carry-over day alternates in runs so that both kinds meet.
            t.done = carryMix ? (id % 3 == 0 || id % 7 == 0) : pick(0, 9) < 6;
            t.priority = pick(1, 5);
            t.category = pick(0, 3);
            t.reminderUsed = pick(0, 9) == 0;
            // The hour and minute are zero-padded and followed by "00", so hour 9 and minute 5
            // give "090500".
            t.reminderTime = t.reminderUsed ? QStringLiteral("%1%200")
                                                  .arg(pick(0, 23), 2, 10, QLatin1Char('0'))
                                                  .arg(pick(0, 59), 2, 10, QLatin1Char('0'))
                                            : EmptyFieldText();
            if (pick(0, 9) == 0)
                t.notes = QStringLiteral("{\\rtf1\\ansi Notes for task %1 on %2.\\par}")
                              .arg(id)
                              .arg(date.toString(Qt::ISODate));
            else
                t.notes.reset();
            db.InsertTask(t);
        }
    };

    TaskDatabase::Transaction transaction(db);
    for (QDate d = shape.firstDay; d <= shape.lastDay; d = d.addDays(1)) {
        if (d == shape.bigDay)
            addDay(d, shape.bigDayTasks, false);
        else if (d == shape.smallDay)
            addDay(d, shape.smallDayTasks, false);
        else if (d == shape.carryDay)
            addDay(d, shape.carryDayTasks, true);
        else
            addDay(d, perDay + (extra-- > 0 ? 1 : 0), false);
    }
    transaction.commit();
}

}  // namespace tivomar
