#pragma once

#include <QString>
#include <QTextDocument>

#include "export/ExportDocument.h"

namespace tivomar {

class Clock;
class Prompter;
class SettingsFile;
class TaskDatabase;

// What the three actions need of the desktop. The print dialog implements
// it with the save dialog, the desktop's opener and the print dialogs;
// tests with scripted answers.
class PrintExportHost {
public:
    virtual ~PrintExportHost() = default;
    // The path chosen in the save dialog, opened on startPath (a folder and
    // file name, or empty); empty when the user cancelled.
    virtual QString chooseSaveFile(const QString& startPath) = 0;
    // Hands the saved file to the desktop's "open".
    virtual void openFile(const QString& path) = 0;
    // Runs the pending preview, then the pending print, of the document
    // built for printing, clearing each request as it starts.
    virtual void printDocument(QTextDocument& doc) = 0;
    // Writing starts or ends: the hourglass, and no second action meanwhile.
    virtual void writing(bool /*started*/) {}
    // Called between tasks and inside long conversions while the document
    // is written; may throw ExportStopped to end the action silently.
    virtual void keepResponsive() {}
};

// The print and preview requests waiting for the document to be loaded.
struct PrintRequests {
    bool PrintRequested = false;
    bool PreviewRequested = false;
    void clear() { PrintRequested = PreviewRequested = false; }
};

// The driver of print, preview and save to HTML.
class PrintExport {
public:
    enum class Outcome {
        Loaded,     // the document was built and handed on for printing
        Saved,      // the chosen file was written
        NoTasks,    // nothing to print, or nothing left after the filter
        Cancelled,  // the save dialog was cancelled, or writing was stopped
        Failed,     // "Print/Export has failed!"
        Busy,       // another action is still writing
    };

    PrintExport(TaskDatabase& db, SettingsFile& settings, const Clock& clock, Prompter& prompts,
                PrintExportHost& host);

    PrintRequests requests;

    void setLocale(const QLocale& locale) { locale_ = locale; }

    // One action on today's list or the range in options. forPrinting:
    // print or preview (no file is written); otherwise save to a chosen file.
    Outcome RunPrintExport(const ExportOptions& options, bool forPrinting);
    bool running() const { return running_; }
    // The document last built for printing.
    const QTextDocument& printed() const { return printed_; }

private:
    Outcome run(const ExportOptions& options, bool forPrinting);
    bool hasAnything(const ExportOptions& options, const QDate& today);
    Outcome print(const ExportOptions& options, const QDate& today);
    Outcome saveToChosenFile(const ExportOptions& options, const QDate& today);
    ExportDocument document();

    TaskDatabase& db_;
    SettingsFile& settings_;
    const Clock& clock_;
    Prompter& prompts_;
    PrintExportHost& host_;
    QTextDocument printed_;
    QLocale locale_;
    bool running_ = false;
};

// The save path for a chosen one: ".html" added unless it already ends in
// ".html" or ".htm", in any letter case.
QString ExportSavePath(const QString& chosen);

}  // namespace tivomar
