#pragma once

#include <QObject>

#include <atomic>
#include <functional>

namespace tivomar {

// Runs work on context's thread and waits for it, from any thread. Unlike a
// blocking queued call it gives up once stop is set while the work has not
// begun (then the work never runs), so a thread that waits for the caller
// to finish, as a quit does, cannot deadlock with it. Runs work directly on
// context's own thread or without a context. Returns whether work ran.
bool CallOnThread(QObject* context, const std::function<void()>& work, const std::atomic<bool>& stop);

}  // namespace tivomar
