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
    return RecurrenceRule::Parse(code).FallsOn(day);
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
