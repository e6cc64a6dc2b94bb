#pragma once

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "store/TaskRecord.h"

namespace tivomar {

class TaskDatabase;

// One step: its name for the menu; the rows' images before and after it
// stay in a temporary table of the connection under its number.
struct UndoStep {
    QString name;  // "Remove 3 Tasks"
    qint64 id = 0;
};

// The session's undo and redo of list changes. While a Recording lives,
// temporary triggers copy every task row the first time it is inserted,
// changed or deleted; when it ends, the rows' states before and after make
// one step. Undo puts back the fields the step changed (other later changes
// of those rows, such as typed notes, stay) and renumbers each touched day
// 1..n, in one transaction; redo does the same towards the after states.
// The images are taken and put back a statement at a time for all rows,
// and only columns the step changed are written back.
class UndoHistory {
public:
    explicit UndoHistory(TaskDatabase& db, int limit = 100);
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // Records the list changes committed while it lives as one step. Nested
    // recordings add to the outermost one. Never span a nested event loop:
    // the timers' own changes would join the step.
    class Recording {
    public:
        Recording(UndoHistory& history, QString name);
        ~Recording();
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;

    private:
        UndoHistory& history_;
    };

    bool canUndo() const { return !undo_.isEmpty(); }
    bool canRedo() const { return !redo_.isEmpty(); }
    QString undoName() const { return canUndo() ? undo_.last().name : QString(); }
    QString redoName() const { return canRedo() ? redo_.last().name : QString(); }

    // Each returns the days it touched (empty when there was nothing to do).
    // A DatabaseError leaves the rows and the history as they were.
    QSet<QDate> Undo();
    QSet<QDate> Redo();
    void clear();
    // The rows to show selected after the last Undo or Redo: those it put
    // back, else those it changed beyond their position, else those it moved.
    const QList<qint64>& touchedKeys() const { return touched_; }

    // Told whenever what Undo or Redo would do changes.
    void setChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

private:
    void begin(const QString& name);
    void end();
    void install();
    void setRecording(bool on);
    QSet<QDate> apply(const UndoStep& step, bool towardsBefore);
    void renameKey(qint64 from, qint64 to);
    void forget(const QList<UndoStep>& steps);
    void notify();

    TaskDatabase& db_;
    int limit_;
    int depth_ = 0;
    qint64 lastStep_ = 0;
    QString name_;
    QList<UndoStep> undo_;
    QList<UndoStep> redo_;
    QList<qint64> touched_;
    std::function<void()> listener_;
};

}  // namespace tivomar
