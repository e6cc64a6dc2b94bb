#include "app/Application.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QThread>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "base/Clock.h"
#include "widgets/DesktopServices.h"
#include "widgets/MessageBoxes.h"
#include "base/ProgramFolder.h"
#include "base/SettingsFile.h"
#include "base/SingleInstance.h"
#include "base/UnixSignals.h"
#include "desktop/Autostart.h"
#include "desktop/GlobalHotkey.h"
#include "desktop/HotkeyKeys.h"
#include "widgets/ReadableCheckStyle.h"
#include "widgets/X11Windows.h"
#include "desktop/QuickAdd.h"
#include "recurrence/DayRollover.h"
#include "desktop/frmPopUpMenu.h"
#include "mainwindow/frmMain.h"
#include "notes/NotesPanel.h"
#include "reminders/ReminderNotifications.h"
#include "reminders/frmReminder.h"
#include "store/Backups.h"
#include "store/BrokenRows.h"
#include "store/DayListOps.h"
#include "store/FileStamp.h"
#include "commands/SyncCommands.h"
#include "commands/TaskCommands.h"
#include "desktop/SyncQuestionBoxes.h"
#include "sync/Keyring.h"
#include "sync/SyncRunner.h"
#include "store/UndoHistory.h"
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

bool argumentsAskForQuickAdd(const QStringList& arguments)
{
    return arguments.contains(QLatin1String("--quick-add"));
}

}  // namespace

Application::Application(Options options)
    : options_(std::move(options)),
      messages_(std::make_unique<MessageBoxes>()),
      desktop_(std::make_unique<DesktopServices>())
{
    initResources();
    unwinder_ = new QTimer(this);
    unwinder_->setInterval(10);
    connect(unwinder_, &QTimer::timeout, this, &Application::unwindTick);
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
    StopSync();
    notifications_.reset();
    popUp_.reset();
    main_.reset();
    rollover_.reset();
    commands_.reset();
    undo_.reset();
    ops_.reset();
    database_.reset();
}

Application::StartResult Application::Main()
{
    if (options_.handleUnixSignals) {
        signals_ = std::make_unique<UnixSignals>();
        // Honoured at any moment, also during start-up.
        connect(signals_.get(), &UnixSignals::terminationRequested, this, [this] { RequestExit(); });
    }

    QString folderError;
    ProgramFolder = ResolveProgramFolder(options_.executableDir, &folderError);
    if (!folderError.isEmpty()) {
        Fail(folderError);
        return StartResult::Failed;
    }

    instance_ = std::make_unique<SingleInstance>(ProgramFolder);
    QString lockError;
    const SingleInstance::Outcome lock = instance_->acquire(&lockError);
    if (lock == SingleInstance::Outcome::HeldByOther) {
        SingleInstance::RestoreRequest request;
        request.activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
        request.quickAdd = argumentsAskForQuickAdd(options_.arguments);
        SingleInstance::LeaveRestoreSignal(ProgramFolder, request);
        instance_.reset();
        end(0);
        return StartResult::SecondInstance;
    }
    if (lock == SingleInstance::Outcome::Failed) {
        instance_.reset();
        Fail(lockError);
        return StartResult::Failed;
    }

    run_.StartingUp = true;

    databasePath = ProgramFolder + QLatin1String(TaskDatabase::FileName);
    const QString settingsPath = ProgramFolder + QLatin1String(SettingsFile::FileName);
    settings_ = std::make_unique<SettingsFile>(settingsPath, [this](const QString& text) {
        messages_->message(text, AppTitle(), MsgIcon::None, MsgButtons::Ok);
    });
    // A full disk is said once, once the tasks are shown, in place of a box
    // for each settings write that fails; a task change that fails is still
    // reported as it happens.
    const bool diskFull = FolderIsFull(ProgramFolder);
    if (diskFull)
        settings_->setWriteFailureTold();

    // A ".temp" without the database may be the only copy of the tasks;
    // the exit's compaction would remove it once a new database exists.
    QString keepError;
    if (const auto kept = TaskDatabase::KeepLoneCompactCopy(databasePath, clock_->now(), &keepError)) {
        if (kept->isEmpty()) {
            Fail(keepError);
            return StartResult::Failed;
        }
        const QString note = QStringLiteral("The task database \"%1\" is missing. The copy left by an "
                                            "interrupted compaction was kept as \"%2\".")
                                 .arg(QDir::toNativeSeparators(databasePath), QDir::toNativeSeparators(*kept));
        std::fprintf(stderr, "Tivomar: %s\n", qPrintable(note));
        messages_->message(note, AppTitle(), MsgIcon::Warning, MsgButtons::Ok);
    }

    database_ = std::make_unique<TaskDatabase>(databasePath);
    const bool existed = QFileInfo::exists(databasePath);
    try {
        if (existed) {
            // Damage inside a page would open fine and fail later, halfway
            // through some command: found here, a backup can still be offered.
            // A file exactly as the last orderly exit left it was sound then
            // and is not read page by page again (the larger, the longer).
            const QString stamp = settings_->ReadSetting(setting::ClosedStamp);
            pagesChecked_ = stamp.isEmpty() || stamp != ClosedFileStamp(databasePath);
            // Otherwise only read until its rows are known to pass the field checks.
            database_->OpenTaskDatabase(pagesChecked_, pagesChecked_);
        } else {
            database_->CreateTaskDatabase();
        }
    } catch (const DatabaseError& e) {
        database_->Close();
        const QString message = QString::fromUtf8(e.what());
        if (!existed || !OfferBackup(message)) {
            if (!run_.Exiting)
                Fail(message);
            else
                end(1);
            return StartResult::Failed;
        }
        // The file started from is another one now: nothing vouches for it.
        pagesChecked_ = true;
        try {
            database_->OpenTaskDatabase();
        } catch (const DatabaseError& again) {
            Fail(QString::fromUtf8(again.what()));
            return StartResult::Failed;
        }
    }
    // Rows that break a field check are named, and mended only when the
    // user agrees; otherwise the file is left as it is and only read.
    // A file as the last orderly exit left it had none: that exit vouches
    // only for a file it could write, whose rows all passed.
    bool mend = false;
    if (existed && pagesChecked_ && !TaskDatabase::FileIsReadOnly(databasePath)) {
        const QList<BrokenRow> broken = FindBrokenRows(*database_);
        mend = !broken.isEmpty() && AskToMend(broken);
        if (broken.isEmpty() || mend)
            database_->OpenTaskDatabase();  // now to write
        else
            database_->ReopenReadOnly();
    }
    if (database_->readOnly()) {
        std::fprintf(stderr, "Tivomar: the task database \"%s\" is open read-only: you may not write to it, so "
                             "changes are refused and the file is left as it is.\n",
                     qPrintable(QDir::toNativeSeparators(databasePath)));
        std::fflush(stderr);
    }
    ops_ = std::make_unique<DayListOps>(*database_);
    undo_ = std::make_unique<UndoHistory>(*database_);
    commands_ = std::make_unique<TaskCommands>(*database_, *ops_, *undo_);
    rollover_ = std::make_unique<DayRollover>(
        [this](const QDate& day, bool carryOver, bool inject, bool undoable) {
            return commands_->RollOverDay(day, carryOver, inject, undoable) == CommandOutcome::Done;
        },
        *settings_, *messages_);
    commands_->setErrorReporter([this](const QString& text) { ReportStoreError(text); });
    if (mend)
        MendRows();
    services_.reset(new WindowServices{*database_, *ops_, *undo_, *commands_, *settings_, *clock_, *messages_, *desktop_, run_,
                                       [this](bool onTop) {
                                           if (main_)
                                               main_->SetMainTopmost(onTop);
                                       },
                                       [this]() -> QWidget* { return main_.get(); }});
    if (run_.Exiting) {
        run_.StartingUp = false;
        return StartResult::Running;
    }

    ReadableCheckStyle::Install();
    main_ = std::make_unique<frmMain>(*this, *services_);
    messages_->setParentWidget(main_.get());
    main_->AssignMenuIcons();
    RestoreWindowPlacement(main_.get());
    LoadSettings();
    popUp_ = std::make_unique<frmPopUpMenu>(
        *services_, *main_, TrayRoutes{main_->sharedCommand(frmMain::SharedCommand::AddTask), main_->sharedCommand(frmMain::SharedCommand::Settings),
                   main_->sharedCommand(frmMain::SharedCommand::HelpFile), main_->sharedCommand(frmMain::SharedCommand::Sync)}, *this);
    ApplyFontScript(main_.get());
    ApplyFontScript(popUp_.get());
    // A file this user may not write is shown, never changed: said in the title.
    main_->setWindowTitle(database_->readOnly() ? AppTitle() + QStringLiteral(" (read-only)") : AppTitle());
    RegisterShowHotkey();
    popUp_->RegisterQuickAddHotkey();
    notifications_ = std::make_unique<ReminderNotifications>(
        *services_, ReminderNotifications::Hooks{[this](const std::function<void()>& work) { return Guarded(work); },
                                                 [this](qint64 key) {
                                                     ShowMainWindow();
                                                     if (main_)
                                                         main_->ShowFoundTask(key);
                                                 }});

    const QDate today = clock_->today();
    main_->SetShownDate(today);
    main_->ShowDayList();

    if (argumentsAskForMinimized(options_.arguments)) {
        // Hidden behind the tray icon; without a tray it waits minimised.
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            main_->showMinimized();
    } else {
        main_->show();
    }
    AddTrayIcon();
    if (argumentsAskForQuickAdd(options_.arguments))
        OpenQuickAddLater();
    if (diskFull) {
        const QString note = QStringLiteral("The disk holding \"%1\" is full. Your tasks are shown, but changes "
                                            "cannot be saved until space is freed.")
                                 .arg(QDir::toNativeSeparators(ProgramFolder));
        std::fprintf(stderr, "Tivomar: %s\n", qPrintable(note));
        std::fflush(stderr);
        // Once the start is over, so the list is up and the timers run.
        QTimer::singleShot(0, this, [this, note] {
            if (!run_.Exiting)
                messages_->message(note, AppTitle(), MsgIcon::Warning, MsgButtons::Ok);
        });
    }
    // Found by its name, the program is its main window (and tray icon).
    UnnameClientLeader();

    const QDate yesterday = today.addDays(-1);
    if (settings_->ReadNumber(setting::LastRecurrentInjectDay) == 0
        || settings_->ReadNumber(setting::LastRecurrentInjectMonth) == 0
        || settings_->ReadNumber(setting::LastRecurrentInjectYear) == 0) {
        settings_->WriteSetting(setting::LastRecurrentInjectDay, yesterday.day());
        settings_->WriteSetting(setting::LastRecurrentInjectMonth, yesterday.month());
        settings_->WriteSetting(setting::LastRecurrentInjectYear, yesterday.year());
    }
    LastKnownDate = yesterday;
    InjectRecurrentTasks();
    StartSync();
    connect(main_->dateCheckTimer(), &QTimer::timeout, this, [this] { Guarded([this] { CheckDateTick(); }); });
    run_.StartingUp = false;
    if (run_.Exiting)
        return StartResult::Running;  // main() goes straight to the shutdown
    main_->dateCheckTimer()->start();
    main_->reminderTimer()->start();
    if (qApp)
        connect(qApp, &QGuiApplication::commitDataRequest, this, [this] {
            // A session logout ends the program in order rather than hiding it.
            RequestExit();
        });
    return StartResult::Running;
}

void Application::RequestExit()
{
    if (shutDown_)
        return;
    if (!run_.Exiting) {
        run_.Exiting = true;
        messages_->setQuitting(true);
        if (main_) {
            main_->reminderTimer()->stop();
            main_->dateCheckTimer()->stop();
        }
    }
    if (!unwinder_->isActive())
        unwinder_->start();
    unwindTick();
}

void Application::unwindTick()
{
    // Closing a window only ends its loop; the loop returns on a later turn
    // of the events, so this goes on until none is left.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    // A walk through passed days lets events through without a loop of its
    // own; it stops after its current day and returns first.
    if (QThread::currentThread()->loopLevel() > options_.idleLoopLevel || run_.StartingUp || catchingUp_)
        return;
    unwinder_->stop();
    emit readyToQuit();
}

bool Application::OfferBackup(const QString& error)
{
    // A file this user may not write is not replaced, not even by a backup.
    if (TaskDatabase::FileIsReadOnly(databasePath))
        return false;
    const Backups backups(databasePath);
    const std::optional<BackupFile> backup = backups.NewestSound();
    if (!backup)
        return false;
    const QDateTime changed = QFileInfo(databasePath).lastModified();
    const qint64 days = std::max<qint64>(0, backup->time.date().daysTo(changed.date()));
    const QString when = QLocale().toString(backup->time, QLocale::LongFormat);
    const QString question =
        QStringLiteral("%1\n\nA sound backup from %2 exists. Start from it?\n\nThe damaged file is kept under a "
                       "new name. The backup lacks the changes made after it (%3).")
            .arg(error, when,
                 days == 0 ? QStringLiteral("less than a day") : days == 1 ? QStringLiteral("1 day")
                                                                           : QStringLiteral("%1 days").arg(days));
    std::fprintf(stderr, "Tivomar: %s\n", qPrintable(error));
    if (messages_->message(question, AppTitle(), MsgIcon::Critical, MsgButtons::YesNo) != MsgAnswer::Yes
        || run_.Exiting)
        return false;
    QString cause;
    const std::optional<QString> kept = backups.Restore(backup->path, clock_->now(), &cause);
    if (!kept) {
        messages_->message(QStringLiteral("The backup could not be put in place: %1").arg(cause), AppTitle(),
                           MsgIcon::Critical, MsgButtons::Ok);
        return false;
    }
    const QString note = QStringLiteral("Tivomar now uses the backup from %1. The damaged file was kept as \"%2\".")
                             .arg(when, QDir::toNativeSeparators(*kept));
    std::fprintf(stderr, "Tivomar: %s\n", qPrintable(note));
    messages_->message(note, AppTitle(), MsgIcon::Information, MsgButtons::Ok);
    return true;
}

bool Application::AskToMend(const QList<BrokenRow>& broken)
{
    const QString list = DescribeBrokenRows(broken);
    std::fprintf(stderr, "Tivomar: tasks in \"%s\" hold values the program does not accept:\n%s\n",
                 qPrintable(QDir::toNativeSeparators(databasePath)), qPrintable(list));
    std::fflush(stderr);
    const QString question =
        QStringLiteral("%1 task(s) in the task database \"%2\" hold values that Tivomar does not accept "
                       "(written by another program):\n\n%3\n\nMend them? A backup of the file is made first. "
                       "Numbers are brought into range, subjects are cut to 200 characters, and a task whose "
                       "date is no date moves to today with its old date before its subject. Every value "
                       "changed is also kept in the file, in the table MendedValues.\n\n"
                       "No leaves the file as it is and shows it read-only.")
            .arg(broken.size())
            .arg(QDir::toNativeSeparators(databasePath), list);
    return messages_->message(question, AppTitle(), MsgIcon::Warning, MsgButtons::YesNo) == MsgAnswer::Yes
        && !run_.Exiting;
}

void Application::MendRows()
{
    QString error;
    const std::optional<QString> backup =
        Backups(databasePath).WriteSnapshot(*database_, QStringLiteral("before-mending"), clock_->now(), &error);
    if (!backup) {
        const QString note = QStringLiteral("No backup of the task database could be written (%1), so its tasks "
                                            "were not mended. The file is shown read-only.")
                                 .arg(error);
        std::fprintf(stderr, "Tivomar: %s\n", qPrintable(note));
        messages_->message(note, AppTitle(), MsgIcon::Warning, MsgButtons::Ok);
        database_->ReopenReadOnly();
        return;
    }
    MendedRows done;
    if (commands_->Run(QString(), [&] { done = MendBrokenRows(*database_, clock_->today(), clock_->now()); })
        != CommandOutcome::Done)
        return;  // reported; the file is as it was
    const QString note = QStringLiteral("%1 value(s) were mended and %2 task(s) whose date was no date were moved "
                                        "to today. The file as it was is kept as \"%3\".")
                             .arg(done.mended)
                             .arg(done.setAside)
                             .arg(QDir::toNativeSeparators(*backup));
    std::fprintf(stderr, "Tivomar: %s\n", qPrintable(note));
    std::fflush(stderr);
    messages_->message(note, AppTitle(), MsgIcon::Information, MsgButtons::Ok);
}

void Application::ShutdownApp()
{
    if (shutDown_)
        return;
    run_.Exiting = true;
    // What fails from here on (a settings file on a full disk, say) is told
    // on standard error: the unwinder is stopped and no box would close.
    messages_->setQuitting(true);
    unwinder_->stop();
    if (!main_) {
        // Asked to quit before the windows existed.
        rollover_.reset();
        commands_.reset();
        undo_.reset();
        ops_.reset();
        database_.reset();
        end(0);
        return;
    }
    if (main_->isVisible() && !main_->isMinimized())
        SaveWindowPlacement(main_.get(), false);  // a resize still waiting to be saved
    main_->reminderTimer()->stop();
    main_->dateCheckTimer()->stop();
    main_->notes()->FlushNotes();
    StopSync();
    UnregisterShowHotkey();
    if (popUp_)
        popUp_->UnregisterQuickAddHotkey();
    if (notifications_)
        notifications_->WithdrawAll();
    notifications_.reset();
    SaveColumnWidths();

    const Qt::WindowStates state = main_->windowState();
    if (state & Qt::WindowMinimized) {
        // Left as it was.
    } else if ((state & Qt::WindowMaximized) || main_->maximizePending()) {
        settings_->WriteSetting(setting::MainWasMaximized, QStringLiteral("1"));
    } else {
        settings_->WriteSetting(setting::MainWasMaximized, QStringLiteral("0"));
    }
    SaveWindowPlacement(main_.get(), true);

    main_->hide();
    RemoveTrayIcon();
    popUp_.reset();
    main_->close();
    main_.reset();

    // Changes kept while another program held the file get one last,
    // longer chance; what still cannot be written is named on standard error.
    if (commands_ && commands_->waiting())
        commands_->retryNow(TaskDatabase::BusyTimeoutMs);
    rollover_.reset();
    commands_.reset();
    undo_.reset();
    ops_.reset();
    const bool readOnly = database_->readOnly();
    database_->Close();
    // The file the compaction replaces becomes the day's backup; a file this
    // user may not write is never replaced.
    QString report;
    if (!readOnly)
        Backups(databasePath).CompactAtExit(clock_->now(), &report);
    if (!report.isEmpty())
        std::fprintf(stderr, "Tivomar: %s\n", qPrintable(report));
    // Only an exit that went as planned, from a file it could write (its
    // rows all passing), vouches for the file it leaves.
    settings_->WriteSetting(setting::ClosedStamp,
                            report.isEmpty() && !readOnly ? ClosedFileStamp(databasePath) : QString());
    database_.reset();
    end(0);
}

void Application::Fail(const QString& message)
{
    std::fprintf(stderr, "Tivomar: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && !messages_->hasQueuedAnswers()
        && !messages_->quitting()) {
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
    } else if (!messages_->quitting()) {
        messages_->message(message, AppTitle(), MsgIcon::Critical, MsgButtons::Ok);
    }
    end(1);
}

void Application::end(int code)
{
    exitCode_ = code;
    shutDown_ = true;
    unwinder_->stop();
    // main() ends the event loop on this signal; tests that drive the
    // program without one keep their nested loops working.
    emit finished(code);
}

bool Application::Guarded(const std::function<void()>& work)
{
    return commands_->Guard(work);
}

void Application::ReportStoreError(const QString& text)
{
    // Already on standard error. One box at a time, and none while leaving:
    // nothing would close it.
    if (run_.Exiting || run_.ReportingError)
        return;
    QScopedValueRollback<bool> reporting(run_.ReportingError, true);
    messages_->message(text, AppTitle(), MsgIcon::Critical, MsgButtons::Ok);
}

void Application::AfterEscapedError(const QString& text)
{
    if (main_)
        Guarded([this] { main_->RefreshDayList(); });
    ReportStoreError(text);
}

void Application::ShowMainWindow()
{
    if (!main_ || run_.Exiting)
        return;
    if (main_->isMinimized())
        main_->showNormal();
    else
        main_->show();
    main_->raise();
    main_->activateWindow();
}

bool Application::TrayShown() const
{
    return popUp_ && popUp_->trayShown();
}

void Application::EverySecond()
{
    // A walk through passed days finishes first: it lets events through,
    // and a reminder window opening inside it would hold it up.
    if (run_.Exiting || run_.ReportingError || catchingUp_)
        return;
    // The reminder scan comes first, then the restore request.
    Guarded([this] { CheckReminders(*services_, ScanningReminders, notifications_.get()); });
    CheckRestoreSignal();
    // Lines handed over by "tivomar --add".
    // Left waiting while the file may not be written.
    if (!database_->readOnly())
        Guarded([this] { AddPendingQuickAdds(ProgramFolder, *database_, *commands_, unreadableQuickAdds_); });
    CheckSyncRequests();
}

void Application::CheckRestoreSignal()
{
    const std::optional<SingleInstance::RestoreRequest> request = SingleInstance::TakeRestoreSignal(ProgramFolder);
    if (!request)
        return;
    // On Wayland only a token from the starting program lets the window come forward.
    if (!request->activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", request->activationToken.toUtf8());
    ShowMainWindow();
    RemoveTrayIcon();
    AddTrayIcon();
    if (request->quickAdd)
        OpenQuickAddLater();
}

void Application::OpenQuickAddLater()
{
    // Its window runs a loop of its own: not inside the caller's event.
    QTimer::singleShot(0, this, [this] {
        if (popUp_ && !run_.Exiting)
            popUp_->OpenQuickAdd();
    });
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

// --- desktop integration (hotkey, autostart) ---

void Application::RegisterShowHotkey()
{
    // Created whether or not a hotkey is wanted, so a combination claimed
    // later by the settings is answered too.
    if (!hotkey_) {
        hotkey_ = CreateGlobalHotkey(QStringLiteral("show"), QStringLiteral("Show Tivomar"));
        connect(hotkey_.get(), &GlobalHotkey::activated, this, [this] {
            if (!run_.Exiting)
                ShowMainWindow();
        });
        connect(hotkey_.get(), &GlobalHotkey::refused, this, [] {
            std::fprintf(stderr, "tivomar: the desktop did not grant the shortcut that shows Tivomar.\n");
        });
    }
    if (settings_->ReadFlag(setting::HotkeyUsed)) {
        claimShowHotkey(static_cast<int>(settings_->ReadNumber(setting::HotkeyMod)),
                        static_cast<int>(settings_->ReadNumber(setting::HotkeyKey)));
    }
}

bool Application::claimShowHotkey(int hotkeyMod, int hotkeyKey)
{
    if (hotkey_->Register(hotkeyMod, hotkeyKey)) {
        hotkeyRefusal_.clear();
        return true;
    }
    // The program runs on without it, and says so once: the settings show
    // the reason, and the choice stays as stored. "(none)" is no claim.
    if (!hotkey_->isAvailable() || hotkeyKey <= 0 || (hotkeyMod & 7) == 0)
        return false;
    const QString text = QStringLiteral("%1 is taken by another program (perhaps the window manager); "
                                        "the hotkey does not work until it is free.")
                             .arg(HotkeyText(hotkeyMod, hotkeyKey));
    if (text != hotkeyRefusal_) {
        hotkeyRefusal_ = text;
        std::fprintf(stderr, "Tivomar: %s\n", qPrintable(text));
        std::fflush(stderr);
    }
    return false;
}

bool Application::HotkeyAvailable() const
{
    return hotkey_ && hotkey_->isAvailable();
}

bool Application::RegisterHotkeyId(int hotkeyMod, int hotkeyKey)
{
    return hotkey_ && !run_.Exiting && claimShowHotkey(hotkeyMod, hotkeyKey);
}

void Application::UnregisterShowHotkey()
{
    hotkeyRefusal_.clear();
    if (hotkey_)
        hotkey_->Unregister();
}


void Application::ApplyAutostart(int scope)
{
    // The key is written back as it is applied.
    settings_->WriteSetting(setting::RunOnStartup, static_cast<long long>(scope));
    // The entry follows the program wherever it now lives; a folder chosen
    // by TIVOMAR_HOME goes with it.
    const QString home = qEnvironmentVariableIsEmpty("TIVOMAR_HOME") ? QString() : ProgramFolder;
    SetAutostart(scope, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath(), home,
                 DefaultAutostartFolders());
}

}  // namespace tivomar
