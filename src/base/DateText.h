#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

namespace tivomar {

// A date in the user's short format, always with four-digit years, so that
// 1800 and 2000 read differently.
QString DateText(const QDate& date, const QLocale& locale = QLocale());
// A time of day in the user's short format, with seconds.
QString TimeText(const QTime& time, const QLocale& locale = QLocale());

}  // namespace tivomar
