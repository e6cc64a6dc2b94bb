/*
 * Runs the tray icon, its context menu and the quick add window from a widget that is never shown.
 * Most menu commands bring the main window forward through TrayOwner, then fire the matching
 * action from TrayRoutes, so they run the main window's own code. A one-second timer, started by
 * AddTrayIcon and stopped by RemoveTrayIcon, watches the notification area. It makes the icon when
 * a tray appears and shows a hidden main window again if the tray vanishes. The quick add shortcut
 * is its own GlobalHotkey, claimed from the settings file on each RegisterQuickAddHotkey call.
 */
#include "desktop/frmPopUpMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>

#include "base/RunState.h"
#include "base/SettingsFile.h"
#include "desktop/GlobalHotkey.h"
#include "desktop/frmQuickAdd.h"
#include "dialogs/frmAbout.h"
#include "widgets/Icons.h"
#include "widgets/WindowServices.h"

namespace tivomar {

frmPopUpMenu::frmPopUpMenu(const WindowServices& services, QWidget& mainWindow, TrayRoutes routes,
                           TrayOwner& owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      services_(services),
      main_(mainWindow),
      routes_(routes),
      owner_(owner)
{
    setObjectName(QStringLiteral("frmPopUpMenu"));
    // The widget can own the menu and the icon without ever appearing on screen.
    setAttribute(Qt::WA_DontShowOnScreen);

    tmrTrayWatch = new QTimer(this);
    tmrTrayWatch->setObjectName(QStringLiteral("tmrTrayWatch"));
    // The interval is in milliseconds; the timer stays idle until AddTrayIcon starts it.
    tmrTrayWatch->setInterval(1000);
    connect(tmrTrayWatch, &QTimer::timeout, this, &frmPopUpMenu::CheckTrayHost);

    mnuSystrayTrayPopup = new QMenu(QStringLiteral("Systray Popup Menu"), this);
    mnuSystrayTrayPopup->setObjectName(QStringLiteral("mnuSystrayTrayPopup"));
    auto add = [this](const char* name, const QString& caption, const char* icon) {
        QAction* a = mnuSystrayTrayPopup->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (icon)
            a->setIcon(CommandIcon(QLatin1String(icon)));
        return a;
    };
    mnuShow = add("mnuShow", QStringLiteral("&Show"), nullptr);
    QFont bold = mnuShow->font();
    bold.setBold(true);
    mnuShow->setFont(bold);  // the default item
    mnuSystrayTrayPopup->addSeparator();
    mnuAddTask = add("mnuAddTask", QStringLiteral("&Add Task"), "PLUS");
    mnuQuickAdd = add("mnuQuickAdd", QStringLiteral("&Quick Add..."), "PLUS");
    mnuSettings = add("mnuSettings", QStringLiteral("&Settings"), "WRENCH");
    mnuSync = add("mnuSync", QStringLiteral("S&ync..."), nullptr);
    mnuSystrayTrayPopup->addSeparator();
    mnuHelp = add("mnuHelp", QStringLiteral("&Help"), "HELP");
    mnuAbout = add("mnuAbout", QStringLiteral("&About"), "INFO");
    mnuSystrayTrayPopup->addSeparator();
    mnuExit = add("mnuExit", QStringLiteral("&Exit"), "EXIT");

    connect(mnuShow, &QAction::triggered, this, [this] { owner_.ShowMainWindow(); });
    connect(mnuExit, &QAction::triggered, this, [this] { owner_.RequestExit(); });
    // The main window is shown first, so the command runs with it visible.
    connect(mnuAddTask, &QAction::triggered, this, [this] {
        owner_.ShowMainWindow();
        routes_.addTask->trigger();
    });
    connect(mnuQuickAdd, &QAction::triggered, this, &frmPopUpMenu::OpenQuickAdd);
    connect(mnuSettings, &QAction::triggered, this, [this] {
        owner_.ShowMainWindow();
        routes_.settings->trigger();
    });
    connect(mnuSync, &QAction::triggered, this, [this] {
        owner_.ShowMainWindow();
        // routes_.sync may be null; aboutToShow then also keeps the item disabled.
        if (routes_.sync)
            routes_.sync->trigger();
    });
    connect(mnuHelp, &QAction::triggered, this, [this] { routes_.help->trigger(); });
    connect(mnuAbout, &QAction::triggered, this, [this] {
        // Not modal and owned by nobody, so the main window may stay hidden.
        auto* about = new frmAbout(services_, nullptr);
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->show();
    });
    // Enabled states are worked out just before each showing, from the routed actions' state at
    // that moment.
    connect(mnuSystrayTrayPopup, &QMenu::aboutToShow, this, [this] {
        // While a dialog is open its window answers first: no second copy
        // of a dialog opens from here.
        const bool dialogOpen = QApplication::activeModalWidget() != nullptr;
        mnuAddTask->setEnabled(routes_.addTask->isEnabled() && !dialogOpen);
        mnuSettings->setEnabled(routes_.settings->isEnabled() && !dialogOpen);
        // While quick add is open, the modal check finds that window itself, so the item stays
        // enabled and raises it.
        mnuQuickAdd->setEnabled(!dialogOpen || quickAdd_);
        mnuSync->setEnabled(routes_.sync && routes_.sync->isEnabled() && !dialogOpen);
    });
}

void frmPopUpMenu::SetTraySyncLine(const QString& line)
{
    // The line is kept even before an icon exists; showIcon reads the tooltip when it makes the
    // icon.
    syncLine_ = line;
    if (picTray)
        picTray->setToolTip(trayToolTip());
}

QString frmPopUpMenu::trayToolTip() const
{
    return syncLine_.isEmpty() ? QStringLiteral("Tivomar") : QStringLiteral("Tivomar\n") + syncLine_;
}

frmPopUpMenu::~frmPopUpMenu() = default;

void frmPopUpMenu::OpenQuickAdd()
{
    if (services_.run.Exiting)
        return;
    // A second request while the window is open, from the menu or the shortcut, only brings that
    // window forward.
    if (quickAdd_) {
        quickAdd_->raise();
        quickAdd_->activateWindow();
        return;
    }
    // The window lives on the stack: ShowQuickAdd runs a modal loop and returns once the window
    // closes. The QPointer clears itself when the window is destroyed at the end of this scope.
    frmQuickAdd window(services_);
    quickAdd_ = &window;
    window.ShowQuickAdd();
}

void frmPopUpMenu::RegisterQuickAddHotkey()
{
    // Made once; later calls only claim the combination again from the current settings.
    if (!quickAddHotkey_) {
        quickAddHotkey_ = CreateGlobalHotkey(QStringLiteral("quick-add"), QStringLiteral("Quick add a task to Tivomar"),
                                             this);
        connect(quickAddHotkey_.get(), &GlobalHotkey::activated, this, &frmPopUpMenu::OpenQuickAdd);
        connect(quickAddHotkey_.get(), &GlobalHotkey::refused, this, [] {
            std::fprintf(stderr, "tivomar: the desktop did not grant the quick add shortcut.\n");
        });
    }
    const QString mod = services_.settings.ReadSetting(setting::QuickAddHotkeyMod);
    const QString key = services_.settings.ReadSetting(setting::QuickAddHotkeyKey);
    // An empty key means 'N'. Zero or below, or text that is not a number (toInt gives 0), turns
    // the shortcut off; for example, "-1" leads to Unregister.
    const int hotkeyKey = key.trimmed().isEmpty() ? 'N' : key.toInt();
    if (hotkeyKey <= 0) {
        quickAddHotkey_->Unregister();
        return;
    }
    // A combination another program holds is left to it, as for the show hotkey.
    quickAddHotkey_->Register(mod.trimmed().isEmpty() ? 3 : mod.toInt(), hotkeyKey);
}

void frmPopUpMenu::UnregisterQuickAddHotkey()
{
    if (quickAddHotkey_)
        quickAddHotkey_->Unregister();
}

void frmPopUpMenu::AddTrayIcon()
{
    // Started minimised with no tray yet: the flag makes the window go behind the icon once a tray
    // appears.
    if (services_.run.StartingUp && main_.isMinimized())
        hideWhenTrayAppears_ = true;
    // Panels often start after the session's programs, and may restart.
    tmrTrayWatch->start();
    // With no tray yet, the timer adds the icon when one shows up.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        showIcon();
}

void frmPopUpMenu::CheckTrayHost()
{
    if (services_.run.Exiting)
        return;
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    // The flag is cleared whether or not the window was still minimised, so it acts only on the
    // first tray.
    if (available && !trayShown()) {
        showIcon();
        if (hideWhenTrayAppears_ && main_.isMinimized())
            main_.hide();
        hideWhenTrayAppears_ = false;
    } else if (!available && trayShown()) {
        picTray->hide();
        // Nothing else would lead back to a hidden window.
        if (!main_.isVisible())
            main_.show();
    }
}

void frmPopUpMenu::showIcon()
{
    // The icon is made on first need and afterwards only shown or hidden, keeping its menu and
    // connection.
    if (!picTray) {
        picTray = new QSystemTrayIcon(main_.windowIcon(), this);
        picTray->setObjectName(QStringLiteral("picTray"));
        picTray->setToolTip(trayToolTip());
        picTray->setContextMenu(mnuSystrayTrayPopup);
        connect(picTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
            if (why == QSystemTrayIcon::Trigger)
                TrayLeftClick();
        });
    }
    picTray->show();
}

void frmPopUpMenu::RemoveTrayIcon()
{
    // Stopped first, so a later tick cannot show the icon again.
    tmrTrayWatch->stop();
    if (picTray)
        picTray->hide();
}

bool frmPopUpMenu::trayShown() const
{
    return picTray && picTray->isVisible();
}

void frmPopUpMenu::TrayLeftClick()
{
    // A hidden window is only shown; a visible one gets a beep and is brought forward by the
    // owner.
    if (!main_.isVisible()) {
        main_.show();
        return;
    }
    QApplication::beep();
    owner_.ShowMainWindow();
}

}  // namespace tivomar
