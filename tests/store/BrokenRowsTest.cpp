// Rows written by a program that ignored the field checks: found, named,
// and mended without losing a row or a value.
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include "common/TempHome.h"
#include "store/BrokenRows.h"
#include "store/TaskDatabase.h"

using namespace tivomar;

namespace {

// The date given to every inserted row and to MendBrokenRows; the row with an unreadable date is
// shown on this day after mending.
const QDate Today(2026, 3, 11);

// SetUp writes one valid task through TaskDatabase and closes it. It then adds three rows through
// a second connection with CHECK constraints switched off, so the pages stay sound while the rows
// break the table's rules.
class BrokenRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.CreateTaskDatabase();
        db.InsertTask(task(1, QStringLiteral("fine")));
        db.Close();
        // Another program, checks off.
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        c.setDatabaseName(path);
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA ignore_check_constraints=1")));
        const QString insert = QStringLiteral(
            "INSERT INTO Tivomars (OrderID, Date, Done, Task, Priority, ReminderUsed, ReminderTime, Category) "
            "VALUES (%1, '%2', %3, '%4', %5, %6, '%7', 1)");
        // Six broken values over three rows: Done 7 on OrderID 2; an unreadable date on OrderID 1;
        // and on OrderID 3 a 250-character subject, priority 1000, ReminderUsed 2 and a
        // seven-digit ReminderTime.
        for (const QString& sql : {insert.arg(2).arg(Today.toString(Qt::ISODate)).arg(7).arg("done seven").arg(3).arg(0).arg("0"),
                                   insert.arg(1).arg("garbage!").arg(0).arg("no date").arg(3).arg(0).arg("0"),
                                   insert.arg(3).arg(Today.toString(Qt::ISODate)).arg(0).arg(QString(250, u'x')).arg(1000).arg(2).arg("1234567")})
            ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        c.close();
        // The handle is emptied before removeDatabase so that nothing still refers to the "other"
        // connection.
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }
    static TaskRecord task(int orderId, const QString& subject)
    {
        TaskRecord t;
        t.orderId = orderId;
        t.date = Today;
        t.task = subject;
        return t;
    }
    // Returns the first column of the first row, or a null QVariant when the query yields no row.
    QVariant scalar(const QString& sql)
    {
        QSqlQuery q(db.connection());
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        return q.next() ? q.value(0) : QVariant();
    }

    TempHome home;
    QString path = home.file(QString::fromLatin1(TaskDatabase::FileName));
    TaskDatabase db{path};
};

}  // namespace

TEST_F(BrokenRowsTest, TheFileOpensWithItsRowsNamedAndMendingKeepsEveryRowAndValue)
{
    // Not damage: the pages are sound.
    ASSERT_NO_THROW(db.OpenTaskDatabase(true));
    const QList<BrokenRow> broken = FindBrokenRows(db);
    ASSERT_EQ(broken.size(), 3);
    const QString told = DescribeBrokenRows(broken);
    for (const char* part : {"Done is 7", "Date is \"garbage!\"", "Task is 250 characters long", "Priority is 1000",
                             "ReminderUsed is 2", "ReminderTime is \"1234567\""})
        EXPECT_TRUE(told.contains(QLatin1String(part))) << part << "\n" << told.toStdString();

    MendedRows done;
    {
        TaskDatabase::Transaction t(db);
        // The unreadable date is the one row set aside; the other five listed values count as
        // mended. All changes run inside one committed transaction.
        done = MendBrokenRows(db, Today, QDateTime(Today, QTime(10, 0)));
        t.commit();
    }
    EXPECT_EQ(done.setAside, 1);
    EXPECT_EQ(done.mended, 5);
    EXPECT_TRUE(FindBrokenRows(db).isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    // The fine row plus the three broken ones: mending drops none.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Tivomars")).toInt(), 4);

    QStringList today;
    for (const TaskRecord& t : db.DayTasks(Today))
        today << QStringLiteral("%1 %2 %3 %4").arg(t.task.left(20)).arg(int(t.done)).arg(t.priority).arg(int(t.reminderUsed));
    // Done 7 becomes 1, priority 1000 becomes 5 and ReminderUsed 2 becomes 0. The long subject is
    // cut to 200 characters, and the set-aside row comes last with a subject that quotes its old
    // date.
    EXPECT_EQ(today, (QStringList{"fine 0 3 0", "done seven 1 3 0", "xxxxxxxxxxxxxxxxxxxx 0 5 0",
                                  "(date was \"garbage!\" 0 3 0"}));
    EXPECT_EQ(db.DayTasks(Today)[2].task.size(), 200);
    // Every value as it was, beside the file's tasks.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Original FROM MendedValues WHERE Field = 'Date'")).toString(),
              QStringLiteral("garbage!"));
    // MendedValues keeps the full 250-character subject that the table no longer holds.
    EXPECT_EQ(scalar(QStringLiteral("SELECT length(Original) FROM MendedValues WHERE Field = 'Task' "
                                    "AND length(Original) > 200")).toInt(), 250);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM MendedValues")).toInt(), 7);
}
