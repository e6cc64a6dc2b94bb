#pragma once

#include "widgets/TivomarDialog.h"
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;

namespace tivomar {


// The about box: product name, version, web page and support address.
// Shown modally from the main window, or without owner from the tray.
class frmAbout : public TivomarDialog {
    Q_OBJECT
public:
    frmAbout(const WindowServices& services, QWidget* owner);
    ~frmAbout() override;

    static QUrl WebPageUrl();
    // A new mail to the support address with the product name as subject.
    static QUrl SupportMailUrl();
    // Through the desktop; says so when nothing could open it.
    bool OpenWebPage();
    bool OpenSupportMail();

    QLabel* lblTitle = nullptr;
    QLabel* lblTitleShaddow = nullptr;
    QLabel* imgIcon = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblWebTitle = nullptr;
    QLabel* lblWeb = nullptr;
    QLabel* lblEmailTitle = nullptr;
    QLabel* lblEmail = nullptr;
    QPushButton* cmdClose = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
};

}  // namespace tivomar
