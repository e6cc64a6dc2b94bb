/*
 * Formats dates and times in the locale's short formats, widened to four-digit years and to
 * seconds.
 */
#include "base/DateText.h"

#include <QRegularExpression>

namespace tivomar {

QString DateText(const QDate& date, const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy"))) {
        static const QRegularExpression shortYear(QStringLiteral("y+"));
        // Every run of y becomes yyyy, so dd/MM/yy turns into dd/MM/yyyy.
        format.replace(shortYear, QStringLiteral("yyyy"));
    }
    return locale.toString(date, format);
}

QString TimeText(const QTime& time, const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1Char('s'))) {
        static const QRegularExpression minutes(QStringLiteral("mm"));
        // HH:mm becomes HH:mm:ss; any s already in the format, even inside literal text, skips
        // this step.
        format.replace(minutes, QStringLiteral("mm:ss"));
    }
    return locale.toString(time, format);
}

}  // namespace tivomar
