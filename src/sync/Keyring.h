#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "sync/CalDavClient.h"

namespace tivomar {

// The desktop's keyring (Secret Service or KWallet, through QtKeychain),
// where the sync password is kept. Every call answers later on this
// object's thread, from its event loop: nothing here waits, so a window
// never runs a loop of its own for it. What the last answer showed about
// the keyring (usable, or why not) is kept for the Sync dialog.
class Keyring : public QObject {
    Q_OBJECT
public:
    enum class State { Unknown, Usable, Unusable };

    explicit Keyring(QObject* parent = nullptr);

    State state() const { return state_; }
    // Why the keyring cannot be used, in its own words.
    const QString& problem() const { return problem_; }

    // The password kept for account: done(password), or done(nullopt) when
    // none is kept or the keyring cannot be used. done is called through
    // context's thread and never once context is gone.
    using ReadDone = std::function<void(const std::optional<QString>&)>;
    void read(const CalDavAccount& account, QObject* context, ReadDone done);
    // Keeps account's password; done(false) when the keyring refused it.
    void write(const CalDavAccount& account, QObject* context = nullptr, std::function<void(bool)> done = {});

    // For the command line, which has no windows to keep answering: runs
    // a loop of its own until read() answers. nullopt with problem empty
    // when the keyring holds no password.
    static std::optional<QString> ReadNow(const CalDavAccount& account, QString* problem);

    // A keyring that has not answered a read by then (a prompt nobody
    // sees, a bus that hangs) counts as none; its later answer still
    // updates state().
    static constexpr int AnswerWithinMs = 10000;

    // The entry's name: one password per user and server.
    static QString KeyFor(const CalDavAccount& account);
    static QString ServiceName() { return QStringLiteral("Tivomar"); }

signals:
    void stateChanged();

private:
    void setState(State state, const QString& problem);

    State state_ = State::Unknown;
    QString problem_;
};

}  // namespace tivomar
