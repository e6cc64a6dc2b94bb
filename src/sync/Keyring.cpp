/*
 * Wraps QtKeychain password jobs. read() and write() start a job whose finished signal is handled
 * on this object; the handler updates state() and calls the caller's callback. read() also arms a
 * timer, and a shared flag lets whichever of the job and the timer comes first give the answer,
 * while the other only updates state. ReadNow runs a local event loop around read() for callers
 * without one.
 */
#include "sync/Keyring.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <memory>

#include <qt6keychain/keychain.h>

#include "sync/SessionBusExit.h"

namespace tivomar {

Keyring::Keyring(QObject* parent) : QObject(parent) {}

QString Keyring::KeyFor(const CalDavAccount& account)
{
    const QUrl& url = account.url;
    return QStringLiteral("%1@%2:%3")
        .arg(account.user, url.host().toLower())
        .arg(url.port(url.scheme() == QLatin1String("http") ? 80 : 443));
}

void Keyring::setState(State state, const QString& problem)
{
    // An unchanged state emits nothing, so repeated answers do not notify listeners again.
    if (state == state_ && problem == problem_)
        return;
    state_ = state;
    problem_ = problem;
    emit stateChanged();
}

void Keyring::read(const CalDavAccount& account, QObject* context, ReadDone done)
{
    KeepRunningWhenSessionBusGoes();
    auto* job = new QKeychain::ReadPasswordJob(ServiceName());
    job->setKey(KeyFor(account));
    QPointer<QObject> guard(context);
    auto answered = std::make_shared<bool>(false);
    const auto finish = [guard, answered, done = std::move(done)](const std::optional<QString>& password) {
        // answered is shared with the timer below. Only the first of the two calls reaches done,
        // and only while the context still exists.
        if (*answered)
            return;
        *answered = true;
        if (guard && done)
            done(password);
    };
    connect(job, &QKeychain::Job::finished, this, [this, job, finish] {
        std::optional<QString> password;
        if (job->error() == QKeychain::NoError) {
            setState(State::Usable, QString());
            password = job->textData();
        } else if (job->error() == QKeychain::EntryNotFound) {
            setState(State::Usable, QString());
        } else {
            setState(State::Unusable, job->errorString());
        }
        finish(password);
    });
    // After the timeout the keyring is marked Unusable. A job that finishes later still goes
    // through setState, but finish returns early.
    QTimer::singleShot(AnswerWithinMs, this, [this, answered, finish] {
        if (*answered)
            return;
        setState(State::Unusable, QStringLiteral("it did not answer within %1 s").arg(AnswerWithinMs / 1000));
        finish(std::nullopt);
    });
    job->start();
}

void Keyring::write(const CalDavAccount& account, QObject* context, std::function<void(bool)> done)
{
    KeepRunningWhenSessionBusGoes();
    auto* job = new QKeychain::WritePasswordJob(ServiceName());
    job->setKey(KeyFor(account));
    job->setTextData(account.password);
    QPointer<QObject> guard(context);
    // With no context, done is called whenever it is set. With a context, done is called only
    // while that context lives.
    const bool wantsAnswer = context != nullptr;
    connect(job, &QKeychain::Job::finished, this, [this, job, guard, wantsAnswer, done = std::move(done)] {
        const bool kept = job->error() == QKeychain::NoError;
        setState(kept ? State::Usable : State::Unusable, kept ? QString() : job->errorString());
        if (done && (!wantsAnswer || guard))
            done(kept);
    });
    job->start();
}

std::optional<QString> Keyring::ReadNow(const CalDavAccount& account, QString* problem)
{
    Keyring keyring;
    QEventLoop loop;
    std::optional<QString> password;
    bool answered = false;
    keyring.read(account, &loop, [&](const std::optional<QString>& found) {
        password = found;
        answered = true;
        loop.quit();
    });
    // read() answers within AnswerWithinMs, found or not.
    if (!answered)
        loop.exec();
    if (problem)
        *problem = keyring.problem();
    return password;
}

}  // namespace tivomar
