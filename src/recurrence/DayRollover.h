#pragma once

#include <QDate>

#include <functional>

namespace tivomar {

class Prompter;
class SettingsFile;

// The change of day: each day that passed since the last one seen gets the
// undone tasks of the day before (when "AutoGetTasks" is on) and its
// recurrent tasks. Lives beside the injection it drives; the windows only
// watch the days go by.
class DayRollover {
public:
    // More passed days than this ask before stepping through them.
    static constexpr qint64 DaysWithoutQuestion = 50;

    // One day's work, stored as one command: the carry-over into day, its
    // recurrent instances, and whether Undo can take it back. False when it
    // was not stored (a held file, an error already reported).
    using DayStep = std::function<bool(const QDate& day, bool carryOver, bool inject, bool undoable)>;

    DayRollover(DayStep step, SettingsFile& settings, Prompter& prompts);

    // How often, at most, the walk rewrites the injection keys while it runs.
    static constexpr int MarkIntervalMs = 250;

    struct Hooks {
        // Before the day's work: the day, its number (1-based) and how many
        // days the walk steps through.
        std::function<void(const QDate& day, qint64 index, qint64 count)> dayReached;
        std::function<bool()> leaving;  // a quit stops the walk after the current day
    };

    // Returns the day to remember as the last one seen: today once every
    // passed day is done; the last day done when a quit stopped the walk;
    // lastSeen unchanged when a quit came at the question. Days skipped at
    // the question, or a clock set back, move nothing, and the injection
    // then counts as done for today.
    //
    // Each day's carry-over and injection is one command; a day that could
    // not be stored ends the walk at the day before it. The injection
    // keys are written after a day's commit, never before it: at most every
    // MarkIntervalMs while the walk runs, and for the last day done. So after
    // a crash they name a day whose work is stored (perhaps a little behind
    // the last one stored); the only day injected again is today, where the
    // subject check finds the instances already there.
    QDate Advance(const QDate& lastSeen, const QDate& today, const Hooks& hooks);

    // True while the passed-days question is open (the tick must not ask twice).
    bool asking() const { return asking_; }

private:
    DayStep step_;
    SettingsFile& settings_;
    Prompter& prompts_;
    bool asking_ = false;
};

}  // namespace tivomar
