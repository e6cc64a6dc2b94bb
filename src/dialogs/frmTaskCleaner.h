#pragma once

#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;

namespace tivomar {

class Application;
class IconButton;

// Deletes the to-do lists of a range of days.
class frmTaskCleaner : public QDialog {
    Q_OBJECT
public:
    frmTaskCleaner(Application& app, QWidget* owner);
    ~frmTaskCleaner() override;

    QLabel* lblAction = nullptr;
    QLabel* lblActionShaddow = nullptr;
    QLabel* lblInfo = nullptr;  // "lblInfo(3)"
    QDateEdit* dtDate = nullptr;
    QLabel* lblTo = nullptr;
    QDateEdit* dtDate2 = nullptr;
    IconButton* isbToday = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    void cmdOK_Click();
    void isbToday_Click();

protected:
    void done(int result) override;

private:
    QDate installDate() const;

    Application& app_;
    bool closed_ = false;
};

}  // namespace tivomar
