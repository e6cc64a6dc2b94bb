#include "recurrence/Recurrence.h"

#include <QSqlQuery>

#include "base/SettingsFile.h"
#include "recurrence/RecurrenceCode.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"
#include "store/TaskRecord.h"

namespace tivomar {

namespace {

const QString General = QStringLiteral("General");
const QString DayKey = QStringLiteral("LastRecurrentInjectDay");
const QString MonthKey = QStringLiteral("LastRecurrentInjectMonth");
const QString YearKey = QStringLiteral("LastRecurrentInjectYear");

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Kind 3: the flags are the characters between the kind and the closing
// "]", Monday first. Only "0" switches a day off, as the dialog writes
// "0"/"1"; a flag missing from a short code counts as off, so a truncated
// code never adds days it did not name.
bool weekdayFlagOn(const QString& code, int weekday)
{
    const QString flags = code.mid(1, code.size() - 2);
    return weekday <= flags.size() && flags.at(weekday - 1) != u'0';
}

// Kind 4: "00".."27" are the days 1..28, "28" the month's last day; other
// two-digit values name the day value + 1, which only months that have
// it contain. Anything but exactly two digits names no day.
bool monthDayMatches(const QString& code, const QDate& day)
{
    if (code.size() != 4 || !isDigit(code.at(1)) || !isDigit(code.at(2)))
        return false;
    const int n = code.mid(1, 2).toInt() + 1;
    if (n == 29)
        return day.day() == LastDayOfMonth(day.month(), day.year());
    return day.day() == n;
}

// Whether day already holds a task with this subject. Every row of the date
// counts, as a search by criteria would find it; the comparison folds case
// in every script, which SQLite's NOCASE (ASCII only) would not.
bool dayHoldsSubject(TaskDatabase& db, const QDate& day, const QString& subject)
{
    QSqlQuery& q = db.cachedQuery(QStringLiteral("SELECT Task FROM Tivomars WHERE Date = ?"));
    q.bindValue(0, day.toString(Qt::ISODate));
    db.exec(q, QStringLiteral("read the tasks of %1 from").arg(day.toString(Qt::ISODate)));
    bool found = false;
    while (!found && q.next())
        found = ShownFieldText(q.value(0).toString()).compare(subject, Qt::CaseInsensitive) == 0;
    q.finish();
    return found;
}

}  // namespace

bool RecurrenceFallsOn(const QString& code, const QDate& day)
{
    const QString c = RecurrenceCode(code);
    if (c.isEmpty())
        return true;
    const int weekday = day.dayOfWeek();  // Monday 1 .. Sunday 7
    switch (c.at(0).unicode()) {
    case u'1': return weekday <= 5;
    case u'2': return weekday >= 6;
    case u'3': return weekdayFlagOn(c, weekday);
    case u'4': return monthDayMatches(c, day);
    default: return true;
    }
}

bool InjectRecurrentTasks(TaskDatabase& db, DayListOps& ops, SettingsFile& settings,
                          const QDate& day, const QDate& today)
{
    const QDate last(static_cast<int>(settings.ReadNumber(General, YearKey)),
                     static_cast<int>(settings.ReadNumber(General, MonthKey)),
                     static_cast<int>(settings.ReadNumber(General, DayKey)));
    if (last.isValid() && last == today)
        return false;

    // Marked first: a failure halfway leaves the day counted as injected
    // rather than injecting it twice later.
    settings.WriteSetting(General, DayKey, day.day());
    settings.WriteSetting(General, MonthKey, day.month());
    settings.WriteSetting(General, YearKey, day.year());

    bool inserted = false;
    TaskDatabase::Transaction t(db);
    int next = ops.NextOrderId(day);
    for (int c = 1;; ++c) {
        const std::optional<TaskRecord> tmpl = db.FindTask(RecurrentTemplateDate(), c);
        if (!tmpl)
            break;
        const QString text = ShownFieldText(tmpl->task);
        if (!RecurrenceFallsOn(text, day))
            continue;
        const QString subject = RecurrentSubject(text);
        if (dayHoldsSubject(db, day, subject))
            continue;
        ops.AddTaskRecord(subject, day, tmpl->priority, tmpl->category, tmpl->reminderUsed,
                          ShownFieldText(tmpl->reminderTime), next, false);
        next = ops.NextOrderId(day);
        inserted = true;
    }
    t.commit();
    return inserted;
}

}  // namespace tivomar
