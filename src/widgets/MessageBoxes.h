#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "base/Prompter.h"

namespace tivomar {

// Message boxes of the program. Tests queue the next answers; a queued
// answer is taken without showing anything, and what would have been shown
// is recorded.
class MessageBoxes : public Prompter {
public:
    struct Shown {
        QString text;
        QString title;
        MsgIcon icon;
        MsgButtons buttons;
    };

    void setParentWidget(QWidget* parent) { parent_ = parent; }
    MsgAnswer message(const QString& text, const QString& title, MsgIcon icon,
                      MsgButtons buttons) override;

    // Once the program is quitting no box is shown: nothing would close it.
    // What would have been told goes to standard error, and a question is
    // answered No (the answer that changes nothing). A box already open
    // when the quit comes is closed by the quit; its answer is No as well.
    void setQuitting(bool quitting) { quitting_ = quitting; }
    bool quitting() const { return quitting_; }

    void setNextAnswer(MsgAnswer answer) { queued_.append(answer); }
    // When set, every message is answered this way (tests that do not care).
    void setAutoAnswer(MsgAnswer answer) { auto_ = answer; hasAuto_ = true; }
    void clearAutoAnswer() { hasAuto_ = false; }
    bool hasQueuedAnswers() const { return !queued_.isEmpty() || hasAuto_; }
    const QList<Shown>& shown() const { return shown_; }
    void clearShown() { shown_.clear(); }

private:
    QPointer<QWidget> parent_;
    QList<MsgAnswer> queued_;
    QList<Shown> shown_;
    MsgAnswer auto_ = MsgAnswer::Ok;
    bool hasAuto_ = false;
    bool quitting_ = false;
};

}  // namespace tivomar
