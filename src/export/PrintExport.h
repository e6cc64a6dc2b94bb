#pragma once

#include <QString>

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
    // Loads the written scratch file and runs the pending preview, then the
    // pending print, clearing each as it starts.
    virtual void loadForPrinting(const QString& path) = 0;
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
    static constexpr const char* ScratchName = "_$printexport.html";

    enum class Outcome {
        Loaded,     // the scratch file was written and handed on for printing
        Saved,      // the chosen file was written
        NoTasks,    // nothing to print, or nothing left after the filter
        Cancelled,  // the save dialog was cancelled, or writing was stopped
        Failed,     // "Print/Export has failed!"
        Busy,       // another action is still writing
    };

    PrintExport(TaskDatabase& db, SettingsFile& settings, const Clock& clock, Prompter& prompts,
                PrintExportHost& host, QString programFolder);

    PrintRequests requests;

    // Where the scratch file goes when the program folder cannot be
    // written: the user's runtime folder unless set here.
    void setFallbackFolder(const QString& folder) { fallbackFolder_ = folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/'; }
    void setLocale(const QLocale& locale) { locale_ = locale; }

    // One action on today's list or the range in options. viaBrowser: print
    // or preview through the scratch file; otherwise save to a chosen file.
    Outcome RunPrintExport(const ExportOptions& options, bool viaBrowser);
    bool running() const { return running_; }
    // The scratch file last written, where it was written.
    const QString& scratchPath() const { return scratchPath_; }

private:
    Outcome run(const ExportOptions& options, bool viaBrowser);
    bool hasAnything(const ExportOptions& options, const QDate& today);
    Outcome printThroughScratch(const ExportOptions& options, const QDate& today);
    Outcome saveToChosenFile(const ExportOptions& options, const QDate& today);
    bool writeScratch(ExportDocument& doc, const ExportOptions& options, const QDate& today);
    ExportDocument document();

    TaskDatabase& db_;
    SettingsFile& settings_;
    const Clock& clock_;
    Prompter& prompts_;
    PrintExportHost& host_;
    QString programFolder_;
    QString fallbackFolder_;
    QString scratchPath_;
    QLocale locale_;
    bool running_ = false;
};

// The save path for a chosen one: ".html" added unless it already ends in
// ".html" or ".htm", in any letter case.
QString ExportSavePath(const QString& chosen);

}  // namespace tivomar
