#pragma once

#include <QDate>

#include <functional>

namespace tivomar {

class DayListOps;
class Prompter;
class SettingsFile;
class TaskDatabase;

// The change of day: each day that passed since the last one seen gets the
// undone tasks of the day before (when "AutoGetTasks" is on) and its
// recurrent tasks. Lives beside the injection it drives; the windows only
// watch the days go by.
class DayRollover {
public:
    // More passed days than this ask before stepping through them.
    static constexpr qint64 DaysWithoutQuestion = 50;

    DayRollover(TaskDatabase& db, DayListOps& ops, SettingsFile& settings, Prompter& prompts);

    struct Hooks {
        std::function<void(const QDate& day)> dayReached;  // before the day's work
        std::function<bool()> leaving;                     // a quit stops the walk
    };

    // Returns the day to remember as the last one seen: today once every
    // passed day is done; lastSeen unchanged when a quit came first. Days
    // skipped at the question, or a clock set back, move nothing, and the
    // injection then counts as done for today.
    QDate Advance(const QDate& lastSeen, const QDate& today, const Hooks& hooks);

    // True while the passed-days question is open (the tick must not ask twice).
    bool asking() const { return asking_; }

private:
    TaskDatabase& db_;
    DayListOps& ops_;
    SettingsFile& settings_;
    Prompter& prompts_;
    bool asking_ = false;
};

}  // namespace tivomar
