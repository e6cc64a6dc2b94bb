#pragma once

#include <QApplication>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `open` (which runs a modal loop) and calls `drive` once with each
// modal window that comes up, the innermost last.
inline void WhileModal(const std::function<void()>& open, const std::function<void(QWidget*)>& drive)
{
    QList<QWidget*> seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && !seen.contains(modal)) {
            seen.append(modal);
            drive(modal);
        }
    });
    poll.start();
    open();
    poll.stop();
}
