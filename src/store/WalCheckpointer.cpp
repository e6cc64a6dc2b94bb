/*
 * Runs SQLite's passive WAL checkpoint on a worker thread. request() sets an atomic flag and, on
 * its first call since the last run, asks the thread to start a single-shot timer; when the timer
 * fires, run() clears the flag, opens its own connection once and checkpoints. The constructor and
 * destructor both block on the thread, so the timer exists before any request and is stopped
 * before the thread quits.
 */
#include "store/WalCheckpointer.h"

#include <QSqlQuery>
#include <QTimer>

namespace tivomar {

namespace {

// QSqlDatabase connection names are process-wide, so each instance numbers its own:
// "tivomar-checkpoint-1", "-2", and so on.
std::atomic<quint64> checkpointerCounter{0};

}  // namespace

WalCheckpointer::WalCheckpointer(QString uri, QString connectOptions)
    : uri_(std::move(uri)),
      options_(std::move(connectOptions)),
      connectionName_(QStringLiteral("tivomar-checkpoint-%1").arg(++checkpointerCounter))
{
    context_ = new QObject;
    context_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("WalCheckpointer"));
    thread_.start(QThread::LowPriority);
    // Blocking, so timer_ exists before any request() can queue a call that uses it.
    QMetaObject::invokeMethod(context_, [this] {
        timer_ = new QTimer(context_);
        timer_->setSingleShot(true);
        timer_->setInterval(DelayMs);
        QObject::connect(timer_, &QTimer::timeout, context_, [this] { run(); });
    }, Qt::BlockingQueuedConnection);
}

WalCheckpointer::~WalCheckpointer()
{
    QMetaObject::invokeMethod(context_, [this] {
        timer_->stop();
        if (db_.isValid())
            db_.close();
        db_ = QSqlDatabase();
    }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    delete context_;  // with timer_
    if (QSqlDatabase::contains(connectionName_))
        QSqlDatabase::removeDatabase(connectionName_);
}

void WalCheckpointer::request()
{
    // Only the first request since run() cleared the flag queues a start; later ones until then
    // cost this exchange alone.
    if (requested_.exchange(true))
        return;
    QMetaObject::invokeMethod(context_, [this] {
        if (!timer_->isActive())
            timer_->start();
    }, Qt::QueuedConnection);
}

void WalCheckpointer::run()
{
    requested_ = false;
    if (!db_.isValid()) {
        // The connection is added and used only on this thread, lazily on the first run.
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        db_.setDatabaseName(uri_);
        db_.setConnectOptions(options_);
    }
    if (!db_.isOpen() && !db_.open())
        return;  // the owner's connection copies the log when it closes
    // PASSIVE: copies what no reader still needs and never waits for a lock,
    // so the owner goes on committing meanwhile.
    QSqlQuery q(db_);
    q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
}

}  // namespace tivomar
