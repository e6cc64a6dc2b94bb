/*
 * Queues work onto context's thread and blocks the caller on a Job until the work is done or,
 * while still queued, is cancelled by stop. The Job is shared between the caller and the queued
 * lambda because a cancelled lambda may still be delivered after the caller has returned, and it
 * must then find the state that tells it to skip.
 */
#include "sync/ThreadCall.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tivomar {

namespace {

struct Job {
    enum class State { Waiting, Running, Done, Cancelled };
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Waiting;
};

}  // namespace

bool CallOnThread(QObject* context, const std::function<void()>& work, const std::atomic<bool>& stop)
{
    if (stop)
        return false;
    if (!context || context->thread() == QThread::currentThread()) {
        work();
        return true;
    }
    auto job = std::make_shared<Job>();
    // work stays valid: this function returns only once the job is done or
    // was cancelled before it began.
    const std::function<void()>* task = &work;
    QMetaObject::invokeMethod(
        context,
        [job, task] {
            {
                std::lock_guard<std::mutex> lock(job->mutex);
                // A cancelled job that is delivered later returns here without touching work,
                // whose owner may already be gone.
                if (job->state == Job::State::Cancelled)
                    return;
                job->state = Job::State::Running;
            }
            (*task)();
            {
                std::lock_guard<std::mutex> lock(job->mutex);
                job->state = Job::State::Done;
            }
            job->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(job->mutex);
    while (job->state != Job::State::Done) {
        // Once the work is Running, the caller waits to the end even if stop is set, since work
        // lives in the caller's frame.
        if (stop && job->state == Job::State::Waiting) {
            job->state = Job::State::Cancelled;
            return false;
        }
        // The stop flag is looked at between waits.
        job->changed.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace tivomar
