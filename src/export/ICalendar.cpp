/*
 * Builds an RFC 5545 calendar of to-dos from the task store, along with the text helpers it uses.
 * WriteICalendar drives a Calendar that collects folded lines into one byte array: the header
 * lines, one VTODO for each task of each day in the range, then, when templates are asked for, one
 * repeating VTODO per recurrent template, and the closing line. While the day loop runs it records
 * each written subject, case folded, by day. The template pass reads that record to leave those
 * days out of each series, so tasks must be written before templates.
 */
#include "export/ICalendar.h"

#include "notes/RtfReader.h"
#include "recurrence/RecurrenceCode.h"
#include "store/TaskDatabase.h"
#include "store/TaskIdentity.h"
#include "store/TaskRecord.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTextDocument>
#include <QTime>
#include <QTimeZone>

namespace tivomar {

namespace {

// Indexed like RecurrenceRule::weekdays, so index 0 gives MO and index 6 gives SU.
const char* const DayNames[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

QString DateValue(const QDate& day)
{
    return day.toString(QStringLiteral("yyyyMMdd"));
}

// The QDateTime is converted to UTC before formatting, so a local time comes out shifted and
// carries the trailing Z.
QString UtcValue(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// The reminder's time of day; invalid when the task has none.
QTime ReminderTime(const TaskRecord& task)
{
    // A task without a reminder, or whose stored text does not parse as HHmmss, yields an invalid
    // time, which alarm() takes as no alarm.
    if (!task.reminderUsed)
        return QTime();
    return QTime::fromString(ShownFieldText(task.reminderTime), QStringLiteral("HHmmss"));
}

// Accumulates the output bytes. The category map is read once at construction and the stamp
// formatted once, so every component shares them. take() hands the bytes out by move, so it
// belongs at the very end.
class Calendar {
public:
    Calendar(TaskDatabase& db, const QDateTime& stamp)
        : db_(db), categories_(db.CategoryMap()), stamp_(UtcValue(stamp))
    {
    }

    // Every content line is folded and ended with CRLF here, so no caller writes line ends itself.
    void line(const QString& text) { out_ += ICalendarLine(text); }

    // The fields a task and a template share. The UID is the task's own
    // identity, so another calendar that reads the file again meets the
    // same to-dos; without a stored change time the export's own is used.
    void common(const TaskRecord& task, const std::optional<TaskIdentity>& id, const QString& fallbackUid,
                const QString& subject)
    {
        // Without a stored identity the key gives a stable fallback: key 42 becomes
        // "tivomar-task-42" for a task or "tivomar-template-42" for a template.
        line(QStringLiteral("UID:") + (id ? id->uuid : fallbackUid));
        // Without a METHOD, DTSTAMP is when the to-do last changed.
        const QString modified = id && id->modified.isValid() ? UtcValue(id->modified) : stamp_;
        line(QStringLiteral("DTSTAMP:") + modified);
        // LAST-MODIFIED appears only when a real change time exists; the export stamp is never
        // written as one.
        if (id && id->modified.isValid())
            line(QStringLiteral("LAST-MODIFIED:") + modified);
        line(QStringLiteral("SUMMARY:") + ICalendarText(subject));
        line(QStringLiteral("PRIORITY:%1").arg(ICalendarPriority(task.priority)));
        // A category ID missing from the map, or a category whose shown name is empty, writes no
        // CATEGORIES line.
        const auto category = categories_.constFind(task.category);
        const QString name = category == categories_.cend() ? QString() : ShownFieldText(category->name);
        if (!name.isEmpty())
            line(QStringLiteral("CATEGORIES:") + ICalendarText(name));
        // Notes become plain text through the shared scratch_ document and are trimmed, so notes
        // holding only formatting or white space write no DESCRIPTION.
        const QString notes = task.notes ? NotesPlainText(*task.notes, scratch_).trimmed() : QString();
        if (!notes.isEmpty())
            line(QStringLiteral("DESCRIPTION:") + ICalendarText(notes));
    }

    // An alarm at the reminder time of the day the to-do is for, as a
    // floating time like the day itself.
    void alarm(const TaskRecord& task, const QString& subject, bool fromStart)
    {
        const QTime at = ReminderTime(task);
        if (!at.isValid())
            return;
        line(QStringLiteral("BEGIN:VALARM"));
        line(QStringLiteral("ACTION:DISPLAY"));
        // An empty subject still gives the alarm a visible text.
        line(QStringLiteral("DESCRIPTION:") + ICalendarText(subject.isEmpty() ? QStringLiteral("Reminder") : subject));
        // The trigger is an offset from midnight of the DATE it is related to: a reminder of
        // 093000 gives PT9H30M0S, which fires at half past nine on that day.
        line(QStringLiteral("TRIGGER;RELATED=%1:PT%2H%3M%4S")
                 .arg(fromStart ? QStringLiteral("START") : QStringLiteral("END"))
                 .arg(at.hour())
                 .arg(at.minute())
                 .arg(at.second()));
        line(QStringLiteral("END:VALARM"));
    }

    void task(const TaskRecord& task)
    {
        const QString subject = ShownFieldText(task.task);
        const std::optional<TaskIdentity> id = IdentityOf(db_, task.key);
        line(QStringLiteral("BEGIN:VTODO"));
        common(task, id, QStringLiteral("tivomar-task-%1").arg(task.key), subject);
        // Calendar servers find a to-do by its start when asked for a day.
        line(QStringLiteral("DTSTART;VALUE=DATE:") + DateValue(task.date));
        // DTSTART and DUE hold the same DATE, so the to-do covers exactly its one day.
        line(QStringLiteral("DUE;VALUE=DATE:") + DateValue(task.date));
        if (task.done) {
            line(QStringLiteral("STATUS:COMPLETED"));
            // Ticked before the time was kept: the day it was for, at noon.
            const QDateTime ticked = id && id->completed && id->completed->isValid()
                ? *id->completed
                : QDateTime(task.date, QTime(12, 0));
            // The noon fallback is a local time, which UtcValue converts like a stored completion
            // time.
            line(QStringLiteral("COMPLETED:") + UtcValue(ticked));
            line(QStringLiteral("PERCENT-COMPLETE:100"));
        } else {
            line(QStringLiteral("STATUS:NEEDS-ACTION"));
        }
        // Related to END, the DUE date, which is the task's own day.
        alarm(task, subject, false);
        line(QStringLiteral("END:VTODO"));
    }

    // exported: the days of the range with the subjects their lists hold,
    // case folded: a day whose list already holds the template's copy is
    // left out of the series, or a calendar would show that day twice.
    void recurrent(const TaskRecord& task, const QDate& from, const QHash<QDate, QSet<QString>>& exported)
    {
        const QString rule = ICalendarRecurrence(task.task);
        // A template whose code yields no rule is not written at all.
        if (rule.isEmpty())
            return;
        // The first occurrence starts the series, as a repeating to-do needs.
        const RecurrenceRule parsed = RecurrenceRule::Parse(task.task);
        QDate start = from;
        // Searches at most 400 days forward from the first day of the range for a day the rule
        // covers. The from date itself counts when it matches.
        for (int i = 0; i < 400 && !parsed.FallsOn(start); ++i)
            start = start.addDays(1);
        // If no day matches within that reach, the template is skipped.
        if (!parsed.FallsOn(start))
            return;
        const QString subject = RecurrentSubject(ShownFieldText(task.task));
        const QString folded = subject.toCaseFolded();
        QStringList copies;
        for (auto it = exported.cbegin(); it != exported.cend(); ++it) {
            // Only days on or after the series start that the rule produces are excluded; a
            // matching subject on a day the series skips needs no EXDATE.
            if (it.key() >= start && parsed.FallsOn(it.key()) && it.value().contains(folded))
                copies.append(DateValue(it.key()));
        }
        // QHash iteration has no order. The yyyyMMdd strings sort in date order, so the EXDATE
        // list comes out chronological.
        copies.sort();
        line(QStringLiteral("BEGIN:VTODO"));
        common(task, IdentityOf(db_, task.key), QStringLiteral("tivomar-template-%1").arg(task.key), subject);
        line(QStringLiteral("DTSTART;VALUE=DATE:") + DateValue(start));
        line(QStringLiteral("RRULE:") + rule);
        if (!copies.isEmpty())
            line(QStringLiteral("EXDATE;VALUE=DATE:") + copies.join(u','));
        line(QStringLiteral("STATUS:NEEDS-ACTION"));
        // Related to START, because a template has a DTSTART but no DUE.
        alarm(task, subject, true);
        line(QStringLiteral("END:VTODO"));
    }

    QByteArray take() { return std::move(out_); }

private:
    TaskDatabase& db_;
    QHash<int, CategoryRecord> categories_;
    QString stamp_;
    QTextDocument scratch_;
    QByteArray out_;
};

}  // namespace

QString ICalendarText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u';': out += QStringLiteral("\\;"); break;
        case u',': out += QStringLiteral("\\,"); break;
        // A CR directly followed by LF is dropped, so the pair becomes one escaped newline: a, CR,
        // LF, b comes out as a, backslash, n, b. A lone CR also becomes backslash n.
        case u'\r':
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                break;
            out += QStringLiteral("\\n");
            break;
        case u'\n':
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator: out += QStringLiteral("\\n"); break;
        default:
            // Tab and characters from 0x20 upward pass through, except DEL; all other control
            // characters are dropped.
            if (c.unicode() == u'\t' || (c.unicode() >= 0x20 && c.unicode() != 0x7F))
                out += c;
        }
    }
    return out;
}

// Folds by UTF-8 bytes. The first line takes 75 octets, and each continuation takes 74 after its
// leading space. For example, 200 ASCII bytes give lines of 75, 74 and 51 bytes.
QByteArray ICalendarLine(const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + utf8.size() / 70 * 3 + 2);
    qsizetype start = 0;
    qsizetype room = 75;  // a continuation line's leading space counts
    while (utf8.size() - start > room) {
        qsizetype end = start + room;
        // Back to the first byte of a character.
        while (end > start && (uchar(utf8.at(end)) & 0xC0) == 0x80)
            --end;
        out += utf8.mid(start, end - start);
        out += "\r\n ";
        start = end;
        room = 74;
    }
    out += utf8.mid(start);
    out += "\r\n";
    return out;
}

int ICalendarPriority(int priority)
{
    // 11 − 2p maps 1 to 9, 3 to 5 and 5 to 1, so a higher task priority gives the smaller, more
    // urgent iCalendar number.
    return priority >= 1 && priority <= 5 ? 11 - 2 * priority : 0;
}

QString ICalendarRecurrence(const QString& code)
{
    const RecurrenceRule rule = RecurrenceRule::Parse(code);
    switch (rule.kind) {
    case RecurrenceRule::Kind::EveryDay: return QStringLiteral("FREQ=DAILY");
    case RecurrenceRule::Kind::Workdays: return QStringLiteral("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR");
    case RecurrenceRule::Kind::Weekends: return QStringLiteral("FREQ=WEEKLY;BYDAY=SA,SU");
    case RecurrenceRule::Kind::Weekdays: {
        QStringList days;
        for (int i = 0; i < 7; ++i) {
            if (rule.weekdays[i])
                days << QLatin1String(DayNames[i]);
        }
        // No weekday flag set gives an empty rule, which drops the template.
        return days.isEmpty() ? QString() : QStringLiteral("FREQ=WEEKLY;BYDAY=") + days.join(u',');
    }
    case RecurrenceRule::Kind::MonthDay:
        // monthDay counts from zero except that 28 becomes -1, the last day of each month. So 0
        // gives BYMONTHDAY=1, 27 gives 28, 29 gives 30 and 30 gives 31.
        if (rule.monthDay == 28)
            return QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=-1");
        // Days past 31 are in no month.
        if (rule.monthDay < 0 || rule.monthDay > 30)
            return QString();
        return QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=%1").arg(rule.monthDay + 1);
    }
    return QString();
}

QByteArray WriteICalendar(TaskDatabase& db, const ICalendarRange& range, const QDateTime& stamp)
{
    Calendar cal(db, stamp);
    cal.line(QStringLiteral("BEGIN:VCALENDAR"));
    cal.line(QStringLiteral("VERSION:2.0"));
    cal.line(QStringLiteral("PRODID:-//Tivomar//Tivomar " TIVOMAR_VERSION "//EN"));
    cal.line(QStringLiteral("CALSCALE:GREGORIAN"));
    QHash<QDate, QSet<QString>> exported;
    // Days run from..to inclusive. An invalid from writes no day tasks at all.
    for (QDate day = range.from; day.isValid() && day <= range.to; day = day.addDays(1)) {
        for (const TaskRecord& task : db.DayTasks(day, true)) {
            cal.task(task);
            // The case-folded subjects are only read by recurrent(), so they are gathered only
            // when templates are written.
            if (range.templates)
                exported[day].insert(ShownFieldText(task.task).toCaseFolded());
        }
    }
    if (range.templates) {
        for (const TaskRecord& task : db.DayTasks(RecurrentTemplateDate(), true))
            cal.recurrent(task, range.from.isValid() ? range.from : stamp.date(), exported);
    }
    cal.line(QStringLiteral("END:VCALENDAR"));
    return cal.take();
}

}  // namespace tivomar
