#include "recurrence/RecurrenceCode.h"

#include "base/IniFile.h"

namespace tivomar {

QString RecurrenceCode(const QString& task)
{
    const qsizetype end = task.indexOf(u']');
    return end < 0 ? QString() : task.left(end + 1);
}

QString RecurrentSubject(const QString& task)
{
    const qsizetype end = task.indexOf(u']');
    return end < 0 ? task : task.mid(end + 1);
}

QString RecurrenceLabel(const QString& text)
{
    switch (static_cast<int>(ReadNumber(text))) {
    case 0: return QStringLiteral("Every day");
    case 1: return QStringLiteral("Every workday");
    case 2: return QStringLiteral("Every Sun and Sat");
    case 3: return QStringLiteral("Specified days");
    case 4: return QStringLiteral("Once a month");
    default: return QString();
    }
}

}  // namespace tivomar
