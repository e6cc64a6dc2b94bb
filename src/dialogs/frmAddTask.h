#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimeEdit;

namespace tivomar {

class Application;

// Adds a task to the shown day, or changes the selected one.
class frmAddTask : public QDialog {
    Q_OBJECT
public:
    frmAddTask(Application& app, QWidget* owner);
    ~frmAddTask() override;

    // Fill steps without showing the dialog (the Show* calls run them and exec()).
    void PrepareAdd();
    bool PrepareEdit();  // false when no single task is selected
    int ShowAdd();
    int ShowEdit();

    // Puts text into the subject box as a paste would (line breaks removed,
    // cut to the field's 200 characters).
    void SetSubject(const QString& text);

    bool editing() const { return editing_; }

    QLabel* lblAction = nullptr;
    QLabel* lblActionShaddow = nullptr;
    QLabel* imgIconDesign = nullptr;
    QLabel* imgTaskEdit = nullptr;
    QLabel* lblInfo = nullptr;
    QLineEdit* txtSubject = nullptr;
    QLabel* lblCategory = nullptr;
    QComboBox* cmbCategory = nullptr;
    QPushButton* cmdCategories = nullptr;
    QLabel* lblPriority = nullptr;
    QSlider* sldPriority = nullptr;
    QLabel* lblCurPriority = nullptr;
    QLabel* lblReminder = nullptr;
    QCheckBox* chkUseReminder = nullptr;
    QTimeEdit* dtTime = nullptr;
    QLabel* lblPosition = nullptr;
    QComboBox* cmbWhereToPlace = nullptr;
    QCheckBox* chkTaskIsDone = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    void cmdOK_Click();

protected:
    void done(int result) override;

private:
    QString reminderText() const;

    Application& app_;
    bool editing_ = false;
    bool closed_ = false;
};

}  // namespace tivomar
