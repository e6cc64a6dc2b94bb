#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace tivomar {

MsgAnswer MessageBoxes::message(const QString& text, const QString& title, MsgIcon icon,
                                MsgButtons buttons)
{
    shown_.append({text, title, icon, buttons});
    if (!queued_.isEmpty())
        return queued_.takeFirst();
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
        return box.exec() == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MsgAnswer::Ok;
}

}  // namespace tivomar
