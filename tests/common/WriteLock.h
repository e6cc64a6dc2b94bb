/*
 * Two helpers that make the task database look busy to the code under test. WriteLock holds
 * SQLite's write lock on a second connection in the calling thread until release() or destruction.
 * WriteLockFor holds the lock from a worker thread for a fixed time and then commits on its own.
 * Both take the lock with BEGIN IMMEDIATE, which reserves writing at once, and end it with COMMIT.
 * Each uses its own named QSQLITE connection, so the test's own connection is never touched.
 */
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <gtest/gtest.h>

// Another program holding the task database's write lock: a second
// connection inside BEGIN IMMEDIATE until release() or the end of scope.
class WriteLock {
public:
    // The connection name carries the object's address, so two locks alive at once get two
    // separate connections.
    explicit WriteLock(const QString& path)
        : name_(QStringLiteral("write-lock-%1").arg(reinterpret_cast<quintptr>(this)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open()) << qPrintable(db.lastError().text());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("BEGIN IMMEDIATE"))) << qPrintable(q.lastError().text());
        held_ = true;
    }
    // COMMIT comes before close, and close comes before removeDatabase, so the connection is idle
    // when it is dropped.
    ~WriteLock()
    {
        release();
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    void release()
    {
        if (!held_)
            return;
        QSqlQuery q(QSqlDatabase::database(name_, false));
        EXPECT_TRUE(q.exec(QStringLiteral("COMMIT"))) << qPrintable(q.lastError().text());
        held_ = false;
    }

private:
    QString name_;
    bool held_ = false;
};

#include <chrono>
#include <future>
#include <thread>

// The same from another thread, let go by itself after ms: a writer that
// finishes while our statement still waits for it.
class WriteLockFor {
public:
    WriteLockFor(const QString& path, int ms)
    {
        // The constructor waits on this promise and returns only once the lock is taken, so the
        // test's next statement is sure to meet it.
        std::promise<void> locked;
        std::future<void> ready = locked.get_future();
        // The thread opens its own connection because a QSqlDatabase connection may only be used
        // in the thread that created it.
        thread_ = std::thread([path, ms, &locked] {
            const QString name = QStringLiteral("write-lock-thread");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(path);
                db.open();
                QSqlQuery q(db);
                q.exec(QStringLiteral("BEGIN IMMEDIATE"));
                locked.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                q.exec(QStringLiteral("COMMIT"));
                q.finish();
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        ready.wait();
    }
    // Joining waits out the rest of the ms sleep and the COMMIT.
    ~WriteLockFor() { thread_.join(); }
    WriteLockFor(const WriteLockFor&) = delete;
    WriteLockFor& operator=(const WriteLockFor&) = delete;

private:
    std::thread thread_;
};
