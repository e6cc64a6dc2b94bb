// The running program's sync: one runner for the account in "Sync", the
// tray's line about it, and "tivomar --sync" handed over by other processes.
#include <QLocale>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include "app/Application.h"
#include "base/Clock.h"
#include "base/Prompter.h"
#include "base/SettingsFile.h"
#include "commands/SyncCommands.h"
#include "desktop/SyncQuestionBoxes.h"
#include "desktop/frmPopUpMenu.h"
#include "store/TaskDatabase.h"
#include "sync/Keyring.h"
#include "sync/SyncRunner.h"

namespace tivomar {

namespace {


// Maps the first-sync word of a "--sync" request to a choice. Any other text, an empty one
// included, gives None, which CheckSyncRequests takes as not given, so it goes on to look at later
// requests.
FirstSyncChoice firstSyncNamed(const QString& name)
{
    if (name == QLatin1String("merge"))
        return FirstSyncChoice::Merge;
    if (name == QLatin1String("local"))
        return FirstSyncChoice::KeepLocal;
    if (name == QLatin1String("server"))
        return FirstSyncChoice::KeepServer;
    return FirstSyncChoice::None;
}

// Maps the removals word to an answer. Anything else gives nullopt, so a later waiting request may
// still supply the answer.
std::optional<RemovalAnswer> removalsNamed(const QString& name)
{
    if (name == QLatin1String("remove"))
        return RemovalAnswer::Remove;
    if (name == QLatin1String("keep"))
        return RemovalAnswer::KeepAndSend;
    return std::nullopt;
}

}  // namespace

// The URL must parse in strict mode after trimming. An invalid or empty one creates no runner, and
// CheckSyncRequests then answers every request with the "no sync account" error.
void Application::StartSync()
{
    const QUrl url(settings_->ReadSetting(setting::SyncUrl).trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return;
    const CalDavAccount account{url, settings_->ReadSetting(setting::SyncUser), QString(),
                                settings_->ReadSetting(setting::SyncPinnedCertificate)};
    // The runner is built and given the account, still without a password, before any keyring
    // lookup. With an empty user no lookup happens and passwordAwaited_ stays false.
    UseSyncAccount(account, static_cast<int>(settings_->ReadNumber(setting::SyncIntervalMinutes)));
    if (account.user.isEmpty())
        return;
    // The password comes from the keyring before any sync asks for it;
    // without one, a server that wants it says so once and Options › Sync
    // takes it for this session.
    passwordAwaited_ = true;
    // While passwordAwaited_ is set, CheckSyncRequests holds waiting requests back. The callback
    // clears it whether or not a password came, so a failed lookup never holds requests for good.
    keyring().read(account, this, [this, account](const std::optional<QString>& password) {
        passwordAwaited_ = false;
        if (password && syncRunner_) {
            // Works on a copy of the runner's current account and sets it back only when URL and
            // user still match and no password is set yet.
            CalDavAccount now = syncRunner_->account();
            // Unless the dialog set another account or password meanwhile.
            if (now.url == account.url && now.user == account.user && now.password.isEmpty()) {
                now.password = *password;
                syncRunner_->setAccount(now);
            }
        }
        // Serves the requests that arrived while the password was awaited.
        CheckSyncRequests();
    });
}

Keyring& Application::keyring()
{
    // The keyring is created on first use and lives until StopSync drops it.
    if (!keyring_)
        keyring_ = std::make_unique<Keyring>();
    return *keyring_;
}

SyncRunner& Application::UseSyncAccount(const CalDavAccount& account, int minutes)
{
    // The first call builds the store adapter, the question boxes and the runner in that order,
    // because each later one takes the earlier ones by reference. Later calls only replace the
    // account and interval on the same runner.
    if (!syncRunner_) {
        syncStore_ = std::make_unique<SyncCommands>(*commands_, *database_, *ops_);
        // The boxes ask for the parent window when they need it, so they see whatever main_ holds
        // at that moment, null included.
        syncQuestions_ = std::make_unique<SyncQuestionBoxes>(run_, [this]() -> QWidget* { return main_.get(); });
        syncRunner_ = std::make_unique<SyncRunner>(*syncStore_, *syncQuestions_, *clock_);
        connect(syncRunner_.get(), &SyncRunner::finished, this, &Application::syncFinished);
        connect(syncRunner_.get(), &SyncRunner::failedAnew, this, [this](const QString& error) {
            const QString text = QStringLiteral("The sync with the calendar failed: %1\n\nOptions › Sync... shows "
                                                "the account; this is not said again until the sync works.")
                                     .arg(error);
            if (popUp_ && popUp_->trayShown()) {
                popUp_->picTray->showMessage(AppTitle(), text, QSystemTrayIcon::Warning);
                return;
            }
            // Not inside the signal: the box runs a loop of its own.
            QTimer::singleShot(0, this, [this, text] {
                // Checked when the deferred call runs, since a quit may have been requested after
                // the failure was signalled.
                if (!run_.Exiting)
                    ReportStoreError(text);
            });
        });
    }
    syncRunner_->setAccount(account);
    syncRunner_->setInterval(minutes);
    return *syncRunner_;
}

void Application::syncFinished(const SyncResult& result)
{
    if (popUp_) {
        const QString when = QLocale().toString(syncRunner_->lastTime().time(), QLocale::ShortFormat);
        // A successful sync shows its last result line, or "done" when there are none. A failed
        // one shows "failed: " followed by the error text.
        const QString what = result.ok ? (result.Lines().isEmpty() ? QStringLiteral("done") : result.Lines().last())
                                       : QStringLiteral("failed: ") + result.error;
        popUp_->SetTraySyncLine(QStringLiteral("Sync at %1: %2").arg(when, what));
    }
    // Answers given by requests cover one sync only, so the next sync asks again.
    if (syncQuestions_)
        syncQuestions_->clearGiven();
    // Each request that started this sync gets a reply built from the result. The reply is told
    // whether that request gave a first-sync choice and a removals answer.
    for (const SyncHandOver::Request& request : std::as_const(syncRequestsAnswered_))
        SyncHandOver::LeaveReply(ProgramFolder, request.id,
                                 SyncHandOver::ReplyFor(result, !request.firstSync.isEmpty(), !request.removals.isEmpty()));
    syncRequestsAnswered_.clear();
}

void Application::CheckSyncRequests()
{
    // New requests are always collected first, even when they must then wait. They are served by a
    // later call once no password is awaited and no sync runs.
    syncRequestsWaiting_ += SyncHandOver::TakeRequests(ProgramFolder);
    if (syncRequestsWaiting_.isEmpty() || passwordAwaited_ || (syncRunner_ && syncRunner_->running()))
        return;
    if (!syncRunner_) {
        SyncHandOver::Reply reply;
        reply.err << QStringLiteral("tivomar: no sync account: choose a calendar in Tivomar's Options › Sync...");
        for (const SyncHandOver::Request& request : std::as_const(syncRequestsWaiting_))
            SyncHandOver::LeaveReply(ProgramFolder, request.id, reply);
        syncRequestsWaiting_.clear();
        return;
    }
    // The first request that spells out answers gives them for this sync.
    FirstSyncChoice first = FirstSyncChoice::None;
    std::optional<RemovalAnswer> removals;
    // Example: waiting A (no first-sync word, removals "keep") then B ("merge", "remove") gives
    // Merge from B and KeepAndSend from A.
    for (const SyncHandOver::Request& request : std::as_const(syncRequestsWaiting_)) {
        if (first == FirstSyncChoice::None)
            first = firstSyncNamed(request.firstSync);
        if (!removals)
            removals = removalsNamed(request.removals);
    }
    syncQuestions_->setGiven(first, removals);
    // When the runner will not start, the answers are withdrawn and the requests stay waiting for
    // the next call.
    if (!syncRunner_->syncNow()) {
        syncQuestions_->clearGiven();
        return;
    }
    // Only the requests that started this sync are moved, so syncFinished replies to exactly
    // those.
    syncRequestsAnswered_ = syncRequestsWaiting_;
    syncRequestsWaiting_.clear();
}

void Application::StopSync()
{
    // Stopped before the commands and the database go; nothing is reported.
    if (syncRunner_)
        syncRunner_->stop();
    // Every request, answered or waiting, gets the closing error, so no other process is left
    // without a reply.
    for (const SyncHandOver::Request& request : std::as_const(syncRequestsAnswered_) + syncRequestsWaiting_) {
        SyncHandOver::Reply reply;
        reply.err << QStringLiteral("tivomar: Tivomar was closed before the sync ended.");
        SyncHandOver::LeaveReply(ProgramFolder, request.id, reply);
    }
    syncRequestsAnswered_.clear();
    syncRequestsWaiting_.clear();
    syncRunner_.reset();
    // An answer still on its way finds nothing to fill.
    keyring_.reset();
    passwordAwaited_ = false;
    // Dropped after the runner, which holds references to the question boxes and the store.
    syncQuestions_.reset();
    syncStore_.reset();
}

}  // namespace tivomar
