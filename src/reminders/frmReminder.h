#pragma once

#include <QDate>

#include "widgets/TivomarDialog.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

#include <memory>

namespace tivomar {

class ReminderNotifications;
class ReminderSound;

// The window of one fired reminder: it beeps and acts on its task, held by
// the row's key, whatever happened to the lists while it was open.
class frmReminder : public TivomarDialog {
    Q_OBJECT
public:
    frmReminder(const WindowServices& services, qint64 taskKey, const QString& subject);
    ~frmReminder() override;

    // Shows the window modally over the main window (which may be hidden).
    void ShowReminder();

    qint64 taskKey() const { return key_; }
    int beepCount() const { return beeps_; }

    QLabel* lblHeading = nullptr;
    QLabel* imgClock = nullptr;
    QLabel* lblSubject = nullptr;
    QLabel* lblTime = nullptr;
    QComboBox* cmbOptions = nullptr;
    QPushButton* cmdOK = nullptr;
    QTimer* tmrBeep = nullptr;

public slots:
    void cmdOK_Click();

protected:
    void done(int result) override;

private:
    void beep();
    void act();

    qint64 key_ = 0;
    int beeps_ = 0;        // beeps so far, the first one included
    int beepCounter_ = 0;  // ticks of tmrBeep
    std::unique_ptr<ReminderSound> sound_;
};

// The once-a-second scan: every due reminder of today is switched off and
// gets its own window, one after the other, or a desktop notification as
// "Style" says (the window still comes where no notification can). scanning
// is set while its windows are open, so that a tick inside them starts no
// second scan.
void CheckReminders(const WindowServices& services, bool& scanning,
                    ReminderNotifications* notifications = nullptr);

}  // namespace tivomar
