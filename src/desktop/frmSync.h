#pragma once

#include <QPointer>
#include <QSet>
#include <QUrl>

#include <optional>

#include "sync/CalDavClient.h"
#include "widgets/TivomarDialog.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace tivomar {

class DavJob;
class SyncHost;
class SyncRunner;

// The sync account: server, user and password, the calendar (found on the
// server or made there), the interval, "Sync Now" and the last result. The
// server is asked on a worker thread; the window stays responsive. OK and
// "Sync Now" keep the account ("Sync" in settings.ini; the password in the
// desktop's keyring, or only in memory without one, as the window says) and
// hand it to the running program's sync.
class frmSync : public TivomarDialog {
    Q_OBJECT
public:
    frmSync(const WindowServices& services, SyncHost& host, QWidget* owner);
    ~frmSync() override;

    // The name a calendar made here gets.
    static QString NewCalendarName() { return QStringLiteral("Tivomar"); }

    QLabel* lblSync = nullptr;
    QLabel* lblSyncShaddow = nullptr;
    QLineEdit* txtServer = nullptr;
    QLineEdit* txtUser = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLabel* lblPasswordKept = nullptr;
    QPushButton* cmdFindCalendars = nullptr;
    QListWidget* lstCalendars = nullptr;
    QPushButton* cmdCreateCalendar = nullptr;
    QSpinBox* spnInterval = nullptr;
    QPushButton* cmdSyncNow = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblLastResult = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdFindCalendars_Click();
    void cmdCreateCalendar_Click();
    void cmdSyncNow_Click();
    void cmdOK_Click();

    // The calendar chosen in the list; empty when none is.
    QUrl chosenCalendar() const;

private:
    struct Found;
    // The fields as an account for the server; nullopt (said) when the
    // address is not one to use.
    std::optional<CalDavAccount> serverAccount();
    // Asks the server on the worker: discovery, then (when making) a new
    // calendar, then the list.
    void askServer(bool makeCalendar);
    void showFound();
    // A certificate the server showed that could not be verified: the user
    // sees its fingerprint and may accept it for that server; then the
    // server is asked again.
    void offerCertificate(const UntrustedCertificate& certificate, bool makeCalendar);
    // Keeps the account and hands it to the program; null when no
    // calendar is chosen (said).
    SyncRunner* apply();
    void watch(SyncRunner* runner);
    void showLastResult();
    void setBusy(bool busy);
    void showWherePasswordIsKept();

    SyncHost& host_;
    DavJob* job_ = nullptr;
    std::shared_ptr<Found> found_;
    QUrl home_;
    QUrl wanted_;  // the calendar to choose once listed
    QSet<QString> plainHttpAccepted_;
    QString pinned_;  // the accepted certificate, kept with the account
    QPointer<SyncRunner> watched_;
};

}  // namespace tivomar
