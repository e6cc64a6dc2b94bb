#pragma once

#include <QDate>

#include "widgets/TivomarDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimeEdit;

namespace tivomar {

// Adds a task to the day it was opened for, or changes one task, held by
// its row key whatever happens to the lists while the dialog is open.
class frmAddTask : public TivomarDialog {
    Q_OBJECT
public:
    frmAddTask(const WindowServices& services, QWidget* owner, const QDate& day);
    ~frmAddTask() override;

    // Fill steps without showing the dialog (the Show* calls run them and exec()).
    void PrepareAdd();
    bool PrepareEdit(qint64 taskKey);  // false when there is no such task
    int ShowAdd();
    int ShowEdit(qint64 taskKey);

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

public:
    // The row a new task was given (0 when none was added).
    qint64 addedKey() const { return addedKey_; }

private:
    QString reminderText() const;

    QDate day_;
    qint64 key_ = 0;
    qint64 addedKey_ = 0;
    bool editing_ = false;
};

}  // namespace tivomar
