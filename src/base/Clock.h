#pragma once

#include <QDate>
#include <QDateTime>

namespace tivomar {

// The source of the current time. The program reads the time only through
// a Clock so that tests (and TIVOMAR_CLOCK) can move it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

// The system's local time, optionally shifted by a fixed offset.
class SystemClock : public Clock {
public:
    QDateTime now() const override;
    // Starts the clock at the given local time; it runs on from there.
    void startAt(const QDateTime& start);

private:
    qint64 offsetMs_ = 0;
};

// A clock that stands still until a test sets or advances it.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start) : now_(std::move(start)) {}
    QDateTime now() const override { return now_; }
    void set(const QDateTime& t) { now_ = t; }
    void advanceDays(qint64 d) { now_ = now_.addDays(d); }

private:
    QDateTime now_;
};

// Reads TIVOMAR_CLOCK ("yyyy-MM-ddTHH:mm:ss", local time) for starting the
// program at a chosen moment; invalid when unset or malformed.
QDateTime ClockStartFromEnvironment();

}  // namespace tivomar
