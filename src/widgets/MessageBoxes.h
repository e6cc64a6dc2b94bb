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
};

}  // namespace tivomar
