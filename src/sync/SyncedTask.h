#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace tivomar {

// A task as the calendar server and the sync see it: what one VTODO carries
// of a day task, without the store's row keys. The same shape holds the
// last synced version, this computer's task and the server's item, so that
// the three can be compared field by field.
struct SyncedTask {
    QString uuid;                    // the VTODO's UID
    QDate day;                       // invalid: the item names no day
    QString subject;
    bool done = false;
    QDateTime completed;             // UTC; invalid when not known
    int priority = 3;                // 1 Lowest .. 5 Highest
    QString category;                // the category's name; empty: none
    bool reminderUsed = false;
    QTime reminderTime;              // on the task's day
    std::optional<qint64> sortOrder; // place within the day
    QString notesText;               // the notes as plain text ('\n' line ends)
    QString notesRtf;                // the notes' RTF; empty: plain notes
    QDateTime lastModified;          // UTC; when the task last changed
    bool recurring = false;          // the item repeats (an RRULE or RDATE)
};

// The fields a merge treats as one unit each. Comparing two versions by
// field tells which side changed what.
enum class SyncedField { Day, Subject, Done, Priority, Category, Reminder, SortOrder, Notes };

constexpr SyncedField AllSyncedFields[] = {
    SyncedField::Day,      SyncedField::Subject,  SyncedField::Done,      SyncedField::Priority,
    SyncedField::Category, SyncedField::Reminder, SyncedField::SortOrder, SyncedField::Notes,
};

// Whether a and b hold the same value in field. The completion time belongs
// to Done, but only whether the task is done counts; an unused reminder's
// time does not count.
bool SameField(const SyncedTask& a, const SyncedTask& b, SyncedField field);

// Copies field (with what belongs to it) from from into to.
void CopyField(const SyncedTask& from, SyncedTask& to, SyncedField field);

// The field's name as the user reads it ("subject", "notes"...).
QString SyncedFieldName(SyncedField field);

}  // namespace tivomar
