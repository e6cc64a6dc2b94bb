#pragma once

#include <QDate>
#include <QSet>
#include <QString>

namespace tivomar {

class DayListOps;
class SettingsFile;
class TaskDatabase;

// Whether a template's rule falls on day. Takes a template's Task text or
// just its code: only the part up to the first "]" counts, so a text
// without "]" (an empty code) falls on every day, like "0]" and unknown kinds.
bool RecurrenceFallsOn(const QString& code, const QDate& day);

// Appends to day's list every template that falls on it and whose subject
// the day does not already hold (letter case ignored). Runs at most once per
// system date: the "General"/"LastRecurrentInject{Day,Month,Year}" keys
// remember the last run and are set to day before anything is inserted.
// Returns whether any task was inserted.
bool InjectRecurrentTasks(TaskDatabase& db, DayListOps& ops, SettingsFile& settings,
                          const QDate& day, const QDate& today);

// Appends the instances as above without looking at or touching the keys,
// in one transaction (the caller's, when one is open).
bool InsertRecurrentInstances(TaskDatabase& db, DayListOps& ops, const QDate& day);

// The subjects the templates give their copies, case folded.
QSet<QString> RecurrentSubjects(TaskDatabase& db);

// The date the LastRecurrentInject keys hold; invalid when they hold none.
QDate LastRecurrentInjectDay(SettingsFile& settings);
// Sets the three keys to day in one rewrite of the settings file.
bool MarkRecurrentInjectDay(SettingsFile& settings, const QDate& day);

}  // namespace tivomar
