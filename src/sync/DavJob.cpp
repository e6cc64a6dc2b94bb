/*
 * Runs caller-supplied work on a thread of its own, with a CalDavClient built there from the
 * account. stop() aborts that client and joins the thread. A thread that ends by itself is joined
 * and deleted in finish(), which emits done(). client_, guarded by lock_, is the only pointer both
 * threads touch.
 */
#include "sync/DavJob.h"

#include <QThread>

namespace tivomar {

DavJob::DavJob(QObject* parent) : QObject(parent) {}

DavJob::~DavJob()
{
    // Joins the thread before the members go away, since the worker lambda captures this.
    stop();
}

bool DavJob::start(const CalDavAccount& account, Work work)
{
    if (worker_)
        return false;
    stopping_ = false;
    worker_ = QThread::create([this, account, work = std::move(work)] {
        CalDavClient client(account);
        {
            std::lock_guard<std::mutex> hold(lock_);
            client_ = &client;
        }
        // Checked after client_ is published. A stop() that found client_ still null had already
        // set stopping_, so one of the two sides aborts the client.
        if (stopping_)
            client.Abort();
        work(client);
        std::lock_guard<std::mutex> hold(lock_);
        client_ = nullptr;
    });
    connect(worker_, &QThread::finished, this, &DavJob::finish);
    worker_->start();
    return true;
}

void DavJob::stop()
{
    if (!worker_)
        return;
    stopping_ = true;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (client_)
            client_->Abort();
    }
    worker_->wait();
    disconnect(worker_, nullptr, this, nullptr);
    delete worker_;
    worker_ = nullptr;
}

void DavJob::finish()
{
    // A call with no thread held does nothing.
    if (!worker_)
        return;
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    emit done();
}

}  // namespace tivomar
