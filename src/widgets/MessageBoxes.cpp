#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace tivomar {

namespace {

MsgAnswer answeredWhileQuitting(const QString& text, MsgButtons buttons)
{
    std::fprintf(stderr, "Tivomar: %s\n", qPrintable(text));
    if (buttons == MsgButtons::YesNo)
        std::fputs("Tivomar: answered No, as the program is quitting.\n", stderr);
    std::fflush(stderr);
    return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
}

}  // namespace

MsgAnswer MessageBoxes::message(const QString& text, const QString& title, MsgIcon icon,
                                MsgButtons buttons)
{
    shown_.append({text, title, icon, buttons});
    if (!queued_.isEmpty())
        return queued_.takeFirst();
    if (quitting_)
        return answeredWhileQuitting(text, buttons);
    if (hasAuto_)
        return buttons == MsgButtons::Ok ? MsgAnswer::Ok : auto_;

    // A question asked from an open window stays above that window (which
    // may be always on top), not behind it with the main window.
    QWidget* owner = QApplication::activeModalWidget();
    QMessageBox box(owner ? owner : parent_.data());
    // As the dialogs: the tray stays alive while the question waits.
    if (box.parentWidget())
        box.setWindowModality(Qt::WindowModal);
    box.setWindowTitle(title);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        const bool yes = box.exec() == QMessageBox::Yes;
        // Closed by a quit request: the question was not answered by the user.
        if (quitting_ && !yes) {
            std::fprintf(stderr, "Tivomar: %s\nTivomar: answered No, as the program is quitting.\n",
                         qPrintable(text));
            std::fflush(stderr);
        }
        return yes && !quitting_ ? MsgAnswer::Yes : MsgAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MsgAnswer::Ok;
}

}  // namespace tivomar
