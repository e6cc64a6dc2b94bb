#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace tivomar {

class Application;

// The hidden window behind the tray icon: it owns the tray menu and is
// never shown.
class frmPopUpMenu : public QWidget {
    Q_OBJECT
public:
    explicit frmPopUpMenu(Application& app);

    // The icon in the notification area, where the desktop has one.
    void AddTrayIcon();
    void RemoveTrayIcon();
    bool trayShown() const;
    void TrayLeftClick();

    QMenu* mnuSystrayTrayPopup = nullptr;
    QAction* mnuShow = nullptr;
    QAction* mnuAddTask = nullptr;
    QAction* mnuSettings = nullptr;
    QAction* mnuHelp = nullptr;
    QAction* mnuAbout = nullptr;
    QAction* mnuExit = nullptr;

    QSystemTrayIcon* picTray = nullptr;

private:
    Application& app_;
};

}  // namespace tivomar
