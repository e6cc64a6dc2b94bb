#pragma once

#include <QDate>

#include "widgets/TivomarDialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimeEdit;

namespace tivomar {

class frmRecursiveTasks;

// Adds or edits one recurrent template, held by its row key while open.
class frmAddTaskRecurrent : public TivomarDialog {
    Q_OBJECT
public:
    // The longest recurrence code ("3" + seven day flags + "]"): the subject
    // box leaves room for it, so a template's Task never exceeds the field.
    static constexpr int MaxCodeLength = 9;

    // shownDay: the main window's day, which gets a new template's task at once.
    frmAddTaskRecurrent(const WindowServices& services, frmRecursiveTasks& list, const QDate& shownDay);

    void PrepareAdd();
    bool PrepareEdit(qint64 templateKey);
    int ShowAdd();
    int ShowEdit(qint64 templateKey);

    QString BuildRecurrenceCode() const;
    void LoadRecurrenceCode(const QString& code);
    void FillDayOfMonthCombo();
    void SetDetailsVisible(bool expanded);
    bool editing() const { return editing_; }

    QLabel* lblAction = nullptr;
    QLabel* lblActionShaddow = nullptr;
    QLineEdit* txtSubject = nullptr;
    QComboBox* cmbCategory = nullptr;
    QPushButton* cmdCategories = nullptr;
    QSlider* sldPriority = nullptr;
    QLabel* lblCurPriority = nullptr;
    QCheckBox* chkUseReminder = nullptr;
    QTimeEdit* dtTime = nullptr;
    QLabel* lblPosition = nullptr;
    QComboBox* cmbRecurrence = nullptr;
    QGroupBox* fraSpecifiedDays = nullptr;
    QCheckBox* chkMonday = nullptr;
    QCheckBox* chkTuesday = nullptr;
    QCheckBox* chkWednesday = nullptr;
    QCheckBox* chkThursday = nullptr;
    QCheckBox* chkFriday = nullptr;
    QCheckBox* chkSaturday = nullptr;
    QCheckBox* chkSunday = nullptr;
    QGroupBox* fraDay = nullptr;
    QComboBox* cmbDayOfTheMonth = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    void cmdOK_Click();

private:
    QList<QCheckBox*> weekdayBoxes() const;
    void recurrenceChosen(int index);

    frmRecursiveTasks& list_;
    QDate shownDay_;
    bool editing_ = false;
    qint64 key_ = 0;
};

}  // namespace tivomar
