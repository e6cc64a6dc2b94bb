#include "desktop/frmPopUpMenu.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include "app/Application.h"
#include "mainwindow/Icons.h"
#include "mainwindow/frmMain.h"

namespace tivomar {

frmPopUpMenu::frmPopUpMenu(Application& app) : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), app_(app)
{
    setObjectName(QStringLiteral("frmPopUpMenu"));
    setAttribute(Qt::WA_DontShowOnScreen);

    tmrExit = new QTimer(this);
    tmrExit->setObjectName(QStringLiteral("tmrExit"));
    tmrExit->setInterval(100);
    connect(tmrExit, &QTimer::timeout, this, [this] {
        tmrExit->stop();
        app_.ShutdownApp();
    });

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
    connect(mnuAddTask, &QAction::triggered, this, [this] { app_.mainForm()->mnuAddTask->trigger(); });
    connect(mnuSettings, &QAction::triggered, this, [this] { app_.mainForm()->mnuSettings->trigger(); });
    connect(mnuHelp, &QAction::triggered, this, [this] { app_.mainForm()->mnuHelpFile->trigger(); });
    connect(mnuAbout, &QAction::triggered, this, [this] { app_.mainForm()->mnuAbout->trigger(); });
}

}  // namespace tivomar
