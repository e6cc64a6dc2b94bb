#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

namespace tivomar {

class TaskDatabase;

// What an iCalendar export holds: the tasks of the days from..to and,
// when asked, the recurrent templates as repeating to-dos.
struct ICalendarRange {
    QDate from;
    QDate to;
    bool templates = false;
};

// text escaped as an iCalendar TEXT value: backslash, semicolon, comma and
// line breaks; other control characters are dropped.
QString ICalendarText(const QString& text);

// One content line with its CRLF, folded so that no line is longer than 75
// octets of UTF-8 and no character is split.
QByteArray ICalendarLine(const QString& line);

// The iCalendar PRIORITY of a task's priority (1 Lowest .. 5 Highest):
// 9, 7, 5, 3, 1; 0 (undefined) for any other value.
int ICalendarPriority(int priority);

// The RRULE value of a template's recurrence code; empty when the code
// names no day at all (such a template is left out).
QString ICalendarRecurrence(const QString& code);

// The calendar (RFC 5545) of range: one VTODO per task, its UID the task's
// UUID (the same in every export), with when it last changed and when it
// was ticked. stamp, the export time, stands in where no change time is
// stored. Throws DatabaseError.
QByteArray WriteICalendar(TaskDatabase& db, const ICalendarRange& range, const QDateTime& stamp);

}  // namespace tivomar
