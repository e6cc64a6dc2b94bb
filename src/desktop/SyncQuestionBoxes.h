#pragma once

#include <functional>
#include <optional>

#include "sync/SyncEngine.h"

class QWidget;

namespace tivomar {

struct RunState;

// The sync's questions as message boxes over the window in front. Answers
// given in advance (by "tivomar --sync --first-sync ...") are taken
// without asking. A quit closes the box as Cancel: the sync then changes
// nothing.
class SyncQuestionBoxes : public SyncQuestions {
public:
    SyncQuestionBoxes(const RunState& run, std::function<QWidget*()> owner);

    FirstSyncChoice firstSync(const QUrl& calendar) override;
    RemovalAnswer removals(int count, int total, bool serverLooksEmpty, const QString& snapshot) override;

    void setGiven(FirstSyncChoice first, std::optional<RemovalAnswer> removals)
    {
        givenFirst_ = first;
        givenRemovals_ = removals;
    }
    void clearGiven() { setGiven(FirstSyncChoice::None, std::nullopt); }

private:
    QWidget* owner() const;

    const RunState& run_;
    std::function<QWidget*()> owner_;
    FirstSyncChoice givenFirst_ = FirstSyncChoice::None;
    std::optional<RemovalAnswer> givenRemovals_;
};

}  // namespace tivomar
