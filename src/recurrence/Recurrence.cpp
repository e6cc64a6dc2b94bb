#include "recurrence/Recurrence.h"

#include <QSet>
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

// The subjects day already holds, case folded. Every row of the date
// counts, as a search by criteria would find it; the folding covers every
// script, which SQLite's NOCASE (ASCII only) would not.
QSet<QString> daySubjects(TaskDatabase& db, const QDate& day)
{
    QSqlQuery& q = db.cachedQuery(QStringLiteral("SELECT Task FROM Tivomars WHERE Date = ?"));
    q.bindValue(0, day.toString(Qt::ISODate));
    db.exec(q, [&] { return QStringLiteral("read the tasks of %1 from").arg(day.toString(Qt::ISODate)); });
    QSet<QString> subjects;
    while (q.next())
        subjects.insert(ShownFieldText(q.value(0).toString()).toCaseFolded());
    q.finish();
    return subjects;
}

// The templates in OrderID order, up to the first gap in their numbers;
// of several rows that share a number, the first stored.
// Read in one query rather than one lookup per template and day.
QList<TaskRecord> templates(TaskDatabase& db)
{
    QSqlQuery& q = db.cachedQuery(QStringLiteral(
        "SELECT OrderID, Task, Priority, ReminderUsed, ReminderTime, Category FROM Tivomars "
        "WHERE Date = ? ORDER BY OrderID, rowid"));
    q.bindValue(0, RecurrentTemplateDate().toString(Qt::ISODate));
    db.exec(q, QStringLiteral("read the recurrent tasks from"));
    QList<TaskRecord> list;
    int expected = 1;
    while (q.next()) {
        const int orderId = q.value(0).toInt();
        if (orderId < expected)
            continue;  // below 1, or a repeat of a number already taken
        if (orderId != expected)
            break;
        TaskRecord t;
        t.orderId = orderId;
        t.task = q.value(1).toString();
        if (!q.value(2).isNull())
            t.priority = q.value(2).toInt();
        t.reminderUsed = q.value(3).toInt() != 0;
        t.reminderTime = q.value(4).isNull() ? EmptyFieldText() : q.value(4).toString();
        t.category = q.value(5).toInt();
        list.append(t);
        ++expected;
    }
    q.finish();
    return list;
}

}  // namespace

bool RecurrenceFallsOn(const QString& code, const QDate& day)
{
    return RecurrenceRule::Parse(code).FallsOn(day);
}

QDate LastRecurrentInjectDay(SettingsFile& settings)
{
    return QDate(static_cast<int>(settings.ReadNumber(General, YearKey)),
                 static_cast<int>(settings.ReadNumber(General, MonthKey)),
                 static_cast<int>(settings.ReadNumber(General, DayKey)));
}

bool MarkRecurrentInjectDay(SettingsFile& settings, const QDate& day)
{
    return settings.WriteSettings(General, {{DayKey, QString::number(day.day())},
                                            {MonthKey, QString::number(day.month())},
                                            {YearKey, QString::number(day.year())}});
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
                              ShownFieldText(tmpl.reminderTime), next++, false);
            held.insert(subject.toCaseFolded());
            inserted = true;
        }
    }
    t.commit();
    return inserted;
}

bool InjectRecurrentTasks(TaskDatabase& db, DayListOps& ops, SettingsFile& settings,
                          const QDate& day, const QDate& today)
{
    const QDate last = LastRecurrentInjectDay(settings);
    if (last.isValid() && last == today)
        return false;

    // Marked first: a failure halfway leaves the day counted as injected
    // rather than injecting it twice later.
    MarkRecurrentInjectDay(settings, day);
    return InsertRecurrentInstances(db, ops, day);
}

}  // namespace tivomar
