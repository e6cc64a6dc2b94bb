/*
 * Turns one quick add line into a QuickAddEntry by splitting it into whitespace tokens and letting
 * a Reader claim runs of them as category, priority, date or reminder time. The locale supplies
 * extra day and month names, German lead words, and the order and separator of its short numeric
 * date. These are rebuilt on each parse. read() walks the tokens left to right, tries each field
 * that is still empty in a fixed order, marks the tokens it takes and joins the unmarked ones into
 * the subject. QuickAddPreview turns an entry back into a one-line summary.
 */
#include "desktop/QuickAddParser.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

#include "base/DateText.h"

namespace tivomar {

namespace {

// Index p - 1 holds the name of priority p. priority() matches them in lower case after "!", and
// the preview uses them as they are.
const char* const kPriorityNames[] = {"Lowest", "Low", "Medium", "High", "Highest"};

// Stripping the trailing comma lets "tomorrow," match while raw keeps the comma for the subject.
struct Token {
    QString raw;   // as typed
    QString word;  // lower case, without a trailing comma or semicolon
};

QList<Token> tokenize(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QList<Token> tokens;
    for (const QString& raw : text.split(space, Qt::SkipEmptyParts)) {
        QString word = raw.toLower();
        while (!word.isEmpty() && (word.endsWith(u',') || word.endsWith(u';')))
            word.chop(1);
        tokens.append({raw, word});
    }
    return tokens;
}

// A name as written in running text: "Mo." and "März" compare as "mo" and "märz".
QString bare(QString word)
{
    // All trailing dots go, so "1.." is also read as "1".
    while (word.endsWith(u'.'))
        word.chop(1);
    return word;
}

// The words this locale adds to the English ones.
struct Vocabulary {
    QHash<QString, int> weekdays;  // 1 Monday .. 7 Sunday
    QHash<QString, int> months;    // 1 .. 12
    QStringList dateLead{QStringLiteral("on")};
    QStringList timeLead{QStringLiteral("at")};
    QStringList timeTail;
};

Vocabulary vocabularyFor(const QLocale& locale)
{
    Vocabulary v;
    // The English names are always present. The locale's names are added lower case and without
    // dots, and one that equals an English name simply overwrites the same number.
    const char* const days[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    for (int d = 1; d <= 7; ++d) {
        v.weekdays.insert(QLatin1String(days[d - 1]), d);
        // Full names only: short ones ("sat", "sun", "wed") are everyday words.
        v.weekdays.insert(bare(locale.dayName(d, QLocale::LongFormat).toLower()), d);
        v.weekdays.insert(bare(locale.standaloneDayName(d, QLocale::LongFormat).toLower()), d);
    }
    const char* const months[] = {"january", "february", "march",     "april",   "may",      "june",
                                  "july",    "august",   "september", "october", "november", "december"};
    for (int m = 1; m <= 12; ++m) {
        const QString name = QLatin1String(months[m - 1]);
        v.months.insert(name, m);
        // Short month names such as "mar" are safe here because month() is consulted only beside a
        // day number in dayAndMonth.
        v.months.insert(name.left(3), m);
        for (QLocale::FormatType f : {QLocale::LongFormat, QLocale::ShortFormat}) {
            v.months.insert(bare(locale.monthName(m, f).toLower()), m);
            v.months.insert(bare(locale.standaloneMonthName(m, f).toLower()), m);
        }
    }
    // "sept" is added by hand because left(3) gives only "sep".
    v.months.insert(QStringLiteral("sept"), 9);
    if (locale.language() == QLocale::German) {
        v.dateLead << QStringLiteral("am");
        v.timeLead << QStringLiteral("um");
        v.timeTail << QStringLiteral("uhr");
    }
    return v;
}

// The order of day, month and year in the locale's short numeric date, and
// its separator.
struct NumericFormat {
    QString order;  // "dMy", "Mdy", "ydM", ...
    QChar separator;
};

NumericFormat numericFormatFor(const QLocale& locale)
{
    NumericFormat f;
    // "dd.MM.yy" yields order "dMy" with separator '.', and "M/d/yy" yields "Mdy" with '/'. Only
    // the first letter of each kind counts.
    for (QChar c : locale.dateFormat(QLocale::ShortFormat)) {
        if ((c == u'd' || c == u'M' || c == u'y') && !f.order.contains(c))
            f.order += c;
        else if (f.separator.isNull() && !c.isLetter() && !c.isSpace())
            f.separator = c;
    }
    // A format lacking any of the three fields or a separator falls back to year-month-day with
    // '-'.
    if (f.order.size() != 3 || f.separator.isNull())
        return {QStringLiteral("yMd"), u'-'};
    return f;
}

class Reader {
public:
    Reader(const QString& text, const QDateTime& now, const QLocale& locale,
           const QList<CategoryRecord>& categories)
        : tokens_(tokenize(text)),
          today_(now.date()),
          vocabulary_(vocabularyFor(locale)),
          numeric_(numericFormatFor(locale)),
          categories_(categories)
    {
        // "#Home Office" before "#Home".
        std::stable_sort(categories_.begin(), categories_.end(), [](const auto& a, const auto& b) {
            // Names with more spaces come first, so the first match in category() is the longest
            // one. The stable sort keeps the given order among names of equal length.
            return a.name.simplified().count(u' ') > b.name.simplified().count(u' ');
        });
    }

    QuickAddEntry read()
    {
        QuickAddEntry e;
        // Marks the tokens claimed by a field; the unmarked ones form the subject.
        QList<bool> used(tokens_.size(), false);
        for (int i = 0; i < tokens_.size();) {
            int n = 0;
            // A field once set is not tried again, so a second "tomorrow" or "#x" stays in the
            // subject. A token that matches nothing moves the walk on by one.
            if (!e.category)
                n = category(i, e);
            if (!n && !e.priority)
                n = priority(i, e);
            if (!n && !e.day.isValid())
                n = date(i, e.day);
            if (!n && !e.reminder)
                n = time(i, e.reminder);
            if (!n) {
                ++i;
                continue;
            }
            for (int k = i; k < i + n; ++k)
                used[k] = true;
            i += n;
        }
        if (!e.day.isValid())
            e.day = today_;
        QStringList rest;
        for (int i = 0; i < tokens_.size(); ++i) {
            if (!used[i])
                rest << tokens_[i].raw;
        }
        // Joining words such as "pay rent, tomorrow" leave a comma behind.
        static const QRegularExpression ends(QStringLiteral("^[\\s,;:\\-\u2013\u2014]+|[\\s,;:\\-\u2013\u2014]+$"));
        // Leading and trailing spaces, commas, semicolons, colons and dashes are removed, then the
        // subject is cut to MaxTaskLength. "pay rent, tomorrow" leaves "pay rent," and ends as
        // "pay rent".
        e.subject = rest.join(u' ').remove(ends).left(MaxTaskLength);
        return e;
    }

private:
    // Past the end this returns an empty string, so look-aheads such as word(i + 2) need no bounds
    // check.
    QString word(int i) const { return i < tokens_.size() ? tokens_[i].word : QString(); }

    int category(int i, QuickAddEntry& e) const
    {
        if (!word(i).startsWith(u'#'))
            return 0;
        for (const CategoryRecord& c : categories_) {
            // For the category "Home Office", the tokens "#home office." match: the '#' is dropped
            // from the first word and trailing dots from the last, giving two tokens.
            const QStringList parts = c.name.simplified().toLower().split(u' ', Qt::SkipEmptyParts);
            if (parts.isEmpty() || i + parts.size() > tokens_.size())
                continue;
            bool match = true;
            for (int k = 0; k < parts.size() && match; ++k) {
                QString w = word(i + k);
                if (k == 0)
                    w.remove(0, 1);
                if (k == parts.size() - 1)
                    w = bare(w);
                match = w == parts[k];
            }
            if (match) {
                e.category = c;
                return static_cast<int>(parts.size());
            }
        }
        return 0;
    }

    int priority(int i, QuickAddEntry& e) const
    {
        // "!High." becomes "!high", whose part after '!' matches index 3, so the priority is 4.
        const QString w = bare(word(i));
        if (!w.startsWith(u'!'))
            return 0;
        for (int p = 1; p <= 5; ++p) {
            if (w.mid(1) == QLatin1String(kPriorityNames[p - 1]).toString().toLower()) {
                e.priority = p;
                return 1;
            }
        }
        return 0;
    }

    int date(int i, QDate& day) const
    {
        // A lead word such as "on" is taken only together with a date after it. On its own it
        // fails dateAt below and stays in the subject.
        if (vocabulary_.dateLead.contains(word(i))) {
            if (const int n = dateAt(i + 1, day))
                return n + 1;
        }
        return dateAt(i, day);
    }

    int dateAt(int i, QDate& day) const
    {
        if (i >= tokens_.size())
            return 0;
        const QString w = bare(word(i));
        // "tonight" sets only the day, not a reminder.
        if (w == QLatin1String("today") || w == QLatin1String("tonight")) {
            day = today_;
            return 1;
        }
        if (w == QLatin1String("tomorrow")) {
            day = today_.addDays(1);
            return 1;
        }
        if (w == QLatin1String("day") && word(i + 1) == QLatin1String("after")
            && bare(word(i + 2)) == QLatin1String("tomorrow")) {
            day = today_.addDays(2);
            return 3;
        }
        // "next" followed by anything else claims nothing, so "next year" stays in the subject.
        if (w == QLatin1String("next")) {
            const QString what = bare(word(i + 1));
            if (vocabulary_.weekdays.contains(what)) {
                day = nextWeekday(vocabulary_.weekdays.value(what));
                return 2;
            }
            if (what == QLatin1String("week")) {
                day = today_.addDays(7);
                return 2;
            }
            if (what == QLatin1String("month")) {
                day = today_.addMonths(1);
                return 2;
            }
            return 0;
        }
        // A bare weekday gives the same day as "next" with that weekday.
        if (vocabulary_.weekdays.contains(w)) {
            day = nextWeekday(vocabulary_.weekdays.value(w));
            return 1;
        }
        if (w == QLatin1String("in"))
            return inSpan(i, day);
        if (const int n = dayAndMonth(i, day))
            return n;
        return numericDate(i, day);
    }

    // The first such weekday after today: "friday" said on a Friday means next week's.
    QDate nextWeekday(int weekday) const
    {
        // With today a Wednesday (3) and Friday asked for (5), (5 - 3 + 7) % 7 = 2 days ahead; a
        // result of 0 becomes 7.
        int ahead = (weekday - today_.dayOfWeek() + 7) % 7;
        return today_.addDays(ahead == 0 ? 7 : ahead);
    }

    int inSpan(int i, QDate& day) const
    {
        const QString count = word(i + 1);
        bool ok = false;
        int n = count.toInt(&ok);
        // "in 0 days" gives today. Counts above 3650 are refused, and a plural unit loses its 's',
        // so "in 2 weeks" is 14 days ahead and takes 3 tokens.
        if (!ok && (count == QLatin1String("a") || count == QLatin1String("an") || count == QLatin1String("one"))) {
            n = 1;
            ok = true;
        }
        if (!ok || n < 0 || n > 3650)
            return 0;
        QString unit = bare(word(i + 2));
        if (unit.endsWith(u's'))
            unit.chop(1);
        if (unit == QLatin1String("day"))
            day = today_.addDays(n);
        else if (unit == QLatin1String("week"))
            day = today_.addDays(7 * n);
        else if (unit == QLatin1String("month"))
            day = today_.addMonths(n);
        else
            return 0;
        return 3;
    }

    // "1", "1st", "1." as a day of the month; 0 when it is none.
    static int dayNumber(const QString& w)
    {
        // The suffix is not checked against the number, so "1th" also reads as 1.
        static const QRegularExpression re(QStringLiteral("^(\\d{1,2})(st|nd|rd|th|\\.)?$"));
        const QRegularExpressionMatch m = re.match(w);
        if (!m.hasMatch())
            return 0;
        const int d = m.captured(1).toInt();
        return d >= 1 && d <= 31 ? d : 0;
    }

    int month(int i) const { return vocabulary_.months.value(bare(word(i)), 0); }

    // A four-digit year right after position i - 1, or 0.
    int yearAt(int i) const
    {
        static const QRegularExpression re(QStringLiteral("^(\\d{4})\\.?$"));
        const QRegularExpressionMatch m = re.match(word(i));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }

    // "1 March", "1st of March", "1. März", "March 1", "March 1st, 2027".
    int dayAndMonth(int i, QDate& day) const
    {
        int d = 0, m = 0, n = 0;
        // "1st of March 2027" takes 3 tokens for the day and month plus 1 for the year. "March
        // 1st, 2027" takes 2 + 1, because the comma was stripped from "1st,".
        if ((d = dayNumber(word(i)))) {
            int k = i + 1;
            if (word(k) == QLatin1String("of"))
                ++k;
            if (!(m = month(k)))
                return 0;
            n = k - i + 1;
        } else if ((m = month(i)) && (d = dayNumber(word(i + 1)))) {
            n = 2;
        } else {
            return 0;
        }
        const int year = yearAt(i + n);
        // A day the month lacks, such as "31 April", claims nothing and its words stay in the
        // subject.
        return resolve(year, m, d, day) ? n + (year ? 1 : 0) : 0;
    }

    int numericDate(int i, QDate& day) const
    {
        const QString w = word(i);
        static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
        // ISO dates are read whatever the locale, and an invalid one is refused without trying the
        // locale's format.
        if (const QRegularExpressionMatch m = iso.match(w); m.hasMatch()) {
            const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            if (!d.isValid())
                return 0;
            day = d;
            return 1;
        }
        // With the order "dMy" and '.', "20.3.27" gives day 20, month 3 and year 2027. "20.3."
        // drops its empty last part and reads with the order "dM".
        QStringList parts = w.split(numeric_.separator);
        if (parts.size() > 1 && parts.last().isEmpty())
            parts.removeLast();  // "20.3."
        if (parts.size() < 2 || parts.size() > 3)
            return 0;
        static const QRegularExpression digits(QStringLiteral("^\\d{1,4}$"));
        for (const QString& p : parts) {
            if (!digits.match(p).hasMatch())
                return 0;
        }
        const QString order = parts.size() == 3 ? numeric_.order : QString(numeric_.order).remove(u'y');
        int d = 0, m = 0, y = 0;
        for (int k = 0; k < parts.size(); ++k) {
            const int value = parts[k].toInt();
            if (order[k] == u'd')
                d = value;
            else if (order[k] == u'M')
                m = value;
            else
                y = parts[k].size() <= 2 ? 2000 + value : value;
        }
        return resolve(y, m, d, day) ? 1 : 0;
    }

    // Without a year, the next such day from today on.
    bool resolve(int year, int m, int d, QDate& day) const
    {
        // Without a year, a day that has already passed this year moves to the same day next year.
        QDate found(year ? year : today_.year(), m, d);
        if (!year && found.isValid() && found < today_)
            found = QDate(today_.year() + 1, m, d);
        if (!found.isValid())
            return false;
        day = found;
        return true;
    }

    int time(int i, std::optional<QTime>& at) const
    {
        // Only after "at" (or "um") is a bare hour accepted. Elsewhere a number needs a colon,
        // am/pm or "uhr" after it.
        if (vocabulary_.timeLead.contains(word(i))) {
            if (const int n = timeAt(i + 1, at, true))
                return n + 1;
        }
        return timeAt(i, at, false);
    }

    static int meridiem(const QString& w)
    {
        if (w == QLatin1String("am") || w == QLatin1String("a.m."))
            return 1;
        if (w == QLatin1String("pm") || w == QLatin1String("p.m."))
            return 2;
        return 0;
    }

    int timeAt(int i, std::optional<QTime>& at, bool bareHour) const
    {
        if (i >= tokens_.size())
            return 0;
        const QString w = word(i);
        if (bare(w) == QLatin1String("noon")) {
            at = QTime(12, 0);
            return 1;
        }
        static const QRegularExpression clock(
            QStringLiteral("^(\\d{1,2})(?::(\\d{2}))?(?::(\\d{2}))?(am|pm|a\\.m\\.|p\\.m\\.)?$"));
        const QRegularExpressionMatch m = clock.match(w);
        if (!m.hasMatch())
            return 0;
        int n = 1;
        int half = meridiem(m.captured(4));
        // A separate "pm" token counts as one more claimed token, so "6 pm" takes 2.
        if (!half && (half = meridiem(word(i + 1))))
            ++n;
        const bool colon = !m.captured(2).isEmpty();
        const bool tail = vocabulary_.timeTail.contains(bare(word(i + n)));
        if (!colon && !half && !tail && !bareHour)
            return 0;  // a plain number: "read 5 pages"
        int h = m.captured(1).toInt();
        const int min = m.captured(2).toInt();
        const int sec = m.captured(3).toInt();
        if (half) {
            if (h < 1 || h > 12)
                return 0;
            // 12 am becomes 0, 12 pm stays 12 and 6 pm becomes 18. Hour 0 or 13 with am/pm is
            // refused.
            h = (h % 12) + (half == 2 ? 12 : 0);
        }
        const QTime t(h, min, sec);
        // "25:00" or "9:75" makes an invalid QTime and claims nothing.
        if (!t.isValid())
            return 0;
        at = t;
        // With German vocabulary, "um 9 uhr" takes the lead word, the hour and the tail: 3 tokens.
        return n + (tail ? 1 : 0);
    }

    QList<Token> tokens_;
    QDate today_;
    Vocabulary vocabulary_;
    NumericFormat numeric_;
    QList<CategoryRecord> categories_;
};

}  // namespace

QString QuickAddEntry::reminderText() const
{
    // 18:30 is stored as "183000".
    return reminder ? reminder->toString(QStringLiteral("HHmmss")) : EmptyFieldText();
}

QuickAddEntry ParseQuickAdd(const QString& text, const QDateTime& now, const QLocale& locale,
                            const QList<CategoryRecord>& categories)
{
    return Reader(text, now, locale, categories).read();
}

QString QuickAddPreview(const QuickAddEntry& entry, const QLocale& locale)
{
    QStringList parts;
    // The parts are joined with a middle dot, and the subject appears in curly quotes or as a
    // placeholder when empty.
    parts << (entry.subject.isEmpty() ? QStringLiteral("No subject yet")
                                      : QStringLiteral("\u201C%1\u201D").arg(entry.subject));
    parts << locale.dayName(entry.day.dayOfWeek(), QLocale::LongFormat) + QStringLiteral(", ")
                 + DateText(entry.day, locale);
    parts << (entry.reminder ? QStringLiteral("reminder at %1").arg(locale.toString(*entry.reminder, QLocale::ShortFormat))
                             : QStringLiteral("no reminder"));
    // The priority name is always English; only the weekday, date and time follow the locale.
    parts << QStringLiteral("priority %1").arg(QLatin1String(kPriorityNames[entry.priorityOrDefault() - 1]));
    parts << (entry.category ? QStringLiteral("category %1").arg(entry.category->name) : QStringLiteral("no category"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

}  // namespace tivomar
