#pragma once

#include <QApplication>

#include <functional>

namespace tivomar {

// The last net under every slot and event handler: an exception that
// escapes one is logged and handed on, never allowed to end the process
// (Qt's own event loop would terminate on it).
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);

    // Told the exception's text, from the event loop after the event.
    void setEscapeHandler(std::function<void(const QString&)> handler) { handler_ = std::move(handler); }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void escaped(const QString& text);

    std::function<void(const QString&)> handler_;
};

}  // namespace tivomar
