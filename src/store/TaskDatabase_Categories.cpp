// The category table.
#include "store/TaskDatabase.h"

#include "store/TaskDatabaseRows.h"

#include <QSqlError>

namespace tivomar {

using namespace rows;

// --- categories ---

QList<CategoryRecord> TaskDatabase::Categories() const
{
    // Rows come back in ID order, and each one maps column 0 to id, column 1 to name and column 2
    // to color; an empty table gives an empty list.
    QSqlQuery& q = cachedQuery(QStringLiteral("SELECT ID, Category, Color FROM CategoryList ORDER BY ID"));
    exec(q, QStringLiteral("read the categories from"));
    QList<CategoryRecord> list;
    while (q.next())
        list.append(CategoryRecord{q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt()});
    // The statement is cached and reused by later calls, so finish() ends this read instead of
    // leaving it open until the next one.
    q.finish();
    return list;
}

QHash<int, CategoryRecord> TaskDatabase::CategoryMap() const
{
    QHash<int, CategoryRecord> map;
    // If two records shared an id, insert would keep the last one read.
    for (const CategoryRecord& c : Categories())
        map.insert(c.id, c);
    return map;
}

// Only the first matching row is read; no row with that ID gives an empty optional.
std::optional<CategoryRecord> TaskDatabase::FindCategory(int id) const
{
    QSqlQuery& q = cachedQuery(QStringLiteral("SELECT ID, Category, Color FROM CategoryList WHERE ID = ?"));
    q.bindValue(0, id);
    exec(q, QStringLiteral("read the categories from"));
    std::optional<CategoryRecord> result;
    if (q.next())
        result = CategoryRecord{q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt()};
    q.finish();
    return result;
}

int TaskDatabase::AddCategory(const QString& name, qint32 color)
{
    QSqlQuery& q = cachedQuery(QStringLiteral("INSERT INTO CategoryList (Category, Color) VALUES (?, ?)"));
    q.bindValue(0, StoredFieldText(name));
    q.bindValue(1, color);
    exec(q, QStringLiteral("add a category to"));
    // The new row's ID comes from the connection's last insert, converted to int.
    return q.lastInsertId().toInt();
}

// Returns false when no row has category.id. Through the CategoryChanged trigger, a change here
// marks '*' in the change journal, which reportChanges turns into changes.categories.
bool TaskDatabase::UpdateCategory(const CategoryRecord& category)
{
    QSqlQuery& q = cachedQuery(QStringLiteral("UPDATE CategoryList SET Category = ?, Color = ? WHERE ID = ?"));
    q.bindValue(0, StoredFieldText(category.name));
    q.bindValue(1, category.color);
    q.bindValue(2, category.id);
    exec(q, QStringLiteral("change a category in"));
    return q.numRowsAffected() > 0;
}

bool TaskDatabase::RemoveCategory(int id)
{
    QSqlQuery& q = cachedQuery(QStringLiteral("DELETE FROM CategoryList WHERE ID = ?"));
    q.bindValue(0, id);
    exec(q, QStringLiteral("delete a category from"));
    return q.numRowsAffected() > 0;
}

int TaskDatabase::CategoryCount() const
{
    QSqlQuery& q = cachedQuery(QStringLiteral("SELECT count(*) FROM CategoryList"));
    exec(q, QStringLiteral("read the categories from"));
    // A count query always gives one row, and a missing row still reads as zero.
    const int count = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return count;
}

}  // namespace tivomar
