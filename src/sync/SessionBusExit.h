#pragma once

namespace tivomar {

// The keyring's library reaches the session bus through GLib, whose shared
// connection ends the whole process when the bus goes away (a session
// ending, a test's own bus). Tivomar quits in its own order instead, and a
// keyring without its bus simply answers with an error. Called before the
// first use of the keyring; harmless without a bus.
void KeepRunningWhenSessionBusGoes();

}  // namespace tivomar
