#pragma once
// What the parts of the task database share for reading and writing rows
// (not for use outside the store).

#include <QDate>
#include <QSqlQuery>
#include <QVariant>

#include "store/TaskDatabase.h"

namespace tivomar::rows {

// An invalid date binds as an empty text, which the Date constraint
// refuses, instead of as a Null that it would let through.
inline QVariant dateValue(const QDate& date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QStringLiteral("");
}

inline QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// The columns every task query reads, in this order.
#define TASK_COLUMNS TIVOMAR_TASK_COLUMNS

inline TaskRecord readTask(const QSqlQuery& q, bool withNotes, const QDate* knownDate = nullptr)
{
    return TaskDatabase::ReadTaskRow(q, withNotes, knownDate);
}

// One row for (Date, OrderID): the first stored when duplicates exist.
#define ROW_AT \
    "(SELECT rowid FROM Tivomars WHERE Date = :date AND OrderID = :id ORDER BY rowid LIMIT 1)"

}  // namespace tivomar::rows
