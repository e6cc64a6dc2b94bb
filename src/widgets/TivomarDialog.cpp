#include "widgets/TivomarDialog.h"

#include "base/RunState.h"

namespace tivomar {

TivomarDialog::TivomarDialog(const WindowServices& services, QWidget* owner, Qt::WindowFlags flags)
    : QDialog(owner, flags), services_(services)
{
    // Modal to the window it belongs to only: the tray icon and its menu
    // keep answering (Show, Exit) while a dialog is open.
    if (owner)
        setWindowModality(Qt::WindowModal);
    else
        setModal(true);
}

void TivomarDialog::FinishLoad(bool suspendMainTopmost)
{
    if (loaded_)
        return;
    loaded_ = true;
    suspendsTopmost_ = suspendMainTopmost;
    ApplyFontScript(this, services_.run.FontScriptIndex);
    if (suspendsTopmost_ && services_.setMainTopmost)
        services_.setMainTopmost(false);
}

void TivomarDialog::done(int result)
{
    if (loaded_ && !closed_) {
        closed_ = true;
        if (suspendsTopmost_ && services_.setMainTopmost)
            services_.setMainTopmost(true);
    }
    QDialog::done(result);
}

}  // namespace tivomar
