#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;

namespace tivomar {

class Application;

// The about box: product name, version, web page and support address.
// Shown modally from the main window, or without owner from the tray.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    frmAbout(Application& app, QWidget* owner);
    ~frmAbout() override;

    // The desktop's handler for a URL (browser, mail program); never a shell.
    // Replaceable so that tests can see the URL instead of opening it.
    static std::function<bool(const QUrl&)> UrlOpener;
    static bool OpenUrl(const QUrl& url);

    static QUrl WebPageUrl();
    // A new mail to the support address with the product name as subject.
    static QUrl SupportMailUrl();
    static bool OpenWebPage();
    static bool OpenSupportMail();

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
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Application& app_;
    bool closed_ = false;
};

}  // namespace tivomar
