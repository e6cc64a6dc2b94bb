#include "recurrence/Recurrence.h"

#include <QSet>
#include <QSqlQuery>

#include "base/SettingsFile.h"
#include "recurrence/RecurrenceCode.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"
#include "store/TaskIdentity.h"
#include "store/TaskRecord.h"

namespace tivomar {

namespace {


// The subjects day already holds, case folded. Every row of the date
// counts, as a search by criteria would find it; the folding covers every
// script, which SQLite's NOCASE (ASCII only) would not.
QSet<QString> daySubjects(TaskDatabase& db, const QDate& day)
{
    QSet<QString> subjects;
    for (const TaskRecord& t : db.StoredRows(day))
        subjects.insert(ShownFieldText(t.task).toCaseFolded());
    return subjects;
}

// The templates in OrderID order, up to the first gap in their numbers;
// of several rows that share a number, the first stored.
QList<TaskRecord> templates(TaskDatabase& db)
{
    QList<TaskRecord> list;
    int expected = 1;
    for (const TaskRecord& t : db.StoredRows(RecurrentTemplateDate())) {
        if (t.orderId < expected)
            continue;  // below 1, or a repeat of a number already taken
        if (t.orderId != expected)
            break;
        list.append(t);
        ++expected;
    }
    return list;
}

}  // namespace

bool RecurrenceFallsOn(const QString& code, const QDate& day)
{
    return RecurrenceRule::Parse(code).FallsOn(day);
}

QDate LastRecurrentInjectDay(SettingsFile& settings)
{
    return QDate(static_cast<int>(settings.ReadNumber(setting::LastRecurrentInjectYear)),
                 static_cast<int>(settings.ReadNumber(setting::LastRecurrentInjectMonth)),
                 static_cast<int>(settings.ReadNumber(setting::LastRecurrentInjectDay)));
}

bool MarkRecurrentInjectDay(SettingsFile& settings, const QDate& day)
{
    return settings.WriteSettings({{setting::LastRecurrentInjectDay, QString::number(day.day())},
                                   {setting::LastRecurrentInjectMonth, QString::number(day.month())},
                                   {setting::LastRecurrentInjectYear, QString::number(day.year())}});
}

QSet<QString> RecurrentSubjects(TaskDatabase& db)
{
    QSet<QString> subjects;
    for (const TaskRecord& tmpl : templates(db))
        subjects.insert(RecurrentSubject(ShownFieldText(tmpl.task)).toCaseFolded());
    return subjects;
}

bool InsertRecurrentInstances(TaskDatabase& db, DayListOps& ops, const QDate& day)
{
    bool inserted = false;
    TaskDatabase::Transaction t(db);
    QSet<QString> held;
    bool heldRead = false;
    int next = 0;
    for (const TaskRecord& tmpl : templates(db)) {
        const QString text = ShownFieldText(tmpl.task);
        if (!RecurrenceFallsOn(text, day))
            continue;
        const QString subject = RecurrentSubject(text);
        // The day's list is read once, on the first template that falls on it.
        if (!heldRead) {
            held = daySubjects(db, day);
            next = ops.NextOrderId(day);
            heldRead = true;
        }
        if (!held.contains(subject.toCaseFolded())) {
            ops.AddTaskRecord(subject, day, tmpl.priority, tmpl.category, tmpl.reminderUsed,
                              ShownFieldText(tmpl.reminderTime), next, false);
            // Another computer injecting the same template that day makes
            // the same UUID, so a calendar server sees one item.
            if (const std::optional<TaskRecord> added = db.FindTask(day, next))
                ReviveIdentity(db, added->key, RecurrentInstanceUuid(subject, day));
            ++next;
            held.insert(subject.toCaseFolded());
            inserted = true;
        }
    }
    t.commit();
    return inserted;
}

bool InjectRecurrentTasks(SettingsFile& settings, const QDate& day, const QDate& today,
                          const std::function<bool(const QDate&)>& insert)
{
    const QDate last = LastRecurrentInjectDay(settings);
    if (last.isValid() && last == today)
        return false;

    // Marked first: a failure halfway leaves the day counted as injected
    // rather than injecting it twice later.
    MarkRecurrentInjectDay(settings, day);
    return insert(day);
}

}  // namespace tivomar
