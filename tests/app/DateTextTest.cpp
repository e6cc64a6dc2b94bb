/*
 * Checks DateText across four locales and years against exact strings, and that TimeText keeps the
 * seconds.
 */
#include <gtest/gtest.h>

#include "base/DateText.h"

using namespace tivomar;

// Dates shown or inserted keep four-digit years in every format; times
// carry their seconds.
TEST(DateText, FourDigitYearsAndSecondsInTheUsersFormat)
{
    // A locale, a date and the exact text DateText must give for it.
    struct Case {
        const char* locale;
        QDate date;
        const char* date_;
    };
    const Case cases[] = {
        {"en_US", QDate(1800, 1, 1), "1/1/1800"},
        {"en_US", QDate(2000, 1, 1), "1/1/2000"},
        {"de_DE", QDate(2027, 3, 1), "01.03.2027"},
        {"ja_JP", QDate(2027, 3, 1), "2027/03/01"},
    };
    for (const Case& c : cases) {
        const QLocale locale{QLatin1String(c.locale)};
        EXPECT_EQ(DateText(c.date, locale).toStdString(), c.date_) << c.locale;
        // Only ":07" is checked, as the hour and its form differ by locale.
        const QString time = TimeText(QTime(21, 5, 7), locale);
        EXPECT_TRUE(time.contains(QLatin1String(":07"))) << c.locale << ": " << time.toStdString();
    }
}
