#pragma once

#include <QObject>

class QSocketNotifier;

namespace tivomar {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the event loop: the
// handler only writes a byte to a socket pair.
class UnixSignals : public QObject {
    Q_OBJECT
public:
    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tivomar
