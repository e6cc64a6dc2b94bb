/*
 * Runs one sync at a time, each on a thread made for it, and sends the worker's questions for the
 * user back to this object's thread through QuestionsHere and CallOnThread. syncNow builds a fresh
 * SyncEngine and worker. When the thread finishes, done runs on this thread: it frees both,
 * records the result and raises the signals. stop instead sets stopping_, aborts the engine and
 * waits, so a pending question is cancelled rather than awaited, and done then finds no worker and
 * reports nothing.
 */
#include "sync/SyncRunner.h"

#include <QThread>

#include "base/Clock.h"
#include "sync/ThreadCall.h"

namespace tivomar {

// The user's questions, asked on the runner's thread for the worker.
class SyncRunner::QuestionsHere : public SyncQuestions {
public:
    QuestionsHere(SyncRunner& runner) : runner_(runner) {}

    FirstSyncChoice firstSync(const QUrl& calendar) override
    {
        FirstSyncChoice choice = FirstSyncChoice::None;
        // Blocks the worker until the question is answered here. The by-reference captures stay
        // valid because CallOnThread returns only after the lambda ran or was cancelled; the
        // initial None is what a cancelled call leaves.
        CallOnThread(&runner_, [&] { choice = runner_.questions_.firstSync(calendar); }, runner_.stopping_);
        return choice;
    }

    RemovalAnswer removals(int count, int total, bool serverLooksEmpty, const QString& snapshot) override
    {
        // Stop is what the worker gets when stopping_ cancels the call before the question is
        // asked.
        RemovalAnswer answer = RemovalAnswer::Stop;
        CallOnThread(
            &runner_, [&] { answer = runner_.questions_.removals(count, total, serverLooksEmpty, snapshot); },
            runner_.stopping_);
        return answer;
    }

private:
    SyncRunner& runner_;
};

SyncRunner::SyncRunner(SyncCommands& store, SyncQuestions& questions, const Clock& clock, QObject* parent)
    : QObject(parent), store_(store), questions_(questions), clock_(clock), asker_(std::make_unique<QuestionsHere>(*this))
{
    // Each timeout goes through syncNow, which does nothing while a sync runs.
    connect(&timer_, &QTimer::timeout, this, [this] { syncNow(); });
}

SyncRunner::~SyncRunner()
{
    stop();
}

void SyncRunner::setInterval(int minutes)
{
    minutes_ = std::max(0, minutes);
    if (minutes_ == 0) {
        timer_.stop();
        return;
    }
    // Minutes become milliseconds, so 15 gives 900000; starting again also restarts the countdown.
    timer_.start(minutes_ * 60 * 1000);
}

bool SyncRunner::syncNow()
{
    if (worker_ || account_.url.isEmpty())
        return false;
    // Cleared for each new sync, since stop leaves it set.
    stopping_ = false;
    engine_ = std::make_unique<SyncEngine>(store_, this, *asker_);
    // The account and the time are copied into the lambda, so a setAccount during the run does not
    // change what the worker uses.
    const CalDavAccount account = account_;
    const QDateTime now = clock_.now();
    worker_ = QThread::create([this, account, now] { result_ = engine_->Run(account, now); });
    connect(worker_, &QThread::finished, this, &SyncRunner::done);
    worker_->start();
    emit started();
    return true;
}

void SyncRunner::stop()
{
    if (!worker_)
        return;
    stopping_ = true;
    // Abort comes before wait so the worker can finish; stopping_ makes any question it waits on
    // give up.
    engine_->Abort();
    worker_->wait();
    // done also returns at once while worker_ is null, so a finished signal from this thread never
    // reports the stopped sync.
    disconnect(worker_, nullptr, this, nullptr);
    delete worker_;
    worker_ = nullptr;
    engine_.reset();
}

void SyncRunner::done()
{
    if (!worker_)
        return;
    // The thread is allowed to end fully before it is deleted.
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    engine_.reset();
    last_ = result_;
    lastTime_ = clock_.now();
    if (result_.ok) {
        lastError_.clear();
    } else if (result_.error != lastError_) {
        lastError_ = result_.error;
        emit failedAnew(result_.error);
    }
    emit finished(result_);
}

}  // namespace tivomar
