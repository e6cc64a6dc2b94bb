/*
 * Builds the dialog that exports a range of days to an iCalendar file, and runs the export from
 * its Export button. The whole calendar is produced in memory by WriteICalendar before any file is
 * chosen, so an empty result or a database error is reported while the dialog stays open and
 * nothing is written. Only once the path is settled is the text handed to writeFile, and the
 * dialog closes only when that succeeds.
 */
#include "export/frmExportICalendar.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Clock.h"
#include "base/FileReplacement.h"
#include "export/ICalendar.h"
#include "store/TaskDatabase.h"
#include "widgets/DesktopServices.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Named.h"

namespace tivomar {

frmExportICalendar::frmExportICalendar(const WindowServices& services, QWidget* owner, const QDate& shownDay)
    : TivomarDialog(services, owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                         | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmExportICalendar"));
    setWindowTitle(QStringLiteral("Export to iCalendar"));

    auto* range = named(new QGroupBox(QStringLiteral("Days"), this), "fraRange");
    auto picker = [range](const char* name) {
        auto* p = named(new QDateEdit(range), name);
        p->setCalendarPopup(true);
        return p;
    };
    dtDate = picker("dtDate");
    lblTo = named(new QLabel(QStringLiteral("to"), range), "lblTo");
    dtDate2 = picker("dtDate2");
    auto* rangeRow = new QHBoxLayout(range);
    rangeRow->addWidget(dtDate);
    rangeRow->addWidget(lblTo);
    rangeRow->addWidget(dtDate2);

    chkTemplates = named(new QCheckBox(QStringLiteral("Include the &recurrent tasks, as repeating to-dos"), this),
                         "chkTemplates");
    cmdExport = named(new QPushButton(QStringLiteral("&Export..."), this), "cmdExport");
    cmdCancel = named(new QPushButton(QStringLiteral("&Cancel"), this), "cmdCancel");
    cmdExport->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdExport);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(range);
    layout->addWidget(chkTemplates);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // An invalid shownDay falls back to today. The range covers that whole month: a day in a month
    // of 30 days gives the 1st to the 30th, and daysInMonth accounts for leap years.
    const QDate day = shownDay.isValid() ? shownDay : services.clock.today();
    dtDate->setDate(QDate(day.year(), day.month(), 1));
    dtDate2->setDate(QDate(day.year(), day.month(), day.daysInMonth()));

    connect(cmdExport, &QPushButton::clicked, this, &frmExportICalendar::cmdExport_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    FinishLoad();
}

void frmExportICalendar::cmdExport_Click()
{
    // Equal dates pass and export a single day; only a 'from' after 'to' is refused, and the
    // dialog stays open.
    if (dtDate->date() > dtDate2->date()) {
        services_.prompts.inform(QStringLiteral("Invalid dates. The 'from' date has to be before 'to' date."),
                                 MsgIcon::Warning);
        return;
    }
    QByteArray calendar;
    try {
        // A DatabaseError from reading the tasks ends the action with its own text as the message;
        // nothing is written.
        calendar = WriteICalendar(services_.db, ICalendarRange{dtDate->date(), dtDate2->date(), chkTemplates->isChecked()},
                                  services_.clock.now());
    } catch (const DatabaseError& e) {
        services_.prompts.inform(QString::fromStdString(e.what()), MsgIcon::Critical);
        return;
    }
    // A calendar without a single to-do is no export; the range can be
    // changed while the dialog stays open.
    if (!calendar.contains("\r\nBEGIN:VTODO\r\n")) {
        services_.prompts.inform(QStringLiteral("There are no tasks matching your criteria!"), MsgIcon::Warning);
        return;
    }
    QString path;
    // Repeats the save dialog until the user cancels (an empty path), picks a file that does not
    // exist yet, or agrees to overwrite; a No brings the save dialog back instead of ending the
    // action.
    for (;;) {
        path = services_.desktop.chooseSaveFile(this, QStringLiteral("Export to iCalendar"),
                                                QDir::home().filePath(QStringLiteral("Tivomar.ics")),
                                                QStringLiteral("iCalendar files (*.ics)"));
        if (path.isEmpty())
            return;
        // Only a name with no extension gets one: "plan" becomes "plan.ics", while "plan.txt" is
        // kept as typed. The existence check comes after this, so it asks about the file that will
        // really be written.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".ics");
        if (!QFileInfo::exists(path)
            || services_.prompts.ask(
                QStringLiteral("The file you selected already exists. Do you want to overwrite it?")))
            break;
    }
    // On failure writeFile has already said why, and the dialog stays open for another try.
    if (writeFile(path, calendar))
        accept();
}

bool frmExportICalendar::writeFile(const QString& path, const QByteArray& calendar)
{
    // Written aside and put in place whole, so a failure leaves an older
    // file as it was.
    QString cause;
    // cause is filled by ReplaceFileContents on failure and shown inside the message.
    if (!ReplaceFileContents(path, calendar, &cause)) {
        services_.prompts.inform(QStringLiteral("Export to iCalendar has failed: %1.").arg(cause), MsgIcon::Critical);
        return false;
    }
    return true;
}

}  // namespace tivomar
