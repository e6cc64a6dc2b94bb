/*
 * Lets the user pick a CalDAV server, user name, password, calendar and sync interval, and hands
 * the result to the host's sync runner. Find Calendars and Create run askServer, which checks the
 * address through serverAccount and starts a DavJob. The job's lambda fills a Found that it shares
 * with found_, and the job's done signal lets showFound read it to fill the calendar list or to
 * offer a refused certificate for pinning, after which the same request is repeated. OK and Sync
 * Now go through apply, which writes the settings, passes the account to the host, stores the
 * password in the keyring and follows the runner's signals. pinned_ and plainHttpAccepted_ carry
 * the user's answers from one request to the next while the dialog is open.
 */
#include "desktop/frmSync.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "base/RunState.h"
#include "base/SettingsFile.h"
#include "desktop/SyncHost.h"
#include "sync/DavJob.h"
#include "sync/Keyring.h"
#include "sync/SyncRunner.h"
#include "widgets/DialogBanner.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Named.h"
#include "widgets/TaskFields.h"

namespace tivomar {

namespace {

// Used when no interval is stored; 0 in the spin box means syncing only when asked.
constexpr int DefaultIntervalMinutes = 15;

bool loopback(const QString& host)
{
    const QHostAddress address(host);
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || (!address.isNull() && address.isLoopback());
}

}  // namespace

// What the worker found, read once it is done.
struct frmSync::Found {
    // An empty message means every step succeeded; showFound tests exactly that.
    DavError error;
    // Kept so that a retry after trusting a certificate repeats the same request.
    bool makeCalendar = false;
    QUrl home;
    QList<CalendarInfo> calendars;
    // Empty unless a calendar was created; showFound then selects it.
    QUrl made;
};

frmSync::frmSync(const WindowServices& services, SyncHost& host, QWidget* owner)
    : TivomarDialog(services, owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), host_(host)
{
    setObjectName(QStringLiteral("frmSync"));
    setWindowTitle(QStringLiteral("Sync"));
    // The job is a child of the dialog, and its done signal is the only way showFound runs.
    job_ = new DavJob(this);
    connect(job_, &DavJob::done, this, &frmSync::showFound);

    const DialogBanner banner =
        MakeDialogBanner(this, QStringLiteral("Sync with a CalDAV Server"), "lblSync", "lblSyncShaddow");
    lblSync = banner.title;
    lblSyncShaddow = banner.shadow;

    txtServer = named(new QLineEdit(this), "txtServer");
    txtServer->setPlaceholderText(QStringLiteral("https://example.org/"));
    txtUser = named(new QLineEdit(this), "txtUser");
    txtPassword = named(new QLineEdit(this), "txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    lblPasswordKept = named(new QLabel(this), "lblPasswordKept");
    lblPasswordKept->setWordWrap(true);
    cmdFindCalendars = named(new QPushButton(QStringLiteral("&Find Calendars"), this), "cmdFindCalendars");
    lstCalendars = named(new QListWidget(this), "lstCalendars");
    lstCalendars->setMinimumHeight(90);
    cmdCreateCalendar =
        named(new QPushButton(QStringLiteral("Create \"&%1\"").arg(NewCalendarName()), this), "cmdCreateCalendar");
    spnInterval = named(new QSpinBox(this), "spnInterval");
    // 0 to 1440 minutes; 0 shows the special text instead of a number.
    spnInterval->setRange(0, 24 * 60);
    spnInterval->setSuffix(QStringLiteral(" min"));
    spnInterval->setSpecialValueText(QStringLiteral("only when asked"));
    cmdSyncNow = named(new QPushButton(QStringLiteral("Sync &Now"), this), "cmdSyncNow");
    lblStatus = named(new QLabel(this), "lblStatus");
    lblStatus->setWordWrap(true);
    lblLastResult = named(new QLabel(this), "lblLastResult");
    lblLastResult->setWordWrap(true);
    lblLastResult->setTextInteractionFlags(Qt::TextSelectableByMouse);

    const OkCancelButtons buttons = MakeOkCancel(this);
    cmdOK = buttons.cmdOK;
    cmdCancel = buttons.cmdCancel;
    connect(cmdOK, &QPushButton::clicked, this, &frmSync::cmdOK_Click);
    connect(cmdFindCalendars, &QPushButton::clicked, this, &frmSync::cmdFindCalendars_Click);
    connect(cmdCreateCalendar, &QPushButton::clicked, this, &frmSync::cmdCreateCalendar_Click);
    connect(cmdSyncNow, &QPushButton::clicked, this, &frmSync::cmdSyncNow_Click);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Server &address:"), txtServer);
    form->addRow(QStringLiteral("&User name:"), txtUser);
    form->addRow(QStringLiteral("&Password:"), txtPassword);
    form->addRow(QString(), lblPasswordKept);
    auto* calendarButtons = new QHBoxLayout;
    calendarButtons->addWidget(cmdFindCalendars);
    calendarButtons->addWidget(cmdCreateCalendar);
    calendarButtons->addStretch(1);
    form->addRow(QString(), calendarButtons);
    form->addRow(QStringLiteral("Ca&lendar:"), lstCalendars);
    form->addRow(QStringLiteral("Sync &every:"), spnInterval);
    auto* syncRow = new QHBoxLayout;
    syncRow->addWidget(cmdSyncNow);
    syncRow->addWidget(lblStatus, 1);
    form->addRow(QString(), syncRow);
    form->addRow(QStringLiteral("Last sync:"), lblLastResult);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    column->addWidget(banner.strip);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 4, 10, 0);
    body->addLayout(form, 1);
    body->addLayout(buttons.row);
    column->addLayout(body, 1);

    // Loading.
    SettingsFile& settings = services_.settings;
    // Strict parsing makes a malformed stored address invalid, so the block below skips it.
    const QUrl stored(settings.ReadSetting(setting::SyncUrl), QUrl::StrictMode);
    txtUser->setText(settings.ReadSetting(setting::SyncUser));
    pinned_ = settings.ReadSetting(setting::SyncPinnedCertificate);
    const QString minutes = settings.ReadSetting(setting::SyncIntervalMinutes);
    // An absent setting reads as an empty string and gives 15; a stored "0" gives 0, shown as
    // "only when asked".
    spnInterval->setValue(minutes.isEmpty() ? DefaultIntervalMinutes
                                            : static_cast<int>(settings.ReadNumber(setting::SyncIntervalMinutes)));
    // The stored calendar becomes the only list entry and is selected, so OK keeps it without a
    // new search; wanted_ lets showFound select it again after a search.
    if (stored.isValid() && !stored.isEmpty()) {
        txtServer->setText(stored.toString());
        auto* item = new QListWidgetItem(stored.toDisplayString(), lstCalendars);
        item->setData(Qt::UserRole, stored);
        lstCalendars->setCurrentItem(item);
        wanted_ = stored;
        // The scheme was accepted when it was chosen.
        plainHttpAccepted_.insert(stored.host());
    }
    // A runner that already exists holds this session's password, so the box is filled before any
    // keyring answer arrives.
    if (SyncRunner* runner = host_.syncRunner()) {
        txtPassword->setText(runner->account().password);
        watch(runner);
    }
    Keyring& keyring = host_.keyring();
    connect(&keyring, &Keyring::stateChanged, this, &frmSync::showWherePasswordIsKept);
    // Asking for the stored account's password (any entry, without one)
    // also tells whether there is a keyring to keep it; a password typed
    // meanwhile is left alone.
    const bool fill = !txtUser->text().isEmpty() && !stored.isEmpty() && txtPassword->text().isEmpty();
    // fill is decided now, but the answer may come later, so the box is checked again before
    // anything is written into it.
    keyring.read(CalDavAccount{stored, txtUser->text(), QString()}, this, [this, fill](const std::optional<QString>& password) {
        if (fill && password && txtPassword->text().isEmpty() && !txtPassword->isModified())
            txtPassword->setText(*password);
    });
    // Shows the current keyring state at once; later changes arrive through stateChanged.
    showWherePasswordIsKept();
    showLastResult();
    resize(560, 480);
    FinishLoad();
}

frmSync::~frmSync()
{
    // Stops a running job while the dialog is still whole, before Qt deletes its child job_.
    job_->stop();
}

QUrl frmSync::chosenCalendar() const
{
    // The address sits under Qt::UserRole; with no current item the empty QUrl means that no
    // calendar is chosen.
    const QListWidgetItem* item = lstCalendars->currentItem();
    return item ? item->data(Qt::UserRole).toUrl() : QUrl();
}

std::optional<CalDavAccount> frmSync::serverAccount()
{
    QString text = txtServer->text().trimmed();
    if (text.isEmpty()) {
        lblStatus->setText(QStringLiteral("Type the server's address first."));
        txtServer->setFocus();
        return std::nullopt;
    }
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("https://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        lblStatus->setText(QStringLiteral("\"%1\" is no http or https address.").arg(txtServer->text()));
        txtServer->setFocus();
        return std::nullopt;
    }
    // Plain http to a remote host needs one Yes per host while the dialog is open; the stored
    // calendar's host counts as answered from the start.
    if (url.scheme() == QLatin1String("http") && !loopback(url.host()) && !plainHttpAccepted_.contains(url.host())) {
        const MsgAnswer answer = services_.prompts.message(
            QStringLiteral("\"%1\" is a plain http address: the password and the tasks would cross the network "
                           "unencrypted, readable by anyone on the way.\n\nUse it anyway?")
                .arg(url.toDisplayString()),
            AppTitle(), MsgIcon::Warning, MsgButtons::YesNo);
        // The message box runs its own event loop, and shutdown may begin during it, so Exiting is
        // read again afterwards.
        if (answer != MsgAnswer::Yes || services_.run.Exiting)
            return std::nullopt;
        plainHttpAccepted_.insert(url.host());
    }
    // The user name is trimmed and the password is kept as typed; pinned_ goes into every account,
    // so a trusted certificate applies to every request.
    return CalDavAccount{url, txtUser->text().trimmed(), txtPassword->text(), pinned_};
}

void frmSync::setBusy(bool busy)
{
    // Only the two search buttons are disabled; askServer also returns at once while a job runs.
    cmdFindCalendars->setEnabled(!busy);
    cmdCreateCalendar->setEnabled(!busy);
}

void frmSync::showWherePasswordIsKept()
{
    const Keyring& keyring = host_.keyring();
    switch (keyring.state()) {
    case Keyring::State::Usable:
        lblPasswordKept->setText(QStringLiteral("The password is kept in the desktop's keyring, never in a file of Tivomar's."));
        break;
    case Keyring::State::Unusable:
        lblPasswordKept->setText(QStringLiteral("No keyring of the desktop can keep the password (%1): it stays in memory "
                                                "until Tivomar ends and is typed here again after the next start.")
                                     .arg(keyring.problem()));
        break;
    case Keyring::State::Unknown:
        lblPasswordKept->setText(QStringLiteral("The password goes to the desktop's keyring if there is one, else it stays "
                                                "in memory until Tivomar ends; never into a file of Tivomar's."));
        break;
    }
}

void frmSync::cmdFindCalendars_Click()
{
    askServer(false);
}

void frmSync::cmdCreateCalendar_Click()
{
    askServer(true);
}

void frmSync::askServer(bool makeCalendar)
{
    // Only one job at a time; a click during a running job does nothing.
    if (job_->running())
        return;
    const std::optional<CalDavAccount> account = serverAccount();
    if (!account)
        return;
    // The lambda writes this Found on the worker side and showFound reads it after done; the
    // calendar name is taken here and copied into the lambda.
    auto found = std::make_shared<Found>();
    found->makeCalendar = makeCalendar;
    const QString name = NewCalendarName();
    found_ = found;
    // Discover finds the calendar home, MakeCalendar runs only for Create, and ListCalendars runs
    // last; the first failure records its error and ends the lambda, so later fields stay empty.
    job_->start(*account, [found, makeCalendar, name](CalDavClient& client) {
        const DavResult<CalendarHome> home = client.Discover();
        if (!home.ok()) {
            found->error = home.error;
            return;
        }
        found->home = home.value.home;
        if (makeCalendar) {
            const DavResult<QUrl> made = client.MakeCalendar(home.value.home, name);
            if (!made.ok()) {
                found->error = made.error;
                return;
            }
            found->made = made.value;
        }
        const DavResult<QList<CalendarInfo>> listed = client.ListCalendars(home.value.home);
        if (!listed.ok()) {
            found->error = listed.error;
            return;
        }
        found->calendars = listed.value;
    });
    setBusy(true);
    lblStatus->setText(makeCalendar ? QStringLiteral("Creating \"%1\"...").arg(name)
                                    : QStringLiteral("Looking for calendars..."));
}

void frmSync::showFound()
{
    setBusy(false);
    // Moving found_ out leaves it null, so a done signal with no pending request returns here.
    const std::shared_ptr<Found> found = std::move(found_);
    if (!found)
        return;
    if (!found->error.message.isEmpty()) {
        lblStatus->setText(found->error.message);
        // Asked after this signal has returned: the question runs a loop of
        // its own, and the job that signalled may go meanwhile.
        if (found->error.certificateRefused()) {
            // The certificate and the flag are copied into the lambda, so it does not depend on
            // found outliving this call.
            QTimer::singleShot(0, this, [this, certificate = found->error.certificate, make = found->makeCalendar] {
                offerCertificate(certificate, make);
            });
        }
        return;
    }
    home_ = found->home;
    // Selection to keep: a newly made calendar first, otherwise the current choice, otherwise the
    // stored wanted_ address.
    const QUrl keep = found->made.isEmpty() ? (chosenCalendar().isEmpty() ? wanted_ : chosenCalendar()) : found->made;
    lstCalendars->clear();
    for (const CalendarInfo& calendar : found->calendars) {
        const QString name = calendar.displayName.isEmpty() ? calendar.url.path() : calendar.displayName;
        auto* item = new QListWidgetItem(QStringLiteral("%1 (%2)").arg(name, calendar.url.toDisplayString()), lstCalendars);
        item->setData(Qt::UserRole, calendar.url);
        // Trailing slashes are ignored, so ".../tasks" matches ".../tasks/".
        if (calendar.url.matches(keep, QUrl::StripTrailingSlash))
            lstCalendars->setCurrentItem(item);
    }
    // When nothing matched and exactly one calendar was listed, that one is chosen.
    if (!lstCalendars->currentItem() && lstCalendars->count() == 1)
        lstCalendars->setCurrentRow(0);
    if (!found->made.isEmpty())
        lblStatus->setText(QStringLiteral("\"%1\" was created.").arg(NewCalendarName()));
    else if (found->calendars.isEmpty())
        lblStatus->setText(QStringLiteral("No calendar here takes to-dos: create \"%1\".").arg(NewCalendarName()));
    else
        lblStatus->setText(found->calendars.size() == 1
                               ? QStringLiteral("1 calendar takes to-dos.")
                               : QStringLiteral("%1 calendars take to-dos.").arg(found->calendars.size()));
}

void frmSync::offerCertificate(const UntrustedCertificate& certificate, bool makeCalendar)
{
    // Skipped if shutdown began or another job started while this deferred call waited.
    if (services_.run.Exiting || job_->running())
        return;
    const MsgAnswer answer = services_.prompts.message(
        QStringLiteral("The certificate of %1:%2 could not be verified:\n%3\n\nIts SHA-256 fingerprint is\n%4\n\n"
                       "Trust it only if this is the fingerprint the server's administrator gives you. Tivomar then "
                       "accepts exactly this certificate from %1:%2 and no other that fails verification.\n\n"
                       "Trust this certificate?")
            .arg(certificate.host)
            .arg(certificate.port)
            .arg(certificate.problems, ShownFingerprint(certificate.sha256)),
        AppTitle(), MsgIcon::Warning, MsgButtons::YesNo);
    if (answer != MsgAnswer::Yes || services_.run.Exiting)
        return;
    // The new pin reaches the repeated request through serverAccount.
    pinned_ = certificate.pin();
    askServer(makeCalendar);
}

SyncRunner* frmSync::apply()
{
    const QUrl calendar = chosenCalendar();
    // Without a chosen calendar nothing is written and the runner is left unchanged.
    if (calendar.isEmpty()) {
        lblStatus->setText(QStringLiteral("Choose a calendar first (Find Calendars, or Create \"%1\").")
                               .arg(NewCalendarName()));
        return nullptr;
    }
    // The calendar's own address decides whether plain http was accepted.
    const QString typed = txtServer->text();
    // With the calendar's address briefly in the server box, serverAccount checks that host and
    // builds the account on the calendar's URL; the typed text is then put back.
    txtServer->setText(calendar.toString());
    const std::optional<CalDavAccount> account = serverAccount();
    txtServer->setText(typed);
    if (!account)
        return nullptr;
    // The password is not among the settings written; it goes to the runner and the keyring only.
    services_.settings.WriteSettings({{setting::SyncUrl, calendar.toString()},
                                      {setting::SyncUser, account->user},
                                      {setting::SyncIntervalMinutes, QString::number(spnInterval->value())},
                                      {setting::SyncPinnedCertificate, pinned_}});
    SyncRunner& runner = host_.UseSyncAccount(*account, spnInterval->value());
    // Kept for the next start; the runner holds it for this one whatever
    // the keyring answers.
    if (!account->user.isEmpty() && !account->password.isEmpty())
        host_.keyring().write(CalDavAccount{calendar, account->user, account->password});
    watch(&runner);
    return &runner;
}

void frmSync::watch(SyncRunner* runner)
{
    // Connecting only once per runner keeps repeated applies from doubling the status updates.
    if (watched_ == runner)
        return;
    watched_ = runner;
    connect(runner, &SyncRunner::started, this, [this] { lblStatus->setText(QStringLiteral("Syncing...")); });
    connect(runner, &SyncRunner::finished, this, [this](const SyncResult& result) {
        lblStatus->setText(result.ok ? QStringLiteral("Done.") : QStringLiteral("The sync failed."));
        showLastResult();
    });
}

void frmSync::showLastResult()
{
    const SyncRunner* runner = host_.syncRunner();
    // Shows "None yet." when there is no runner or it has not finished a sync.
    if (!runner || !runner->lastResult()) {
        lblLastResult->setText(QStringLiteral("None yet."));
        return;
    }
    // The time in the locale's short format, followed by the result's lines, one per row.
    const QString when = QLocale().toString(runner->lastTime(), QLocale::ShortFormat);
    lblLastResult->setText(when + u'\n' + runner->lastResult()->Lines().join(u'\n'));
}

void frmSync::cmdSyncNow_Click()
{
    if (services_.run.Exiting)
        return;
    // apply may show a prompt with its own event loop, so Exiting is checked again after it.
    SyncRunner* runner = apply();
    if (!runner || services_.run.Exiting)
        return;
    // A false return means a sync is already running.
    if (!runner->syncNow())
        lblStatus->setText(QStringLiteral("A sync is under way."));
}

void frmSync::cmdOK_Click()
{
    if (services_.run.Exiting)
        return;
    // Leaving everything empty keeps no account.
    if (lstCalendars->count() == 0 && txtServer->text().trimmed().isEmpty()) {
        accept();
        return;
    }
    // When apply fails, the dialog stays open, with the reason in lblStatus or after a declined
    // prompt.
    if (apply() && !services_.run.Exiting)
        accept();
}

}  // namespace tivomar
