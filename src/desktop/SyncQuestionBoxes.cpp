/*
 * Asks the sync engine's two questions as modal message boxes and turns the clicked button into
 * the engine's answer: how to join the lists on a first sync, and whether to drop tasks the server
 * no longer has. An answer set through setGiven is returned at once, with no box shown. The
 * RunState exit flag is checked before and after each box, so a quit yields the answer that
 * changes nothing.
 */
#include "desktop/SyncQuestionBoxes.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "base/Prompter.h"
#include "base/RunState.h"

namespace tivomar {

namespace {

// Each button gets an object name so it can be looked up by name, as the box itself can.
QPushButton* addButton(QMessageBox& box, const QString& text, const char* name, QMessageBox::ButtonRole role)
{
    QPushButton* button = box.addButton(text, role);
    button->setObjectName(QLatin1String(name));
    return button;
}

}  // namespace

SyncQuestionBoxes::SyncQuestionBoxes(const RunState& run, std::function<QWidget*()> owner)
    : run_(run), owner_(std::move(owner))
{
}

QWidget* SyncQuestionBoxes::owner() const
{
    // An open dialog is preferred as parent so the box stacks over it; the callback may give null,
    // leaving the box without a parent.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return owner_ ? owner_() : nullptr;
}

FirstSyncChoice SyncQuestionBoxes::firstSync(const QUrl& calendar)
{
    // When exiting with nothing given, this returns None, the same as Cancel; a given choice is
    // still returned during exit.
    if (givenFirst_ != FirstSyncChoice::None || run_.Exiting)
        return givenFirst_;
    QMessageBox box(QMessageBox::Question, AppTitle(),
                    QStringLiteral("This is the first sync of these tasks with the calendar \"%1\".\n\n"
                                   "Merge both lists, keep this computer's tasks (the calendar is made the same), "
                                   "or keep the server's tasks (this computer's list is made the same)?\n\n"
                                   "A copy of this computer's tasks is kept in the Backups folder.")
                        .arg(calendar.toDisplayString()),
                    QMessageBox::NoButton, owner());
    box.setObjectName(QStringLiteral("msgFirstSync"));
    // Plain text, so a calendar name holding markup characters is shown as typed.
    box.setTextFormat(Qt::PlainText);
    QPushButton* merge = addButton(box, QStringLiteral("&Merge both"), "cmdMergeBoth", QMessageBox::AcceptRole);
    QPushButton* local =
        addButton(box, QStringLiteral("Keep this &computer's tasks"), "cmdKeepLocal", QMessageBox::AcceptRole);
    QPushButton* server =
        addButton(box, QStringLiteral("Keep the &server's tasks"), "cmdKeepServer", QMessageBox::AcceptRole);
    QPushButton* cancel = addButton(box, QStringLiteral("Cancel"), "cmdCancel", QMessageBox::RejectRole);
    box.setDefaultButton(merge);
    box.setEscapeButton(cancel);
    box.exec();
    // A quit that closed the box counts as Cancel, whatever was clicked.
    if (run_.Exiting)
        return FirstSyncChoice::None;
    if (box.clickedButton() == merge)
        return FirstSyncChoice::Merge;
    if (box.clickedButton() == local)
        return FirstSyncChoice::KeepLocal;
    if (box.clickedButton() == server)
        return FirstSyncChoice::KeepServer;
    // Cancel, Esc and closing the box by its title bar all end here.
    return FirstSyncChoice::None;
}

RemovalAnswer SyncQuestionBoxes::removals(int count, int total, bool serverLooksEmpty, const QString& snapshot)
{
    // With no given answer and an exit under way, value_or gives Stop.
    if (givenRemovals_ || run_.Exiting)
        return givenRemovals_.value_or(RemovalAnswer::Stop);
    // For example, count 3 and total 10 read "no longer has 3 of the 10 tasks here."
    QString text = QStringLiteral("The server no longer has %1 of the %2 tasks here.").arg(count).arg(total);
    if (serverLooksEmpty)
        text += QStringLiteral(" The calendar looks empty: it may have been reinstalled or another account chosen.");
    text += QStringLiteral("\n\nRemove them here, or keep them and send them to the server again?\n\n"
                           "A copy of the tasks as they are now was kept as \"%1\".")
                .arg(QDir::toNativeSeparators(snapshot));
    QMessageBox box(QMessageBox::Warning, AppTitle(), text, QMessageBox::NoButton, owner());
    box.setObjectName(QStringLiteral("msgSyncRemovals"));
    box.setTextFormat(Qt::PlainText);
    QPushButton* remove = addButton(box, QStringLiteral("&Remove them here"), "cmdRemoveHere", QMessageBox::AcceptRole);
    QPushButton* keep =
        addButton(box, QStringLiteral("&Keep them and send them again"), "cmdKeepAndSend", QMessageBox::AcceptRole);
    QPushButton* stop = addButton(box, QStringLiteral("&Stop the sync"), "cmdStopSync", QMessageBox::RejectRole);
    // Stop is both the Enter and the Esc choice, so a hasty key neither removes tasks nor sends
    // them again.
    box.setDefaultButton(stop);
    box.setEscapeButton(stop);
    box.exec();
    if (run_.Exiting)
        return RemovalAnswer::Stop;
    if (box.clickedButton() == remove)
        return RemovalAnswer::Remove;
    if (box.clickedButton() == keep)
        return RemovalAnswer::KeepAndSend;
    return RemovalAnswer::Stop;
}

}  // namespace tivomar
