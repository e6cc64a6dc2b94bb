/*
 * Wraps each event delivery so an escaping exception makes notify return false, is written to
 * standard error, and is passed to the escape handler afterwards.
 */
#include "app/GuardedApplication.h"

#include <QTimer>

#include <cstdio>
#include <exception>

namespace tivomar {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        escaped(QString::fromUtf8(e.what()));
    } catch (...) {
        escaped(QStringLiteral("an unknown error"));
    }
    return false;
}

void GuardedApplication::escaped(const QString& text)
{
    std::fprintf(stderr, "Tivomar: an action failed and was stopped: %s\n", qPrintable(text));
    std::fflush(stderr);
    if (!handler_)
        return;
    // A zero timer runs the handler from the event loop after this delivery has unwound; handler_
    // is checked again at that point.
    QTimer::singleShot(0, this, [this, text] {
        if (handler_)
            handler_(text);
    });
}

}  // namespace tivomar
