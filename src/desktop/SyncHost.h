#pragma once

#include "sync/CalDavClient.h"

namespace tivomar {

class Keyring;
class SyncRunner;

// The running program's sync, as the sync dialog sees it. The application
// implements it and owns the one runner.
class SyncHost {
public:
    virtual ~SyncHost() = default;

    // Null while no account is set.
    virtual SyncRunner* syncRunner() = 0;
    // The account to sync (its url is the calendar; the password stays in
    // memory) every minutes (0: only when asked); makes the runner on first use.
    virtual SyncRunner& UseSyncAccount(const CalDavAccount& account, int minutes) = 0;
    // Where the password is kept between sessions.
    virtual Keyring& keyring() = 0;
};

}  // namespace tivomar
