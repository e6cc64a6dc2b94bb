#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace tivomar {

class GlobalHotkey;
class frmQuickAdd;
struct WindowServices;

// What the tray asks of the program.
class TrayOwner {
public:
    virtual ~TrayOwner() = default;
    virtual void ShowMainWindow() = 0;
    virtual void RequestExit() = 0;
};

// The main window's commands that the tray menu repeats.
struct TrayRoutes {
    QAction* addTask = nullptr;
    QAction* settings = nullptr;
    QAction* help = nullptr;
    QAction* sync = nullptr;
};

// The hidden window behind the tray icon: it owns the tray menu and is
// never shown.
class frmPopUpMenu : public QWidget {
    Q_OBJECT
public:
    frmPopUpMenu(const WindowServices& services, QWidget& mainWindow, TrayRoutes routes, TrayOwner& owner);
    ~frmPopUpMenu() override;

    // The icon in the notification area, where the desktop has one. From
    // the first call on, a tray that appears later gets the icon, and one
    // that goes away while the window is hidden brings the window back.
    void AddTrayIcon();
    void RemoveTrayIcon();
    // One look at the notification area (the watch timer's tick).
    void CheckTrayHost();
    bool trayShown() const;
    // The icon's tooltip: the program's name over line (the last sync).
    void SetTraySyncLine(const QString& line);
    QString trayToolTip() const;
    void TrayLeftClick();
    // The quick add window, from the menu or its own global shortcut; one
    // at a time, and the main window stays as it is.
    void OpenQuickAdd();
    // Claims the quick add shortcut ("QuickAddHotkeyMod", "QuickAddHotkeyKey"
    // in "General"; Control+Alt+N when not set, off when the key is -1).
    void RegisterQuickAddHotkey();
    void UnregisterQuickAddHotkey();

    QMenu* mnuSystrayTrayPopup = nullptr;
    QAction* mnuShow = nullptr;
    QAction* mnuAddTask = nullptr;
    QAction* mnuQuickAdd = nullptr;
    QAction* mnuSettings = nullptr;
    QAction* mnuSync = nullptr;
    QAction* mnuHelp = nullptr;
    QAction* mnuAbout = nullptr;
    QAction* mnuExit = nullptr;

    QSystemTrayIcon* picTray = nullptr;
    QTimer* tmrTrayWatch = nullptr;

private:
    void showIcon();

    const WindowServices& services_;
    QWidget& main_;
    TrayRoutes routes_;
    TrayOwner& owner_;
    // Started hidden before any tray existed: the window waits minimised
    // and goes behind the icon once a tray turns up.
    bool hideWhenTrayAppears_ = false;
    QString syncLine_;
    std::unique_ptr<GlobalHotkey> quickAddHotkey_;
    QPointer<frmQuickAdd> quickAdd_;
};

}  // namespace tivomar
