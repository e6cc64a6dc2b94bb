/*
 * Finds and repairs task and category rows whose values break the tables' field checks. Checks
 * gives each field the SQL condition that a broken value meets, and keysBreaking runs it to get
 * the row keys. FindBrokenRows gathers the problems of each task into one BrokenRow, while each
 * category problem gets its own entry with a negated key. MendBrokenRows walks the same checks in
 * the same order. It stores every original value in MendedValues before changing it, so earlier
 * mends shape what later checks find.
 */
#include "store/BrokenRows.h"

#include <QDateTime>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include "store/TaskDatabase.h"
#include "store/TaskRecord.h"

namespace tivomar {

namespace {

// Equals the 200 in the Task check, so a cut subject passes that check.
constexpr int SubjectLimit = 200;

// The field checks of the tables, each as the condition a broken value
// meets (a NULL passes a CHECK, so only NOT NULL fields test for it).
struct FieldCheck {
    const char* table;
    const char* field;
    // table, field and broken are pasted into SQL text as they stand, not bound.
    const char* broken;
};
// The order matters to MendBrokenRows. An OrderID mended to 32767 is replaced when the same row's
// Date is mended later. A subject rewritten by the Date mend is already cut to 200 before the Task
// check runs.
const FieldCheck Checks[] = {
    {"Tivomars", "OrderID", "OrderID IS NULL OR NOT (OrderID BETWEEN -32768 AND 32767)"},
    {"Tivomars", "Date", "NOT (Date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]')"},
    {"Tivomars", "Done", "Done IS NULL OR NOT (Done IN (0, 1))"},
    {"Tivomars", "Task", "NOT (length(Task) <= 200)"},
    {"Tivomars", "Priority", "NOT (Priority BETWEEN 0 AND 255)"},
    {"Tivomars", "ReminderUsed", "ReminderUsed IS NULL OR NOT (ReminderUsed IN (0, 1))"},
    {"Tivomars", "ReminderTime", "NOT (length(CAST(ReminderTime AS BLOB)) BETWEEN 1 AND 6)"},
    {"Tivomars", "Category", "NOT (Category BETWEEN -2147483648 AND 2147483647)"},
    {"CategoryList", "Color", "NOT (Color BETWEEN -2147483648 AND 2147483647)"},
};

// shown turns a value into words for a problem line. A null gives "empty". A number appears as it
// is, as in "Done is 7". A text over 30 characters is given by its length, such as "250 characters
// long", and a shorter text appears in quotes.
QString shown(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("empty");
    QString text = v.toString();
    if (v.typeId() != QMetaType::QString)
        return text;
    if (text.size() > 30)
        return QStringLiteral("%1 characters long").arg(text.size());
    return QStringLiteral("\"%1\"").arg(text);
}

// Keys come in rowid order, which is the "file order" of the results.
QList<qint64> keysBreaking(TaskDatabase& db, const FieldCheck& c)
{
    QSqlQuery q(db.connection());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY rowid")
                  .arg(QLatin1String(c.table), QLatin1String(c.broken)));
    db.exec(q, QStringLiteral("check the fields of"));
    QList<qint64> keys;
    while (q.next())
        keys << q.value(0).toLongLong();
    return keys;
}

QVariant valueOf(TaskDatabase& db, const char* table, const char* field, qint64 key)
{
    QSqlQuery q(db.connection());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(QLatin1String(field), QLatin1String(table)));
    q.bindValue(0, key);
    db.exec(q, QStringLiteral("read"));
    // A key with no row gives an invalid QVariant.
    return q.next() ? q.value(0) : QVariant();
}

void keepOriginal(TaskDatabase& db, const QString& when, const char* table, qint64 key, const char* field,
                  const QVariant& original)
{
    QSqlQuery q(db.connection());
    q.prepare(QStringLiteral("INSERT INTO MendedValues (MendedAt, TableName, RowKey, Field, Original) "
                             "VALUES (?, ?, ?, ?, ?)"));
    q.bindValue(0, when);
    q.bindValue(1, QLatin1String(table));
    q.bindValue(2, key);
    q.bindValue(3, QLatin1String(field));
    q.bindValue(4, original);
    db.exec(q, QStringLiteral("keep the original values in"));
}

void setValue(TaskDatabase& db, const char* table, const char* field, qint64 key, const QVariant& value)
{
    QSqlQuery q(db.connection());
    q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(QLatin1String(table), QLatin1String(field)));
    q.bindValue(0, value);
    q.bindValue(1, key);
    db.exec(q, QStringLiteral("mend a task in"));
}

qint64 clamp(const QVariant& v, qint64 low, qint64 high, qint64 otherwise)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || v.isNull())
        return otherwise;
    return d < low ? low : d > high ? high : qint64(d);
}

}  // namespace

QList<BrokenRow> FindBrokenRows(TaskDatabase& db)
{
    QList<BrokenRow> rows;
    // rowFor searches the list linearly, so every problem of one task lands in one entry.
    auto rowFor = [&](qint64 key) -> BrokenRow& {
        for (BrokenRow& r : rows) {
            if (r.key == key)
                return r;
        }
        BrokenRow r;
        r.key = key;
        r.date = valueOf(db, "Tivomars", "Date", key).toString();
        r.subject = valueOf(db, "Tivomars", "Task", key).toString();
        // Only the copy shown is cut, to 40 characters plus "...".
        if (r.subject.size() > 40)
            r.subject = r.subject.left(40) + QStringLiteral("...");
        rows << r;
        return rows.last();
    };
    for (const FieldCheck& c : Checks) {
        for (qint64 key : keysBreaking(db, c)) {
            const QString problem = QStringLiteral("%1 is %2").arg(QLatin1String(c.field), shown(valueOf(db, c.table, c.field, key)));
            if (QLatin1String(c.table) == QLatin1String("Tivomars")) {
                rowFor(key).problems << problem;
            } else {
                BrokenRow r;
                r.key = -key;  // a category, told apart from the tasks
                r.subject = valueOf(db, c.table, "Category", key).toString();
                r.date = QStringLiteral("category");
                r.problems << problem;
                rows << r;
            }
        }
    }
    return rows;
}

QString DescribeBrokenRows(const QList<BrokenRow>& rows, int limit)
{
    QStringList lines;
    for (const BrokenRow& r : rows) {
        // For example, 10 rows with a limit of 8 give 8 lines and then "... and 2 more". A
        // negative limit is never reached, so every row is listed.
        if (lines.size() == limit) {
            lines << QStringLiteral("... and %1 more").arg(rows.size() - limit);
            break;
        }
        lines << QStringLiteral("%1 \"%2\": %3").arg(r.date, r.subject, r.problems.join(QStringLiteral(", ")));
    }
    return lines.join(u'\n');
}

MendedRows MendBrokenRows(TaskDatabase& db, const QDate& today, const QDateTime& now)
{
    // The log table is created before the first keepOriginal needs it.
    db.EnsureObjects({"MendedValues"},
                     {"CREATE TABLE IF NOT EXISTS MendedValues (MendedAt TEXT NOT NULL, TableName TEXT NOT NULL,"
                      " RowKey INTEGER NOT NULL, Field TEXT NOT NULL, Original)"},
                     QStringLiteral("make the table of mended values in"));
    // One stamp for the whole run, so every value mended together shares the same MendedAt.
    const QString when = now.toString(Qt::ISODate);
    MendedRows done;
    // A set, so a row is counted once however often it is set aside.
    QSet<qint64> setAside;
    for (const FieldCheck& c : Checks) {
        const QString field = QLatin1String(c.field);
        // Keys are read after the earlier checks' mends, so a value those mends already fixed is
        // not found again.
        for (qint64 key : keysBreaking(db, c)) {
            const QVariant original = valueOf(db, c.table, c.field, key);
            keepOriginal(db, when, c.table, key, c.field, original);
            if (field == QLatin1String("Date")) {
                // No date to put it back on: it goes where the user looks first.
                QSqlQuery q(db.connection());
                // Only positions 1..32766 count, so an OrderID of 32767 left by an earlier mend is
                // ignored. A today already numbered 1..4 gives 5.
                q.prepare(QStringLiteral("SELECT coalesce(max(OrderID), 0) + 1 FROM Tivomars WHERE Date = ? "
                                         "AND OrderID BETWEEN 1 AND 32766"));
                q.bindValue(0, today.toString(Qt::ISODate));
                db.exec(q, QStringLiteral("mend a task in"));
                const int next = q.next() ? q.value(0).toInt() : 1;
                QString subject = valueOf(db, "Tivomars", "Task", key).toString();
                // A subject equal to EmptyFieldText() is treated as no subject.
                if (subject == EmptyFieldText())
                    subject.clear();
                // The subject is also recorded, as it stands after that clearing, because it is
                // about to be rewritten.
                keepOriginal(db, when, c.table, key, "Task", subject);
                QString prefix = original.toString().left(20);
                // Only the first 20 characters of the bad date are kept. A date "garbage" and a
                // subject "Call" give "(date was "garbage") Call".
                subject = QStringLiteral("(date was \"%1\") %2").arg(prefix, subject).left(SubjectLimit);
                setValue(db, c.table, "Date", key, today.toString(Qt::ISODate));
                setValue(db, c.table, "OrderID", key, next);
                setValue(db, c.table, "Task", key, subject);
                setAside.insert(key);
                continue;
            }
            // Counted once per value, so a row with two broken fields adds 2.
            ++done.mended;
            if (field == QLatin1String("Task")) {
                setValue(db, c.table, c.field, key, original.toString().left(SubjectLimit));
            } else if (field == QLatin1String("Done") || field == QLatin1String("ReminderUsed")) {
                // Any non-zero number gives 1. A null, or text that is no number, gives 0.
                setValue(db, c.table, c.field, key, !original.isNull() && original.toDouble() != 0 ? 1 : 0);
            } else if (field == QLatin1String("Priority")) {
                // The result is narrower than the check's 0..255: 1..5, with 3 when there is no
                // number.
                setValue(db, c.table, c.field, key, clamp(original, 1, 5, 3));
            } else if (field == QLatin1String("ReminderTime")) {
                // A time that is no time: the reminder cannot be kept.
                setValue(db, c.table, c.field, key, EmptyFieldText());
                setValue(db, c.table, "ReminderUsed", key, 0);
            } else if (field == QLatin1String("OrderID")) {
                // To the end of its day; the list is numbered 1..n when next read.
                setValue(db, c.table, c.field, key, 32767);
            } else {
                // This branch covers what is left in Checks: Category and Color.
                setValue(db, c.table, c.field, key, clamp(original, -2147483648LL, 2147483647LL, 0));
            }
        }
    }
    done.setAside = int(setAside.size());
    return done;
}

}  // namespace tivomar
