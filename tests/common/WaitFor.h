#pragma once

#include <QElapsedTimer>
#include <QThread>

#include <functional>

// Polls condition (without running an event loop) until it holds or ms
// have passed; for watching other processes.
inline bool waitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    return condition();
}
