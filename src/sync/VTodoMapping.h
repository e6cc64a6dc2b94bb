#pragma once

#include "sync/SyncedTask.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tivomar {

enum class VTodoKind {
    Task,       // a VTODO that reads as a task
    NotATask,   // a calendar object without a VTODO (an event, a journal)
    Malformed,  // not iCalendar, or a VTODO whose UID or dates cannot be read
};

struct VTodoRead {
    VTodoKind kind = VTodoKind::Malformed;
    SyncedTask task;  // only for Task
    QString problem;  // for the others: what is wrong, for the user
};

// The task in one calendar object resource (a VCALENDAR holding one VTODO
// and, for a repeating one, its overridden occurrences: the series itself
// is read). A VTODO names its day by DUE, else DTSTART; the reminder is the
// first alarm that goes off on that day.
VTodoRead ReadVTodo(const QByteArray& ics);

// Every VTODO of an iCalendar file (one per UID, as ReadVTodo reads it),
// and how many other components it holds; for an import.
struct VTodoFile {
    QList<VTodoRead> items;
    int otherComponents = 0;
    QString problem;  // set when the file is not iCalendar at all
};
VTodoFile ReadVTodoFile(const QByteArray& ics);

struct VTodoWrite {
    QByteArray ics;   // empty on failure
    QString problem;
    bool ok() const { return !ics.isEmpty(); }
};

// The calendar object for task. existing is the server's current object
// for it (empty for a new item): it is kept as it is except for the
// properties whose meaning differs from task, so what other clients put
// there (their own properties, alarms, relations, a finer priority, a due
// time) survives. stamp is written as DTSTAMP; task.lastModified as
// LAST-MODIFIED (stamp when unknown). Fails when existing cannot be read or
// is another item's.
VTodoWrite WriteVTodo(const SyncedTask& task, const QByteArray& existing, const QDateTime& stamp);

// A repeating item whose current occurrence is done, moved on as phone task
// apps do it: its start and due dates go to the rule's next occurrence on a
// later day, a COUNT shrinks by the occurrences passed, and the item is open
// again; the rule and everything else stay. nullopt when the item repeats by
// no rule or the rule has no later occurrence: the series is then done as a
// whole.
struct NextOccurrence {
    QByteArray ics;
    QDate day;  // the day the moved item reads as
};
std::optional<NextOccurrence> AdvanceRepeatingItem(const QByteArray& ics, const QDateTime& stamp);

// The task priority (1..5) that an iCalendar PRIORITY reads as: the values
// the export writes (9, 7, 5, 3, 1) and the ranges around them; 0 (not
// given) reads as Medium.
int TaskPriorityFromICalendar(int priority);

}  // namespace tivomar
