/*
 * Declares the range-cleaning dialog: its widgets are public members named as on the form, Clean
 * and the today button are slots, and the install-date lookup is private.
 */
#pragma once

#include "widgets/TivomarDialog.h"

class QDateEdit;
class QLabel;
class QPushButton;

namespace tivomar {

class IconButton;

// Deletes the to-do lists of a range of days.
class frmTaskCleaner : public TivomarDialog {
    Q_OBJECT
public:
    frmTaskCleaner(const WindowServices& services, QWidget* owner);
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

private:
    // The install date from settings, or today when that date is invalid or outside the pickers'
    // range.
    QDate installDate() const;

};

}  // namespace tivomar
