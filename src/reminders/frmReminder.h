#pragma once

#include <QDate>
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace tivomar {

class Application;

// The window of one fired reminder: it beeps and acts on its task, found
// by its date and OrderID whatever the main window shows.
class frmReminder : public QDialog {
    Q_OBJECT
public:
    frmReminder(Application& app, const QDate& date, int orderId, const QString& subject);
    ~frmReminder() override;

    // Shows the window modally over the main window (which may be hidden).
    void ShowReminder();

    QDate taskDate() const { return date_; }
    int taskOrderId() const { return orderId_; }
    int beepCount() const { return beeps_; }

    QLabel* lblHeading = nullptr;
    QLabel* imgClock = nullptr;
    QLabel* lblSubject = nullptr;
    QComboBox* cmbOptions = nullptr;
    QPushButton* cmdOK = nullptr;
    QTimer* tmrBeep = nullptr;

public slots:
    void cmdOK_Click();

protected:
    void done(int result) override;

private:
    void beep();

    Application& app_;
    QDate date_;
    int orderId_ = 0;
    int beeps_ = 0;        // beeps so far, the first one included
    int beepCounter_ = 0;  // ticks of tmrBeep
    bool closed_ = false;
};

// The once-a-second scan: every due reminder of today is switched off and
// gets its own window, one after the other.
void CheckReminders(Application& app);

}  // namespace tivomar
