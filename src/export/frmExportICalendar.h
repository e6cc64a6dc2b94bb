#pragma once

#include "widgets/TivomarDialog.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;

namespace tivomar {

// Writes the tasks of a range of days, and the recurrent templates when
// asked, to an iCalendar file that calendar programs import.
class frmExportICalendar : public TivomarDialog {
    Q_OBJECT
public:
    // The range starts as the month of shownDay.
    frmExportICalendar(const WindowServices& services, QWidget* owner, const QDate& shownDay);

    QDateEdit* dtDate = nullptr;
    QLabel* lblTo = nullptr;
    QDateEdit* dtDate2 = nullptr;
    QCheckBox* chkTemplates = nullptr;
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    // Asks for the file and writes it; the dialog closes once it is written.
    // A range without a single task is said and writes nothing.
    void cmdExport_Click();

private:
    bool writeFile(const QString& path, const QByteArray& calendar);
};

}  // namespace tivomar
