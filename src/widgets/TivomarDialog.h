#pragma once

#include <QDialog>

#include "widgets/WindowServices.h"

namespace tivomar {

// What every dialog of the program does: the chosen font script, the main
// window not on top while the dialog is open, and back on top exactly once
// however the dialog ends.
class TivomarDialog : public QDialog {
    Q_OBJECT
public:
    TivomarDialog(const WindowServices& services, QWidget* owner, Qt::WindowFlags flags);

protected:
    // The last step of a dialog's constructor, once its controls exist. A
    // dialog opened from another dialog leaves the main window to that one.
    void FinishLoad(bool suspendMainTopmost = true);
    void done(int result) override;

    const WindowServices& services_;

private:
    bool loaded_ = false;
    bool suspendsTopmost_ = false;
    bool closed_ = false;
};

}  // namespace tivomar
