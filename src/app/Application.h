#pragma once

#include <QDate>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "base/RunState.h"
#include "desktop/SettingsHost.h"
#include "desktop/SyncHost.h"
#include "desktop/frmPopUpMenu.h"
#include "mainwindow/frmMain.h"
#include "sync/SyncHandOver.h"
#include "widgets/WindowServices.h"

class QTimer;
class QWidget;

namespace tivomar {

struct BrokenRow;
class Clock;
class DayListOps;
class DayRollover;
class DesktopServices;
class GlobalHotkey;
class Keyring;
class MessageBoxes;
class ReminderNotifications;
class SettingsFile;
class SingleInstance;
class SyncCommands;
class SyncQuestionBoxes;
class SyncRunner;
struct SyncResult;
class TaskCommands;
class TaskDatabase;
class UndoHistory;
class UnixSignals;

// The process: its data files, its flags, the database, the settings file,
// the clock and the windows. Created once by main(); tests create their own.
class Application : public QObject, public MainWindowHost, public TrayOwner, public SettingsHost,
                    public SyncHost {
    Q_OBJECT
public:
    struct Options {
        QStringList arguments;
        QString executableDir;
        Clock* clock = nullptr;         // the system clock when null
        bool handleUnixSignals = true;  // tests leave signals alone
        // The event loop depth at which the program idles: 1 under main()'s
        // loop, 0 for tests that drive the program without one.
        int idleLoopLevel = 1;
    };

    enum class StartResult { Running, SecondInstance, Failed };

    explicit Application(Options options);
    ~Application() override;

    // The start-up sequence. Running: the event loop takes over.
    StartResult Main();
    // A quit request from anywhere: closes every modal window as Cancel
    // would, lets every nested event loop return, then says readyToQuit.
    // Nothing is torn down here: ShutdownApp runs after the main loop.
    void RequestExit() override;
    bool quitRequested() const { return run_.Exiting; }
    // The orderly end: saves the window state, closes and compacts the
    // database, then says finished(0). Runs with no nested loop on the stack.
    void ShutdownApp();
    // Reports an error that ends the program (message box and standard
    // error) and ends the event loop with status 1, leaving the files alone.
    void Fail(const QString& message);

    int exitCode() const { return exitCode_; }
    bool shutDown() const { return shutDown_; }

    // When the database could not be opened: offers the newest sound
    // backup. True when the user chose it and it is now in place.
    bool OfferBackup(const QString& error);
    // Rows that break a field check: named, and mended when the user agrees.
    bool AskToMend(const QList<BrokenRow>& broken);
    void MendRows();

    // --- paths ---
    QString ProgramFolder;
    QString databasePath;

    // --- process-wide flags ---
    RunState& run() { return run_; }
    bool ScanningReminders = false;  // a reminder scan has its windows open
    // The last day the program stepped into; each tick of the date timer
    // steps into the days after it up to today.
    QDate LastKnownDate;

    const WindowServices& services() const { return *services_; }
    DesktopServices& desktop() { return *desktop_; }
    // Runs one piece of work started by a timer or the desktop; a database
    // error is reported (once, with the timers held) and the program goes on.
    bool Guarded(const std::function<void()>& work);
    // A store error, in a box (one at a time; none while leaving).
    void ReportStoreError(const QString& text);
    // An error escaped an action: said once, and the list shown again as
    // the store holds it.
    void AfterEscapedError(const QString& text);
    TaskCommands& commands() { return *commands_; }

    SettingsFile& settings() { return *settings_; }
    // Whether this start read every page of the database for damage.
    bool pagesChecked() const { return pagesChecked_; }
    TaskDatabase& database() { return *database_; }
    DayListOps& ops() { return *ops_; }
    Clock& clock() { return *clock_; }
    MessageBoxes& messages() { return *messages_; }
    frmMain* mainForm() { return main_.get(); }
    frmPopUpMenu* popUpMenu() { return popUp_.get(); }
    // The show hotkey, claimed again by the settings.
    GlobalHotkey* hotkey() { return hotkey_.get(); }
    ReminderNotifications* notifications() { return notifications_.get(); }

    // --- settings applied to windows ---
    void LoadSettings();
    void SaveColumnWidths();
    void RestoreWindowPlacement(QWidget* form);
    void SaveWindowPlacement(QWidget* form, bool positionOnly) override;
    bool TrayShown() const override;
    void EverySecond() override;
    int PixelsToTwipsX(int pixels) const;
    int PixelsToTwipsY(int pixels) const;
    int TwipsToPixelsX(double twips) const;

    // Gives every control of form a font that covers the chosen script.
    void ApplyFontScript(QWidget* form);

    // The tray menu's "&Show": visible, normal size, in front, focused.
    void ShowMainWindow() override;
    // The restore request of a second instance, checked every second.
    void CheckRestoreSignal();
    // The quick add window once the current event is done ("--quick-add").
    void OpenQuickAddLater();

    // Steps of the start-up sequence.
    void AddTrayIcon();
    void RemoveTrayIcon();
    void RegisterShowHotkey();
    void UnregisterShowHotkey() override;
    void InjectRecurrentTasks();
    // One tick of tmrCheckDate: steps into every day that began since
    // LastKnownDate.
    void CheckDateTick();
    // A walk through passed days that lasts longer than this shows its
    // progress, and lets events through every EventsEveryMs from then on.
    static constexpr int ProgressDelayMs = 500;
    static constexpr int EventsEveryMs = 40;
    void ApplyAutostart(int scope) override;

    // --- what the settings dialog applies at once ---
    SettingsHost& settingsHost() override { return *this; }
    bool HotkeyAvailable() const override;
    bool RegisterHotkeyId(int hotkeyMod, int hotkeyKey) override;
    QString HotkeyRefusal() const override { return hotkeyRefusal_; }
    void ApplyFontScriptToMainWindows() override;

    // --- the sync of the account in "Sync" (Application_Sync.cpp) ---
    SyncHost& syncHost() override { return *this; }
    SyncRunner* syncRunner() override { return syncRunner_.get(); }
    SyncRunner& UseSyncAccount(const CalDavAccount& account, int minutes) override;
    Keyring& keyring() override;
    // Once the windows exist: the runner, when an account is set.
    void StartSync();
    // Before the database closes: a sync under way is stopped.
    void StopSync();
    // "tivomar --sync" requests of other processes (every second).
    void CheckSyncRequests();

signals:
    void finished(int exitCode);
    // Every modal window is closed and every nested loop has returned.
    void readyToQuit();

private:
    void end(int code);
    void unwindTick();

    Options options_;
    std::unique_ptr<Clock> ownClock_;
    Clock* clock_ = nullptr;
    std::unique_ptr<MessageBoxes> messages_;
    std::unique_ptr<DesktopServices> desktop_;
    RunState run_;
    std::unique_ptr<WindowServices> services_;
    QTimer* unwinder_ = nullptr;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<SettingsFile> settings_;
    bool pagesChecked_ = false;
    std::unique_ptr<TaskDatabase> database_;
    std::unique_ptr<DayListOps> ops_;
    std::unique_ptr<UndoHistory> undo_;
    std::unique_ptr<TaskCommands> commands_;
    std::unique_ptr<DayRollover> rollover_;
    std::unique_ptr<UnixSignals> signals_;
    std::unique_ptr<frmMain> main_;
    std::unique_ptr<frmPopUpMenu> popUp_;
    std::unique_ptr<GlobalHotkey> hotkey_;
    QString hotkeyRefusal_;
    bool claimShowHotkey(int hotkeyMod, int hotkeyKey);
    std::unique_ptr<ReminderNotifications> notifications_;
    int exitCode_ = 0;
    bool shutDown_ = false;
    // A change of day is stepping through passed days.
    bool catchingUp_ = false;
    void syncFinished(const SyncResult& result);
    std::unique_ptr<SyncCommands> syncStore_;
    std::unique_ptr<SyncQuestionBoxes> syncQuestions_;
    std::unique_ptr<SyncRunner> syncRunner_;
    std::unique_ptr<Keyring> keyring_;
    // The keyring has not yet answered for the stored account's password.
    bool passwordAwaited_ = false;
    // "--sync" requests: of the sync under way, and waiting for the next.
    QList<SyncHandOver::Request> syncRequestsAnswered_;
    QList<SyncHandOver::Request> syncRequestsWaiting_;
    // Quick add requests already told about (unreadable, or added but not removable).
    QSet<QString> unreadableQuickAdds_;
};

}  // namespace tivomar
