/*
 * Deletes every task in a span of days inside one transaction. It first counts the distinct dates
 * in the span for the result, then deletes them, taking the task count from the rows the delete
 * affected.
 */
#include "store/DayCleaner.h"

#include <QSqlQuery>
#include <QVariant>

#include "store/TaskDatabase.h"

namespace tivomar {

CleanResult RemoveDayRange(TaskDatabase& db, const QDate& first, const QDate& last)
{
    CleanResult result;
    if (!first.isValid() || !last.isValid() || first > last)
        return result;

    // Dates are ISO text, so their text order is their calendar order.
    const QString from = first.toString(Qt::ISODate);
    const QString to = last.toString(Qt::ISODate);

    TaskDatabase::Transaction transaction(db);
    QSqlQuery& count = db.cachedQuery(QStringLiteral(
        "SELECT count(DISTINCT Date) FROM Tivomars WHERE Date BETWEEN ? AND ?"));
    count.bindValue(0, from);
    count.bindValue(1, to);
    db.exec(count, QStringLiteral("read the tasks from"));
    result.lists = count.next() ? count.value(0).toInt() : 0;
    // Releases the count's result before the delete runs on the same connection.
    count.finish();

    QSqlQuery& remove =
        db.cachedQuery(QStringLiteral("DELETE FROM Tivomars WHERE Date BETWEEN ? AND ?"));
    remove.bindValue(0, from);
    remove.bindValue(1, to);
    db.exec(remove, QStringLiteral("delete tasks from"));
    result.tasks = remove.numRowsAffected();
    transaction.commit();
    return result;
}

}  // namespace tivomar
