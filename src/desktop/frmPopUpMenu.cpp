#include "desktop/frmPopUpMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/Application.h"
#include "dialogs/frmAbout.h"
#include "widgets/Icons.h"
#include "mainwindow/frmMain.h"

namespace tivomar {

frmPopUpMenu::frmPopUpMenu(Application& app) : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), app_(app)
{
    setObjectName(QStringLiteral("frmPopUpMenu"));
    setAttribute(Qt::WA_DontShowOnScreen);

    tmrTrayWatch = new QTimer(this);
    tmrTrayWatch->setObjectName(QStringLiteral("tmrTrayWatch"));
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
    mnuSettings = add("mnuSettings", QStringLiteral("&Settings"), "WRENCH");
    mnuSystrayTrayPopup->addSeparator();
    mnuHelp = add("mnuHelp", QStringLiteral("&Help"), "HELP");
    mnuAbout = add("mnuAbout", QStringLiteral("&About"), "INFO");
    mnuSystrayTrayPopup->addSeparator();
    mnuExit = add("mnuExit", QStringLiteral("&Exit"), "EXIT");

    connect(mnuShow, &QAction::triggered, this, [this] { app_.ShowMainWindow(); });
    connect(mnuExit, &QAction::triggered, this, [this] { app_.RequestExit(); });
    connect(mnuAddTask, &QAction::triggered, this, [this] {
        app_.ShowMainWindow();
        app_.mainForm()->mnuAddTask->trigger();
    });
    connect(mnuSettings, &QAction::triggered, this, [this] {
        app_.ShowMainWindow();
        app_.mainForm()->mnuSettings->trigger();
    });
    connect(mnuHelp, &QAction::triggered, this, [this] { app_.mainForm()->mnuHelpFile->trigger(); });
    connect(mnuAbout, &QAction::triggered, this, [this] {
        // Not modal and owned by nobody, so the main window may stay hidden.
        auto* about = new frmAbout(app_.services(), nullptr);
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->show();
    });
    connect(mnuSystrayTrayPopup, &QMenu::aboutToShow, this, [this] {
        mnuAddTask->setEnabled(app_.mainForm()->mnuAddTask->isEnabled());
        mnuSettings->setEnabled(app_.mainForm()->mnuSettings->isEnabled());
    });
}

void frmPopUpMenu::AddTrayIcon()
{
    frmMain* main = app_.mainForm();
    if (app_.run().StartingUp && main && main->isMinimized())
        hideWhenTrayAppears_ = true;
    // Panels often start after the session's programs, and may restart.
    tmrTrayWatch->start();
    if (QSystemTrayIcon::isSystemTrayAvailable())
        showIcon();
}

void frmPopUpMenu::CheckTrayHost()
{
    frmMain* main = app_.mainForm();
    if (app_.run().Exiting || !main)
        return;
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available && !trayShown()) {
        showIcon();
        if (hideWhenTrayAppears_ && main->isMinimized())
            main->hide();
        hideWhenTrayAppears_ = false;
    } else if (!available && trayShown()) {
        picTray->hide();
        // Nothing else would lead back to a hidden window.
        if (!main->isVisible())
            main->show();
    }
}

void frmPopUpMenu::showIcon()
{
    if (!picTray) {
        picTray = new QSystemTrayIcon(app_.mainForm()->windowIcon(), this);
        picTray->setObjectName(QStringLiteral("picTray"));
        picTray->setToolTip(QStringLiteral("Tivomar"));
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
    frmMain* main = app_.mainForm();
    if (!main->isVisible()) {
        main->show();
        return;
    }
    QApplication::beep();
    app_.ShowMainWindow();
}

}  // namespace tivomar
