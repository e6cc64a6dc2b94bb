#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace tivomar {

class TaskDatabase;

// A task row with a value the file's field checks do not accept (written
// by a program that ignored them): a Done of 7, a Date that is no date, a
// subject over 200 characters. The rest of the file is sound.
struct BrokenRow {
    qint64 key = 0;       // rowid
    QString date;         // as stored
    QString subject;      // as stored, cut for showing
    QStringList problems; // "Done is 7", ...
};

// The rows of Tivomars (and CategoryList) that break a field check, in file order.
QList<BrokenRow> FindBrokenRows(TaskDatabase& db);

// One line per row for the user ("2026-12-13 "Call Bob": Done is 7"),
// at most `limit` rows and a line for the rest.
QString DescribeBrokenRows(const QList<BrokenRow>& rows, int limit = 8);

struct MendedRows {
    int mended = 0;    // values brought into range or shortened
    int setAside = 0;  // tasks whose date is no date, moved to today
};

// Mends every broken row inside the caller's transaction: numbers are
// brought into range (a Done or reminder flag other than 0 becomes 1),
// subjects are cut to 200 characters, a reminder time that is no time is
// cleared with its reminder, and a task whose date is no date moves to the
// end of today with "(date was ...)" before its subject. Every value
// changed is kept, as it was, in the table MendedValues. No row is removed.
MendedRows MendBrokenRows(TaskDatabase& db, const QDate& today, const QDateTime& now);

}  // namespace tivomar
