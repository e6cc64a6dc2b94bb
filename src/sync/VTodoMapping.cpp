/*
 * Converts between a SyncedTask and one VTODO in iCalendar text using libical. Reading parses the
 * text, picks the series' VTODO, and rejects an item whose key properties libical flagged. It maps
 * DUE or DTSTART, status, priority, the first category, the alarm on the task's day, the sort
 * order and the notes with their RTF. Writing either builds a new calendar or edits the server's
 * item in place, rewriting only the fields that differ from what the item already reads as, so
 * properties from other clients survive. AdvanceRepeatingItem moves a repeating item to its next
 * occurrence.
 */
#include "sync/VTodoMapping.h"

#include "export/ICalendar.h"

#include <QCryptographicHash>
#include <QStringList>

#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace tivomar {

namespace {

// FindX looks this name up ignoring case.
const char* const SortOrderName = "X-APPLE-SORT-ORDER";
// The notes' RTF, as "<SHA-256 of the plain text>:<base64 of the RTF>": it
// stands only while DESCRIPTION is still the text it was written with.
const char* const NotesRtfName = "X-TIVOMAR-NOTES-RTF";

// Properties whose damage makes an item unreadable for us rather than
// merely poorer.
const char* const OwnProperties[] = {"UID", "DTSTART", "DUE", "COMPLETED", "STATUS", "PRIORITY",
                                     "LAST-MODIFIED", "DTSTAMP"};

struct ComponentFree {
    // Lets a Component free the whole tree along with its root.
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// libical's default may abort on a parse error; the server's data must
// never end the process.
void QuietLibical()
{
    // The static initializer runs this setting once per process, whichever thread calls first.
    static const bool done = [] {
        icalerror_set_errors_are_fatal(0);
        return true;
    }();
    (void)done;
}

Component Parse(const QByteArray& ics)
{
    QuietLibical();
    // libical reads up to the first NUL; one inside the data would hide the rest.
    if (ics.contains('\0'))
        return nullptr;
    icalcomponent* c = icalcomponent_new_from_string(ics.constData());
    // The global error number is cleared; problems found while parsing are read later from the
    // X-LIC-ERROR properties that LibicalProblems looks for.
    icalerror_clear_errno();
    return Component(c);
}

QString Utf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

QString NormalLineEnds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Runs after the "\r\n" pass, so a pair becomes one '\n' and only a lone '\r' is handled here.
    text.replace(u'\r', u'\n');
    return text;
}

bool IsUtc(const icaltimetype& t)
{
    // UTC shows either as libical's UTC flag or as its UTC zone object.
    return icaltime_is_utc(t) || (t.zone && t.zone == icaltimezone_get_utc_timezone());
}

// A time value as a local date and time: dates at midnight, floating times
// as written, zoned and UTC times converted to this computer's zone.
QDateTime LocalMoment(const icaltimetype& t)
{
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t))
        return QDateTime();
    const QDate date(t.year, t.month, t.day);
    if (t.is_date)
        return QDateTime(date, QTime(0, 0));
    // A floating time, with no zone and not UTC, is kept as the wall time written.
    if (!t.zone && !IsUtc(t))
        return QDateTime(date, QTime(t.hour, t.minute, t.second));
    const icaltimezone* zone = t.zone ? t.zone : icaltimezone_get_utc_timezone();
    // A DUE at 23:30 UTC falls on the next day in a zone ahead of UTC, so the task's day depends
    // on this computer's zone.
    return QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(t, zone)).toLocalTime();
}

QDateTime UtcMoment(const icaltimetype& t)
{
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t))
        return QDateTime();
    if (!t.zone && !IsUtc(t))
        return LocalMoment(t).toUTC();
    const icaltimezone* zone = t.zone ? t.zone : icaltimezone_get_utc_timezone();
    return QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(t, zone), Qt::UTC);
}

icaltimetype IcalUtc(const QDateTime& time)
{
    // The 0 makes a date-time rather than a date; seconds are kept.
    return icaltime_from_timet_with_zone(time_t(time.toSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone());
}

icaltimetype IcalDate(const QDate& day)
{
    // Starting from a null date leaves is_date set, so the value is written as a DATE with no
    // time.
    icaltimetype t = icaltime_null_date();
    t.year = day.year();
    t.month = day.month();
    t.day = day.day();
    return t;
}

icalproperty* FindX(icalcomponent* c, const char* name)
{
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY)) {
        if (qstricmp(icalproperty_get_x_name(p), name) == 0)
            return p;
    }
    return nullptr;
}

void RemoveAll(icalcomponent* c, icalproperty_kind kind)
{
    // The first remaining match is taken each time, so the walk never continues from a property
    // that was just freed.
    while (icalproperty* p = icalcomponent_get_first_property(c, kind)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

void RemoveX(icalcomponent* c, const char* name)
{
    while (icalproperty* p = FindX(c, name)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

void AddX(icalcomponent* c, const char* name, const QString& value)
{
    icalproperty* p = icalproperty_new_x(value.toUtf8().constData());
    icalproperty_set_x_name(p, name);
    icalcomponent_add_property(c, p);
}

QStringList Categories(icalcomponent* todo)
{
    QStringList names;
    for (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_CATEGORIES_PROPERTY); p;
         p = icalcomponent_get_next_property(todo, ICAL_CATEGORIES_PROPERTY)) {
        // One CATEGORIES value may list several comma-separated names, and blanks are dropped, so
        // "Work, ,Home" gives Work and Home.
        for (const QString& name : Utf8(icalproperty_get_categories(p)).split(u',')) {
            if (!name.trimmed().isEmpty())
                names << name.trimmed();
        }
    }
    return names;
}

QByteArray TextDigest(const QString& text)
{
    // A hex digest, compared against the prefix of the RTF property.
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// The start and the due moment an alarm may be related to.
struct AlarmAnchors {
    QDateTime start;
    QDateTime due;
};

AlarmAnchors Anchors(icalcomponent* todo)
{
    AlarmAnchors a;
    // An anchor stays invalid when its property is missing.
    if (icalcomponent_get_first_property(todo, ICAL_DTSTART_PROPERTY))
        a.start = LocalMoment(icalcomponent_get_dtstart(todo));
    if (icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY))
        a.due = LocalMoment(icalcomponent_get_due(todo));
    return a;
}

// When alarm goes off, in local time; invalid when it cannot be told.
QDateTime AlarmMoment(icalcomponent* alarm, const AlarmAnchors& anchors)
{
    icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
    if (!trigger)
        return QDateTime();
    const icaltriggertype t = icalproperty_get_trigger(trigger);
    if (icaltriggertype_is_bad_trigger(t))
        return QDateTime();
    // An absolute trigger stands on its own; only a relative duration needs an anchor.
    if (!icaltime_is_null_time(t.time))
        return LocalMoment(t.time);
    icalparameter* related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
    // Without a RELATED parameter, the trigger counts from the start.
    const bool fromEnd = related && icalparameter_get_related(related) == ICAL_RELATED_END;
    const QDateTime anchor = fromEnd ? anchors.due : anchors.start;
    if (!anchor.isValid())
        return QDateTime();
    // A start at 09:00 and a trigger of -PT15M give 08:45.
    return anchor.addSecs(icaldurationtype_as_int(t.duration));
}

// The alarm that reads as the task's reminder: the first one that goes off
// on the task's day.
icalcomponent* ReminderAlarm(icalcomponent* todo, const QDate& day)
{
    if (!day.isValid())
        return nullptr;
    const AlarmAnchors anchors = Anchors(todo);
    for (icalcomponent* a = icalcomponent_get_first_component(todo, ICAL_VALARM_COMPONENT); a;
         a = icalcomponent_get_next_component(todo, ICAL_VALARM_COMPONENT)) {
        // An alarm whose moment cannot be told has an invalid date and never matches.
        if (AlarmMoment(a, anchors).date() == day)
            return a;
    }
    return nullptr;
}

QString LibicalProblems(icalcomponent* todo)
{
    QStringList found;
    for (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(todo, ICAL_XLICERROR_PROPERTY)) {
        const QString text = Utf8(icalproperty_get_xlicerror(p));
        for (const char* name : OwnProperties) {
            // libical's error text is matched on " NAME property", such as " DUE property", to
            // tell which property it failed to read.
            if (text.contains(QStringLiteral(" %1 property").arg(QLatin1String(name)))) {
                found << text;
                break;
            }
        }
    }
    return found.join(QStringLiteral("; "));
}

VTodoRead ReadTodo(icalcomponent* todo)
{
    VTodoRead out;
    const QString problems = LibicalProblems(todo);
    // Damage to one of OwnProperties rejects the whole item rather than reading it with lost
    // values.
    if (!problems.isEmpty()) {
        out.problem = problems;
        return out;
    }
    SyncedTask& task = out.task;
    task.uuid = Utf8(icalcomponent_get_uid(todo));
    if (task.uuid.isEmpty()) {
        out.problem = QStringLiteral("The to-do has no UID.");
        return out;
    }
    // libical lets impossible dates (a 13th month) through.
    const bool hasDue = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY);
    const bool hasStart = icalcomponent_get_first_property(todo, ICAL_DTSTART_PROPERTY);
    // The day is the date of the local moment, so a zoned time can fall on a different day than
    // the one written.
    const QDate due = hasDue ? LocalMoment(icalcomponent_get_due(todo)).date() : QDate();
    const QDate start = hasStart ? LocalMoment(icalcomponent_get_dtstart(todo)).date() : QDate();
    if ((hasDue && !due.isValid()) || (hasStart && !start.isValid())) {
        out.problem = QStringLiteral("The to-do's DUE or DTSTART is no real date.");
        return out;
    }
    // DUE wins when both are present; an item with neither gives the task an invalid day.
    task.day = hasDue ? due : start;
    task.subject = NormalLineEnds(Utf8(icalcomponent_get_summary(todo)));

    icalproperty* completed = icalcomponent_get_first_property(todo, ICAL_COMPLETED_PROPERTY);
    icalproperty* percent = icalcomponent_get_first_property(todo, ICAL_PERCENTCOMPLETE_PROPERTY);
    const icalproperty_status status = icalcomponent_get_first_property(todo, ICAL_STATUS_PROPERTY)
        ? icalcomponent_get_status(todo)
        : ICAL_STATUS_NONE;
    // Without STATUS, a COMPLETED property or a percent of 100 or more means done. Otherwise
    // STATUS alone decides, so IN-PROCESS with a COMPLETED property reads as not done.
    if (status == ICAL_STATUS_NONE)
        task.done = completed || (percent && icalproperty_get_percentcomplete(percent) >= 100);
    else
        task.done = status == ICAL_STATUS_COMPLETED;
    // A completion time is kept only for a done task.
    if (task.done && completed)
        task.completed = UtcMoment(icalproperty_get_completed(completed));

    if (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_PRIORITY_PROPERTY))
        task.priority = TaskPriorityFromICalendar(icalproperty_get_priority(p));
    const QStringList categories = Categories(todo);
    // Only the first category is the task's; WriteCategory keeps the others.
    if (!categories.isEmpty())
        task.category = categories.first();

    if (icalcomponent* alarm = ReminderAlarm(todo, task.day)) {
        task.reminderUsed = true;
        // Only the time is used: the alarm was chosen because it goes off on the task's day.
        task.reminderTime = AlarmMoment(alarm, Anchors(todo)).time();
    }
    if (icalproperty* p = FindX(todo, SortOrderName)) {
        bool ok = false;
        // A value that is not a whole number is ignored and leaves no sort order.
        const qint64 order = QByteArray(icalproperty_get_x(p)).trimmed().toLongLong(&ok);
        if (ok)
            task.sortOrder = order;
    }

    task.notesText = NormalLineEnds(Utf8(icalcomponent_get_description(todo)));
    if (icalproperty* p = FindX(todo, NotesRtfName)) {
        const QByteArray value = QByteArray(icalproperty_get_x(p)).trimmed();
        const qsizetype colon = value.indexOf(':');
        // The RTF is taken only when its digest matches the current DESCRIPTION, so a plain-text
        // edit made by another client drops the RTF that no longer fits; bad base64 drops it too.
        if (colon > 0 && value.left(colon) == TextDigest(task.notesText)) {
            const auto decoded = QByteArray::fromBase64Encoding(value.mid(colon + 1),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                task.notesRtf = QString::fromUtf8(*decoded);
        }
    }

    if (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_LASTMODIFIED_PROPERTY))
        task.lastModified = UtcMoment(icalproperty_get_lastmodified(p));
    // DTSTAMP stands in when LAST-MODIFIED is missing or unreadable.
    if (!task.lastModified.isValid()) {
        if (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_DTSTAMP_PROPERTY))
            task.lastModified = UtcMoment(icalproperty_get_dtstamp(p));
    }
    task.recurring = icalcomponent_get_first_property(todo, ICAL_RRULE_PROPERTY)
        || icalcomponent_get_first_property(todo, ICAL_RDATE_PROPERTY);
    out.kind = VTodoKind::Task;
    return out;
}

// The VTODO that stands for the task in root: the series rather than an
// overridden occurrence. Null when root holds none.
icalcomponent* MasterTodo(icalcomponent* root)
{
    // The root may itself be a bare VTODO.
    if (icalcomponent_isa(root) == ICAL_VTODO_COMPONENT)
        return root;
    icalcomponent* first = nullptr;
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VTODO_COMPONENT)) {
        // The series is the VTODO without a RECURRENCE-ID; if every VTODO has one, the first is
        // used.
        if (!icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
            return c;
        if (!first)
            first = c;
    }
    return first;
}

const QString NotICalendar = QStringLiteral("The data is not iCalendar.");

// The fields' writers: each replaces only what belongs to its field.

void WriteDay(icalcomponent* todo, const SyncedTask& task)
{
    // DURATION goes as well, because the item gets a DUE and the iCalendar standard does not allow
    // both together.
    RemoveAll(todo, ICAL_DTSTART_PROPERTY);
    RemoveAll(todo, ICAL_DUE_PROPERTY);
    RemoveAll(todo, ICAL_DURATION_PROPERTY);
    // An invalid day leaves the item with no date at all.
    if (!task.day.isValid())
        return;
    icalcomponent_add_property(todo, icalproperty_new_dtstart(IcalDate(task.day)));
    // DTSTART and DUE both carry the day as a DATE, so ReadTodo gets the same day from either one.
    icalcomponent_add_property(todo, icalproperty_new_due(IcalDate(task.day)));
}

void WriteSubject(icalcomponent* todo, const SyncedTask& task)
{
    RemoveAll(todo, ICAL_SUMMARY_PROPERTY);
    if (!task.subject.isEmpty())
        icalcomponent_add_property(todo, icalproperty_new_summary(task.subject.toUtf8().constData()));
}

void WriteDone(icalcomponent* todo, const SyncedTask& task, const QDateTime& stamp)
{
    RemoveAll(todo, ICAL_COMPLETED_PROPERTY);
    icalproperty* percent = icalcomponent_get_first_property(todo, ICAL_PERCENTCOMPLETE_PROPERTY);
    const bool hasStatus = icalcomponent_get_first_property(todo, ICAL_STATUS_PROPERTY) != nullptr;
    if (task.done) {
        // The completion time falls back to the task's change time, then to stamp.
        const QDateTime when = task.completed.isValid() ? task.completed
            : task.lastModified.isValid()               ? task.lastModified
                                                        : stamp;
        icalcomponent_set_status(todo, ICAL_STATUS_COMPLETED);
        icalcomponent_add_property(todo, icalproperty_new_completed(IcalUtc(when)));
        RemoveAll(todo, ICAL_PERCENTCOMPLETE_PROPERTY);
        icalcomponent_add_property(todo, icalproperty_new_percentcomplete(100));
        return;
    }
    // An item in progress elsewhere keeps its status and its share done.
    if (!hasStatus || icalcomponent_get_status(todo) == ICAL_STATUS_COMPLETED)
        icalcomponent_set_status(todo, ICAL_STATUS_NEEDSACTION);
    // Without STATUS, a percent of 100 would read back as done, so it is removed; a lower share
    // stays.
    if (percent && icalproperty_get_percentcomplete(percent) >= 100)
        RemoveAll(todo, ICAL_PERCENTCOMPLETE_PROPERTY);
}

void WritePriority(icalcomponent* todo, const SyncedTask& task)
{
    RemoveAll(todo, ICAL_PRIORITY_PROPERTY);
    // The 1..5 priority goes through ICalendarPriority to iCalendar's scale.
    icalcomponent_add_property(todo, icalproperty_new_priority(ICalendarPriority(task.priority)));
}

void WriteCategory(icalcomponent* todo, const SyncedTask& task)
{
    // Other clients' further categories stay after ours.
    QStringList names = Categories(todo);
    // The first category is this task's; it is replaced, or dropped when the task has none.
    if (!names.isEmpty())
        names.removeFirst();
    if (!task.category.isEmpty())
        names.prepend(task.category);
    RemoveAll(todo, ICAL_CATEGORIES_PROPERTY);
    for (const QString& name : names)
        icalcomponent_add_property(todo, icalproperty_new_categories(name.toUtf8().constData()));
}

// The reminder is told relative to the start (or the due moment when the
// item has no start), so moving the day moves it along.
void WriteReminder(icalcomponent* todo, const SyncedTask& task, icalcomponent* oldAlarm)
{
    // The anchors come from the item as it is now, so for a moved day WriteDay must already have
    // run.
    const AlarmAnchors anchors = Anchors(todo);
    const bool fromEnd = !anchors.start.isValid();
    const QDateTime anchor = fromEnd ? anchors.due : anchors.start;
    // With neither a start nor a due moment a relative trigger cannot be told, so the alarm is
    // removed as for no reminder.
    if (!task.reminderUsed || !task.day.isValid() || !anchor.isValid()) {
        if (oldAlarm) {
            icalcomponent_remove_component(todo, oldAlarm);
            icalcomponent_free(oldAlarm);
        }
        return;
    }
    // A DATE start reads as midnight, so a 09:30 reminder on the same day gives an offset of 34200
    // seconds.
    const qint64 offset = anchor.secsTo(QDateTime(task.day, task.reminderTime));
    icaltriggertype trigger = icaltriggertype_from_int(int(offset));
    icalproperty* triggerProperty = icalproperty_new_trigger(trigger);
    icalproperty_add_parameter(triggerProperty, icalparameter_new_related(fromEnd ? ICAL_RELATED_END
                                                                                  : ICAL_RELATED_START));
    // An existing alarm keeps its action, its description and its other properties; only the
    // trigger is replaced.
    icalcomponent* alarm = oldAlarm;
    if (alarm) {
        RemoveAll(alarm, ICAL_TRIGGER_PROPERTY);
    } else {
        alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        const QString text = task.subject.isEmpty() ? QStringLiteral("Reminder") : task.subject;
        icalcomponent_add_property(alarm, icalproperty_new_description(text.toUtf8().constData()));
        icalcomponent_add_component(todo, alarm);
    }
    icalcomponent_add_property(alarm, triggerProperty);
}

void WriteSortOrder(icalcomponent* todo, const SyncedTask& task)
{
    RemoveX(todo, SortOrderName);
    if (task.sortOrder)
        AddX(todo, SortOrderName, QString::number(*task.sortOrder));
}

void WriteNotes(icalcomponent* todo, const SyncedTask& task)
{
    RemoveAll(todo, ICAL_DESCRIPTION_PROPERTY);
    // The RTF property is removed whenever the notes are written, so it never keeps a digest of
    // old text.
    RemoveX(todo, NotesRtfName);
    const QString text = NormalLineEnds(task.notesText);
    if (!text.isEmpty())
        icalcomponent_add_property(todo, icalproperty_new_description(text.toUtf8().constData()));
    if (!task.notesRtf.isEmpty()) {
        AddX(todo, NotesRtfName,
             QString::fromLatin1(TextDigest(text) + ':' + task.notesRtf.toUtf8().toBase64()));
    }
}

void SetStamp(icalcomponent* todo, icalproperty_kind kind, const QDateTime& time)
{
    RemoveAll(todo, kind);
    icalproperty* p = kind == ICAL_DTSTAMP_PROPERTY ? icalproperty_new_dtstamp(IcalUtc(time))
        : kind == ICAL_CREATED_PROPERTY            ? icalproperty_new_created(IcalUtc(time))
                                                   : icalproperty_new_lastmodified(IcalUtc(time));
    icalcomponent_add_property(todo, p);
}

QByteArray Text(icalcomponent* root)
{
    // The string from the _r call belongs to the caller, so it is freed here once copied.
    char* text = icalcomponent_as_ical_string_r(root);
    QByteArray out(text ? text : "");
    std::free(text);
    return out;
}

QDate PlainDate(const icaltimetype& t) { return QDate(t.year, t.month, t.day); }

// Dates an EXDATE leaves out of the series.
QList<QDate> ExcludedDays(icalcomponent* todo)
{
    QList<QDate> days;
    for (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(todo, ICAL_EXDATE_PROPERTY))
        days << PlainDate(icalproperty_get_exdate(p));
    return days;
}

void ShiftDays(icalcomponent* todo, icalproperty_kind kind, int days)
{
    icalproperty* p = icalcomponent_get_first_property(todo, kind);
    if (!p)
        return;
    icaltimetype t = kind == ICAL_DTSTART_PROPERTY ? icalproperty_get_dtstart(p) : icalproperty_get_due(p);
    // icaltime_adjust normalizes the result, so moving past the end of a month carries into the
    // next month.
    icaltime_adjust(&t, days, 0, 0, 0);
    if (kind == ICAL_DTSTART_PROPERTY)
        icalproperty_set_dtstart(p, t);
    else
        icalproperty_set_due(p, t);
}

}  // namespace

int TaskPriorityFromICalendar(int priority)
{
    // 0 (undefined in iCalendar) and values out of range give the middle value 3. Otherwise 1-2
    // map to 5, 3-4 to 4, 5 to 3, 6-7 to 2 and 8-9 to 1.
    if (priority <= 0 || priority > 9)
        return 3;
    if (priority <= 2)
        return 5;
    if (priority <= 4)
        return 4;
    if (priority == 5)
        return 3;
    if (priority <= 7)
        return 2;
    return 1;
}

VTodoRead ReadVTodo(const QByteArray& ics)
{
    VTodoRead out;
    const Component root = Parse(ics);
    if (!root) {
        out.problem = NotICalendar;
        return out;
    }
    icalcomponent* todo = MasterTodo(root.get());
    if (!todo) {
        // With no VTODO, a root that is not a calendar, or a calendar holding any component,
        // counts as not a task; only an empty calendar counts as malformed.
        const bool hasOther = icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT
            || icalcomponent_get_first_component(root.get(), ICAL_ANY_COMPONENT);
        out.kind = hasOther ? VTodoKind::NotATask : VTodoKind::Malformed;
        out.problem = hasOther ? QStringLiteral("The item is not a to-do (an event or a journal entry).")
                               : QStringLiteral("The calendar holds nothing.");
        return out;
    }
    return ReadTodo(todo);
}

VTodoFile ReadVTodoFile(const QByteArray& ics)
{
    VTodoFile out;
    const Component root = Parse(ics);
    if (!root) {
        out.problem = NotICalendar;
        return out;
    }
    QStringList seen;
    auto visit = [&](icalcomponent* calendar) {
        for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(c);
            // Time zones support the other components and are not counted as items.
            if (kind == ICAL_VTIMEZONE_COMPONENT)
                continue;
            if (kind != ICAL_VTODO_COMPONENT) {
                ++out.otherComponents;
                continue;
            }
            // Overridden occurrences travel with their series.
            if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
                continue;
            VTodoRead read = ReadTodo(c);
            // A UID already read as a task is skipped, so the first VTODO with that UID is the one
            // kept.
            if (read.kind == VTodoKind::Task && seen.contains(read.task.uuid))
                continue;
            seen << read.task.uuid;
            out.items << read;
        }
    };
    const icalcomponent_kind kind = icalcomponent_isa(root.get());
    if (kind == ICAL_VTODO_COMPONENT) {
        out.items << ReadTodo(root.get());
    } else if (kind == ICAL_VCALENDAR_COMPONENT) {
        visit(root.get());
    } else if (kind == ICAL_XROOT_COMPONENT) {
        // Several calendars one after the other.
        for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
            visit(c);
    } else {
        // A root of any other kind counts as one non-task component.
        ++out.otherComponents;
    }
    return out;
}

VTodoWrite WriteVTodo(const SyncedTask& task, const QByteArray& existing, const QDateTime& stamp)
{
    VTodoWrite out;
    if (task.uuid.isEmpty()) {
        out.problem = QStringLiteral("The task has no UID.");
        return out;
    }
    QuietLibical();
    Component root;
    icalcomponent* todo = nullptr;
    SyncedTask old;
    // An empty existing item means the task is new to the server.
    bool fresh = existing.isEmpty();
    if (fresh) {
        root.reset(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
        icalcomponent_add_property(root.get(), icalproperty_new_version("2.0"));
        icalcomponent_add_property(root.get(), icalproperty_new_prodid("-//Tivomar//Tivomar " TIVOMAR_VERSION "//EN"));
        todo = icalcomponent_new(ICAL_VTODO_COMPONENT);
        icalcomponent_add_component(root.get(), todo);
        icalcomponent_add_property(todo, icalproperty_new_uid(task.uuid.toUtf8().constData()));
        // CREATED is set only when the item is new.
        SetStamp(todo, ICAL_CREATED_PROPERTY, stamp);
    } else {
        root = Parse(existing);
        todo = root ? MasterTodo(root.get()) : nullptr;
        if (!todo) {
            out.problem = QStringLiteral("The server's item cannot be read as a to-do.");
            return out;
        }
        // The existing item is read exactly as ReadTodo would read it later, so differs compares
        // the task with what the server currently says.
        const VTodoRead read = ReadTodo(todo);
        if (read.kind != VTodoKind::Task) {
            out.problem = read.problem;
            return out;
        }
        if (read.task.uuid != task.uuid) {
            out.problem = QStringLiteral("The server's item belongs to another task (UID %1).").arg(read.task.uuid);
            return out;
        }
        old = read.task;
        // The parser's error markers are removed so they are not written back to the server.
        RemoveAll(todo, ICAL_XLICERROR_PROPERTY);
    }
    // The old alarm is found by the old day, before WriteDay changes the anchors.
    icalcomponent* oldAlarm = fresh ? nullptr : ReminderAlarm(todo, old.day);
    // For a new item every field is written.
    auto differs = [&](SyncedField field) { return fresh || !SameField(old, task, field); };
    if (differs(SyncedField::Day))
        WriteDay(todo, task);
    if (differs(SyncedField::Subject))
        WriteSubject(todo, task);
    if (differs(SyncedField::Done))
        WriteDone(todo, task, stamp);
    if (differs(SyncedField::Priority))
        WritePriority(todo, task);
    if (differs(SyncedField::Category))
        WriteCategory(todo, task);
    // A moved day also rewrites the reminder, because its offset counts from the new start.
    if (differs(SyncedField::Reminder) || differs(SyncedField::Day))
        WriteReminder(todo, task, oldAlarm);
    if (differs(SyncedField::SortOrder))
        WriteSortOrder(todo, task);
    if (differs(SyncedField::Notes))
        WriteNotes(todo, task);
    SetStamp(todo, ICAL_DTSTAMP_PROPERTY, stamp);
    // The item's LAST-MODIFIED is the task's own change time when known, so the merge's timing
    // survives the round trip.
    SetStamp(todo, ICAL_LASTMODIFIED_PROPERTY, task.lastModified.isValid() ? task.lastModified : stamp);
    out.ics = Text(root.get());
    if (out.ics.isEmpty())
        out.problem = QStringLiteral("The to-do could not be written.");
    return out;
}

std::optional<NextOccurrence> AdvanceRepeatingItem(const QByteArray& ics, const QDateTime& stamp)
{
    const Component root = Parse(ics);
    icalcomponent* todo = root ? MasterTodo(root.get()) : nullptr;
    // Only an RRULE makes an item advance; an item with RDATE alone gives nullopt.
    icalproperty* ruleProperty = todo ? icalcomponent_get_first_property(todo, ICAL_RRULE_PROPERTY) : nullptr;
    if (!ruleProperty)
        return std::nullopt;
    // The rule counts from the start; an item without one repeats from its due date.
    const bool hasStart = icalcomponent_get_first_property(todo, ICAL_DTSTART_PROPERTY);
    if (!hasStart && !icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY))
        return std::nullopt;
    const icaltimetype anchor = hasStart ? icalcomponent_get_dtstart(todo) : icalcomponent_get_due(todo);
    if (icaltime_is_null_time(anchor) || !PlainDate(anchor).isValid())
        return std::nullopt;
    icalrecurrencetype rule = icalproperty_get_rrule(ruleProperty);
    if (rule.freq == ICAL_NO_RECURRENCE)
        return std::nullopt;

    const QDate current = PlainDate(anchor);
    const QList<QDate> excluded = ExcludedDays(todo);
    QDate next;
    int passed = 0;  // occurrences before the next one, the current included
    // The iterator starts at the anchor, so its first results are the current occurrence and any
    // others on or before that day.
    icalrecur_iterator* it = icalrecur_iterator_new(rule, anchor);
    if (!it)
        return std::nullopt;
    // A rule of every second would take long to leave the day: give up
    // rather than hang, and let the series be done as a whole.
    constexpr int MostSteps = 100000;
    for (int step = 0; step < MostSteps; ++step) {
        const icaltimetype t = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(t))
            break;
        const QDate day = PlainDate(t);
        // Example: for a daily rule with tomorrow excluded, the current day and tomorrow each add
        // to passed, giving 2, and next is the day after tomorrow.
        if (day > current && !excluded.contains(day)) {
            next = day;
            break;
        }
        // Excluded days count as passed too, since they also use up the rule's COUNT.
        ++passed;
    }
    icalrecur_iterator_free(it);
    if (!next.isValid())
        return std::nullopt;
    // COUNT=5 with one passed occurrence becomes 4. At COUNT=1 the result is 0, so nullopt lets
    // the series be done as a whole.
    if (rule.count > 0) {
        // The moved start is the first occurrence the shrunk count covers.
        rule.count -= std::max(passed, 1);
        if (rule.count <= 0)
            return std::nullopt;
        icalproperty_set_rrule(ruleProperty, rule);
    }

    // Start and due move by the same number of days, which keeps the distance between them.
    const int days = int(current.daysTo(next));
    ShiftDays(todo, ICAL_DTSTART_PROPERTY, days);
    ShiftDays(todo, ICAL_DUE_PROPERTY, days);
    // The moved item is open again: its completion time, status and percent are reset.
    RemoveAll(todo, ICAL_COMPLETED_PROPERTY);
    icalcomponent_set_status(todo, ICAL_STATUS_NEEDSACTION);
    RemoveAll(todo, ICAL_PERCENTCOMPLETE_PROPERTY);
    SetStamp(todo, ICAL_DTSTAMP_PROPERTY, stamp);
    SetStamp(todo, ICAL_LASTMODIFIED_PROPERTY, stamp);

    NextOccurrence out;
    out.ics = Text(root.get());
    // Read back so the day returned is worked out the same way as for any other item.
    const VTodoRead moved = ReadTodo(todo);
    if (out.ics.isEmpty() || moved.kind != VTodoKind::Task)
        return std::nullopt;
    out.day = moved.task.day;
    return out;
}

}  // namespace tivomar
