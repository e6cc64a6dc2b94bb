/*
 * Shared helpers for the print dialog's GUI tests: the settings group and warning texts, reading a
 * combo box's items, and turning a printed PDF into text with pdftotext. The PrintDialog fixture
 * opens a new frmPrint over the running program's main window and seeds tasks; the save, print and
 * preview dialogs and the message boxes go through the program's scripted desktop and message
 * services, so tests queue answers on them before clicking.
 */
#pragma once

// The running program with its print dialog: helpers shared by its tests.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include "base/SettingsFile.h"
#include "common/AppFixture.h"
#include "common/WhileModal.h"
#include "common/FileBytes.h"
#include "export/frmPrint.h"
#include "widgets/DesktopServices.h"
#include "widgets/IconButton.h"

namespace printtest {

// The settings group in which the dialog keeps its choices.
inline const QString kExport = QStringLiteral("Export");
inline const QString kInvalid = QStringLiteral("Invalid dates. The 'from' date has to be before 'to' date.");

inline QStringList itemsOf(const QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// The text of a PDF file, through pdftotext; with layout, each line of
// the page as one line of text.
inline QString pdfText(const QString& pdf, bool layout = false)
{
    QProcess p;
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")};
    // Options must come before the file name, so -layout is put at the front; the "-" argument
    // sends the text to standard output.
    if (layout)
        args.prepend(QStringLiteral("-layout"));
    p.start(QStringLiteral("pdftotext"), args);
    // Waits up to thirty seconds; on any failure it records a non-fatal test failure and returns
    // an empty string, so the caller's checks on the text fail too.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext could not read " << pdf.toStdString() << " (is poppler-utils installed?): "
                      << p.errorString().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace printtest

using namespace tivomar;
using namespace printtest;

class PrintDialog : public AppFixture {
protected:
    // A new dialog on each call, parented to the main window; the unique_ptr deletes it when the
    // test's scope ends.
    std::unique_ptr<frmPrint> open() { return std::make_unique<frmPrint>(app->services(), &win()); }
    SettingsFile& settings() { return app->settings(); }
    QString setting(const char* key) { return settings().ReadSetting(kExport, QLatin1String(key)); }
    DesktopServices& desktop() { return app->desktop(); }
    // The scratch file that printing and previewing must never leave behind; tests check that it
    // does not exist.
    QString scratch() { return home.file(QStringLiteral("_$printexport.html")); }
    // A hundred tasks today with 2 KB notes each: enough that writing the
    // document takes a while.
    void addTasksWithLongNotes()
    {
        const QString notes = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ") + QString(2000, u'n')
                              + QStringLiteral("\\par}");
        // All hundred tasks and their notes are committed together in one transaction.
        TaskDatabase::Transaction adding(db());
        for (int i = 1; i <= 100; ++i) {
            ops().AddTaskRecord(QStringLiteral("t%1").arg(i), Today(), 3, 1, false, QString(), i, false);
            // SetNotes finds each task by today's date and the same i that was passed to
            // AddTaskRecord.
            db().SetNotes(Today(), i, notes);
        }
        adding.commit();
    }
    void range(frmPrint& d, const QDate& from, const QDate& to)
    {
        // Clicking the Range option first enables the date pickers and selects the range before
        // the dates are set.
        d.optRange->click();
        d.dtDate->setDate(from);
        d.dtDate2->setDate(to);
    }
};

