/*
 * Splits a template's Task text at its first "]" into the recurrence code and the subject, and
 * converts codes to and from RecurrenceRule values. Parse reads the kind from the first character,
 * Code writes the form the template dialog stores, and FallsOn tests a date against the rule.
 * RecurrenceLabel gives the template list's column text.
 */
#include "recurrence/RecurrenceCode.h"

#include "base/IniFile.h"

namespace tivomar {

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

QString RecurrenceCode(const QString& task)
{
    // Only the first "]" splits the text, so a subject may itself contain "]".
    const qsizetype end = task.indexOf(u']');
    return end < 0 ? QString() : task.left(end + 1);
}

QString RecurrentSubject(const QString& task)
{
    const qsizetype end = task.indexOf(u']');
    // Without "]" the whole text is the subject, matching the empty code RecurrenceCode returns.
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

RecurrenceRule RecurrenceRule::Parse(const QString& text)
{
    const QString code = RecurrenceCode(text);
    RecurrenceRule rule;
    if (code.isEmpty())
        return rule;
    switch (code.at(0).unicode()) {
    case u'1': rule.kind = Kind::Workdays; break;
    case u'2': rule.kind = Kind::Weekends; break;
    case u'3': {
        rule.kind = Kind::Weekdays;
        // The flags lie between the kind digit and the closing "]". For example, "31010000]" has
        // size 9, so mid(1, 7) gives "1010000": Monday and Wednesday are on.
        const QString flags = code.mid(1, code.size() - 2);
        for (int i = 0; i < 7; ++i)
            rule.weekdays[i] = i < flags.size() && flags.at(i) != u'0';
        break;
    }
    case u'4':
        rule.kind = Kind::MonthDay;
        // Only a four-character code with two digits is read. For example, "415]" gives 15, while
        // "45]" or "4ab]" gives -1.
        rule.monthDay = code.size() == 4 && isDigit(code.at(1)) && isDigit(code.at(2)) ? code.mid(1, 2).toInt() : -1;
        break;
    default: break;
    }
    return rule;
}

QString RecurrenceRule::Code() const
{
    switch (kind) {
    case Kind::Weekdays: {
        QString code = QStringLiteral("3");
        for (bool on : weekdays)
            code += on ? u'1' : u'0';
        return code + u']';
    }
    case Kind::MonthDay:
        // A monthDay of -1 is written as "00", the first day of the month.
        return QStringLiteral("4%1]").arg(std::max(monthDay, 0), 2, 10, QLatin1Char('0'));
    default:
        return QStringLiteral("%1]").arg(static_cast<int>(kind));
    }
}

bool RecurrenceRule::FallsOn(const QDate& day) const
{
    const int weekday = day.dayOfWeek();  // Monday 1 .. Sunday 7
    switch (kind) {
    case Kind::EveryDay: return true;
    case Kind::Workdays: return weekday <= 5;
    case Kind::Weekends: return weekday >= 6;
    case Kind::Weekdays: return weekdays[weekday - 1];
    case Kind::MonthDay:
        // "28" is the month's last day; larger values name the day value + 1,
        // which only months that have it contain.
        if (monthDay < 0)
            return false;
        if (monthDay == 28)
            return day.day() == day.daysInMonth();
        // The digits are zero-based. "00" is day 1 and "27" is day 28. A value such as "30" names
        // day 31, which only 31-day months have.
        return day.day() == monthDay + 1;
    }
    return true;
}

}  // namespace tivomar
