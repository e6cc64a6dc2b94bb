#pragma once

#include <QDate>

#include <functional>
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

// Has insert append day's recurrent instances (InsertRecurrentInstances,
// through the commands) at most once per system date: the
// "General"/"LastRecurrentInject{Day,Month,Year}" keys remember the last run
// and are set to day before anything is inserted. Returns what insert
// returned; false when the day was done already.
bool InjectRecurrentTasks(SettingsFile& settings, const QDate& day, const QDate& today,
                          const std::function<bool(const QDate&)>& insert);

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
