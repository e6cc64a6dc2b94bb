#include "app/Application.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>

#include "app/Clock.h"
#include "app/MessageBoxes.h"
#include "app/ProgramFolder.h"
#include "app/SettingsFile.h"
#include "app/SingleInstance.h"
#include "app/UnixSignals.h"
#include "desktop/frmPopUpMenu.h"
#include "mainwindow/frmMain.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

// The pictures live in the static GUI library, whose resources must be
// registered by hand.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace tivomar {

namespace {

bool argumentsAskForMinimized(const QStringList& arguments)
{
    return arguments.join(u' ').contains(QLatin1String("minimized"), Qt::CaseInsensitive);
}

}  // namespace

Application::Application(Options options)
    : options_(std::move(options)), messages_(std::make_unique<MessageBoxes>())
{
    initResources();
    if (options_.clock) {
        clock_ = options_.clock;
    } else {
        auto system = std::make_unique<SystemClock>();
        system->startAt(ClockStartFromEnvironment());
        clock_ = system.get();
        ownClock_ = std::move(system);
    }
}

Application::~Application()
{
    // A run that did not shut down in order leaves the files as they are.
    popUp_.reset();
    main_.reset();
    ops_.reset();
    database_.reset();
}

Application::StartResult Application::Main()
{
    if (options_.handleUnixSignals) {
        signals_ = std::make_unique<UnixSignals>();
        connect(signals_.get(), &UnixSignals::terminationRequested, this, [this] {
            if (popUp_ && !Exiting)
                RequestExit();
        });
    }

    QString folderError;
    ProgramFolder = ResolveProgramFolder(options_.executableDir, &folderError);
    if (!folderError.isEmpty()) {
        Fail(folderError);
        return StartResult::Failed;
    }

    instance_ = std::make_unique<SingleInstance>(ProgramFolder);
    if (!instance_->acquire()) {
        SingleInstance::LeaveRestoreSignal(ProgramFolder);
        instance_.reset();
        end(0);
        return StartResult::SecondInstance;
    }

    StartingUp = true;
    Exiting = false;

    settingsPath = ProgramFolder + QLatin1String(SettingsFile::FileName);
    printScratchPath = ProgramFolder + QStringLiteral("_$printexport.html");
    databasePath = ProgramFolder + QLatin1String(TaskDatabase::FileName);
    compactionTarget = databasePath + QLatin1String(TaskDatabase::CompactSuffix);
    restoreSignalPath = ProgramFolder + QLatin1String(SingleInstance::RestoreSignalName);
    settings_ = std::make_unique<SettingsFile>(settingsPath, [this](const QString& text) {
        messages_->message(text, AppTitle(), MsgIcon::None, MsgButtons::Ok);
    });

    database_ = std::make_unique<TaskDatabase>(databasePath);
    try {
        if (QFile::exists(databasePath))
            database_->OpenTaskDatabase();
        else
            database_->CreateTaskDatabase();
    } catch (const DatabaseError& e) {
        Fail(QString::fromUtf8(e.what()));
        return StartResult::Failed;
    }
    ops_ = std::make_unique<DayListOps>(*database_);

    main_ = std::make_unique<frmMain>(*this);
    messages_->setParentWidget(main_.get());
    main_->AssignMenuIcons();
    RestoreWindowPlacement(main_.get());
    LoadSettings();
    popUp_ = std::make_unique<frmPopUpMenu>(*this);
    ApplyFontScript(main_.get());
    ApplyFontScript(popUp_.get());
    main_->setWindowTitle(AppTitle());
    RegisterShowHotkey();
    EnableLinkDetection();

    const QDate today = clock_->today();
    main_->SetShownDate(today);
    main_->ShowDayList(false, nullptr, QDate(), true, false, false);

    if (argumentsAskForMinimized(options_.arguments)) {
        // Hidden behind the tray icon; without a tray it waits minimised.
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            main_->showMinimized();
    } else {
        main_->show();
    }
    AddTrayIcon();

    const QString general = QStringLiteral("General");
    const QDate yesterday = today.addDays(-1);
    if (settings_->ReadNumber(general, QStringLiteral("LastRecurrentInjectDay")) == 0
        || settings_->ReadNumber(general, QStringLiteral("LastRecurrentInjectMonth")) == 0
        || settings_->ReadNumber(general, QStringLiteral("LastRecurrentInjectYear")) == 0) {
        settings_->WriteSetting(general, QStringLiteral("LastRecurrentInjectDay"), yesterday.day());
        settings_->WriteSetting(general, QStringLiteral("LastRecurrentInjectMonth"), yesterday.month());
        settings_->WriteSetting(general, QStringLiteral("LastRecurrentInjectYear"), yesterday.year());
    }
    LastKnownDate = yesterday;
    InjectRecurrentTasks();
    connect(main_->tmrCheckDate, &QTimer::timeout, this, &Application::CheckDateTick, Qt::UniqueConnection);
    main_->tmrCheckDate->start();
    StartingUp = false;

    main_->tmrReminder->start();
    if (qApp)
        connect(qApp, &QGuiApplication::commitDataRequest, this, [this] {
            // A session logout ends the program in order rather than hiding it.
            if (!Exiting)
                RequestExit();
        });
    return StartResult::Running;
}

void Application::RequestExit()
{
    if (popUp_)
        popUp_->tmrExit->start();
}

void Application::ShutdownApp()
{
    if (shutDown_)
        return;
    if (main_ && main_->isVisible() && !main_->isMinimized())
        SaveWindowPlacement(main_.get(), false);  // a resize still waiting to be saved
    Exiting = true;
    main_->tmrReminder->stop();
    main_->tmrCheckDate->stop();
    UnregisterShowHotkey();
    SaveColumnWidths();

    const QString pos = QStringLiteral("WindowPos");
    const Qt::WindowStates state = main_->windowState();
    if (state & Qt::WindowMinimized) {
        // Left as it was.
    } else if (state & Qt::WindowMaximized) {
        settings_->WriteSetting(pos, QStringLiteral("frmMainWasMaximized"), QStringLiteral("1"));
    } else {
        settings_->WriteSetting(pos, QStringLiteral("frmMainWasMaximized"), QStringLiteral("0"));
    }
    SaveWindowPlacement(main_.get(), true);

    main_->hide();
    RemoveTrayIcon();
    popUp_.reset();
    main_->close();
    main_.reset();

    ops_.reset();
    database_->Close();
    QString error;
    if (!TaskDatabase::CompactDatabase(databasePath, &error))
        std::fprintf(stderr, "Tivomar: the database was not compacted: %s\n", qPrintable(error));
    database_.reset();
    end(0);
}

void Application::Fail(const QString& message)
{
    std::fprintf(stderr, "Tivomar: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && !messages_->hasQueuedAnswers()) {
        QMessageBox box(QMessageBox::Critical, AppTitle(), message, QMessageBox::Ok, main_.get());
        box.setTextFormat(Qt::PlainText);
        QPointer<QMessageBox> guard(&box);
        if (signals_) {
            connect(signals_.get(), &UnixSignals::terminationRequested, &box, [guard] {
                if (guard)
                    guard->reject();
            });
        }
        box.exec();
    } else {
        messages_->message(message, AppTitle(), MsgIcon::Critical, MsgButtons::Ok);
    }
    end(1);
}

void Application::end(int code)
{
    exitCode_ = code;
    shutDown_ = true;
    // main() ends the event loop on this signal; tests that drive the
    // program without one keep their nested loops working.
    emit finished(code);
}

void Application::ShowMainWindow()
{
    if (!main_)
        return;
    if (main_->isMinimized())
        main_->showNormal();
    else
        main_->show();
    main_->raise();
    main_->activateWindow();
}

void Application::CheckRestoreSignal()
{
    if (!SingleInstance::TakeRestoreSignal(ProgramFolder))
        return;
    ShowMainWindow();
    RemoveTrayIcon();
    AddTrayIcon();
}

// --- Steps that later work fills in; kept here so the order stays visible. ---

void Application::AddTrayIcon()
{
    if (popUp_)
        popUp_->AddTrayIcon();
}

void Application::RemoveTrayIcon()
{
    if (popUp_)
        popUp_->RemoveTrayIcon();
}

void Application::RegisterShowHotkey() {}
void Application::UnregisterShowHotkey() {}
void Application::EnableLinkDetection() {}

void Application::ApplyAutostart(int scope)
{
    // The autostart entry itself is written by the desktop integration;
    // the key is written back as it is applied.
    settings_->WriteSetting(QStringLiteral("General"), QStringLiteral("RunOnStartup"),
                            static_cast<long long>(scope));
}

}  // namespace tivomar
