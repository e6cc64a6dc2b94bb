/*
 * SystemClock shifts real time by a fixed offset, so a moved clock keeps running at normal speed.
 */
#include "base/Clock.h"

namespace tivomar {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime().addMSecs(offsetMs_);
}

void SystemClock::startAt(const QDateTime& start)
{
    offsetMs_ = start.isValid() ? QDateTime::currentDateTime().msecsTo(start) : 0;
}

QDateTime ClockStartFromEnvironment()
{
    const QString text = qEnvironmentVariable("TIVOMAR_CLOCK");
    if (text.isEmpty())
        return {};
    QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        t = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(12, 0));
    return t;
}

}  // namespace tivomar
