// Insertion at the top of a day and the renumbering of a one-off sort.
#include <QSqlQuery>
#include <QVariant>

#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

namespace tivomar {

void DayListOps::InsertTaskAtTop(const QString& task, const QDate& date, int priority, int category,
                                 bool reminderUsed, const QString& reminderTime, bool done)
{
    TaskDatabase::Transaction t(db_);
    QSqlQuery& q = db_.cachedQuery(QStringLiteral("UPDATE Tivomars SET OrderID = OrderID + 1 WHERE Date = ?"));
    q.bindValue(0, date.toString(Qt::ISODate));
    db_.exec(q, QStringLiteral("make room at the top of %1 in").arg(date.toString(Qt::ISODate)));
    AddTaskRecord(task, date, priority, category, reminderUsed, reminderTime, 1, done);
    t.commit();
}

void DayListOps::ReorderDay(const QDate& date, const QList<int>& oldOrderIds)
{
    const QString day = date.toString(Qt::ISODate);
    const QString action = QStringLiteral("sort the tasks of %1 in").arg(day);
    TaskDatabase::Transaction t(db_);
    // Rows are taken by their row id first, so the new numbers never have
    // to be told apart from the old ones.
    QList<qint64> rows;
    rows.reserve(oldOrderIds.size());
    for (int id : oldOrderIds) {
        QSqlQuery& find = db_.cachedQuery(QStringLiteral(
            "SELECT rowid FROM Tivomars WHERE Date = ? AND OrderID = ? ORDER BY rowid LIMIT 1"));
        find.bindValue(0, day);
        find.bindValue(1, id);
        db_.exec(find, action);
        rows.append(find.next() ? find.value(0).toLongLong() : -1);
        find.finish();
    }
    for (qsizetype k = 0; k < rows.size(); ++k) {
        if (rows[k] < 0)
            continue;
        QSqlQuery& set = db_.cachedQuery(QStringLiteral("UPDATE Tivomars SET OrderID = ? WHERE rowid = ?"));
        set.bindValue(0, static_cast<int>(k + 1));
        set.bindValue(1, rows[k]);
        db_.exec(set, action);
    }
    t.commit();
}

}  // namespace tivomar
