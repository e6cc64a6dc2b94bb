/*
 * Drives printing and HTML export for the window. RunPrintExport refuses to start while another
 * run is active and turns the exceptions of the work into an outcome and a message. It calls run,
 * which first checks that the chosen day or range has tasks. run then either builds the print
 * document into printed_ and hands it to the host, or asks for a file and writes HTML there. Both
 * paths use the ExportDocument made by document() and hold a WritingScope while writing. Saving
 * also stores the chosen folder and file name in the settings.
 */
#include "export/PrintExport.h"

#include <QFileInfo>

#include "base/Clock.h"
#include "base/Prompter.h"
#include "base/SettingsFile.h"
#include "store/TaskDatabase.h"

namespace tivomar {

namespace {


// The hourglass and the locked buttons for exactly as long as writing runs.
class WritingScope {
public:
    explicit WritingScope(PrintExportHost& host) : host_(host) { host_.writing(true); }
    // The destructor runs on every exit from the enclosing block, exceptions included, so the host
    // is told that writing ended.
    ~WritingScope() { host_.writing(false); }
    WritingScope(const WritingScope&) = delete;
    WritingScope& operator=(const WritingScope&) = delete;

private:
    PrintExportHost& host_;
};

}  // namespace

// The extension check ignores case: "List.HTM" is kept, "list" becomes "list.html" and "list.txt"
// becomes "list.txt.html".
QString ExportSavePath(const QString& chosen)
{
    const QString lower = chosen.toLower();
    if (lower.endsWith(QLatin1String(".html")) || lower.endsWith(QLatin1String(".htm")))
        return chosen;
    return chosen + QLatin1String(".html");
}

PrintExport::PrintExport(TaskDatabase& db, SettingsFile& settings, const Clock& clock, Prompter& prompts,
                         PrintExportHost& host)
    : db_(db), settings_(settings), clock_(clock), prompts_(prompts), host_(host)
{
}

PrintExport::Outcome PrintExport::RunPrintExport(const ExportOptions& options, bool forPrinting)
{
    if (running_) {
        // The buttons are locked while writing; this is the last guard.
        prompts_.inform(QStringLiteral("A print or export is still being written."), MsgIcon::Warning);
        return Outcome::Busy;
    }
    running_ = true;
    Outcome outcome;
    try {
        outcome = run(options, forPrinting);
    } catch (const ExportStopped&) {
        outcome = Outcome::Cancelled;
    } catch (const ExportError& e) {
        // The file and the cause, so that the user can do something about it.
        outcome = Outcome::Failed;
        QString cause = QString::fromStdString(e.what());
        // The exception text gets a capital first letter, and the message ends it with a full
        // stop.
        if (!cause.isEmpty())
            cause[0] = cause[0].toUpper();
        prompts_.inform(QStringLiteral("Print/Export has failed!\n\n%1.").arg(cause), MsgIcon::Critical);
    } catch (...) {
        outcome = Outcome::Failed;
        prompts_.inform(QStringLiteral("Print/Export has failed!"), MsgIcon::Critical);
    }
    // requests is cleared on every outcome except Loaded.
    if (outcome != Outcome::Loaded)
        requests.clear();
    running_ = false;
    return outcome;
}

PrintExport::Outcome PrintExport::run(const ExportOptions& options, bool forPrinting)
{
    const QDate today = clock_.today();
    if (!hasAnything(options, today))
        return Outcome::NoTasks;
    return forPrinting ? print(options, today) : saveToChosenFile(options, today);
}

bool PrintExport::hasAnything(const ExportOptions& options, const QDate& today)
{
    if (options.rangeMode) {
        // The range is inclusive, and the search stops at the first day with tasks. A from later
        // than to checks no day and reports no tasks.
        for (QDate day = options.from; day <= options.to; day = day.addDays(1)) {
            if (db_.HasTasks(day))
                return true;
        }
        requests.clear();
        prompts_.inform(QStringLiteral("There are no tasks to print in the selected date range!"),
                        MsgIcon::Warning);
        return false;
    }
    if (db_.HasTasks(today))
        return true;
    requests.clear();
    prompts_.inform(QStringLiteral("There are no tasks to print!"), MsgIcon::Warning);
    return false;
}

ExportDocument PrintExport::document()
{
    ExportDocument doc(db_, prompts_);
    doc.setLocale(locale_);
    // The callback captures this, so the document must not outlive this PrintExport.
    doc.setResponsive([this] { host_.keepResponsive(); });
    return doc;
}

PrintExport::Outcome PrintExport::print(const ExportOptions& options, const QDate& today)
{
    ExportDocument doc = document();
    bool built = false;
    {
        const WritingScope scope(host_);
        built = doc.WritePrintDocument(printed_, options.rangeMode ? ExportMode::Range : ExportMode::Today, options,
                                       today, clock_.now());
    }
    // A document that was not built is reported as NoTasks and nothing is sent to the printer.
    if (!built)
        return Outcome::NoTasks;
    host_.printDocument(printed_);
    return Outcome::Loaded;
}

PrintExport::Outcome PrintExport::saveToChosenFile(const ExportOptions& options, const QDate& today)
{
    const QString lastDir = settings_.ReadSetting(setting::ExportLastDir);
    const QString lastFile = settings_.ReadSetting(setting::ExportLastFile);
    QString chosen;
    QString path;
    for (;;) {
        // lastDir and lastFile are joined into the suggested path. The loop asks again when
        // overwriting is declined, and an empty choice cancels.
        chosen = host_.chooseSaveFile(lastDir + lastFile);
        if (chosen.isEmpty())
            return Outcome::Cancelled;
        path = ExportSavePath(chosen);
        // The existence check uses the path with .html added, since that is the file that will be
        // written.
        if (!QFileInfo::exists(path))
            break;
        // Yes replaces the file only once the new one is complete.
        if (prompts_.message(QStringLiteral("The file you selected already exists. Do you want to overwrite it?"),
                             AppTitle(), MsgIcon::Question, MsgButtons::YesNo) == MsgAnswer::Yes)
            break;
    }

    ExportDocument doc = document();
    bool written = false;
    {
        const WritingScope scope(host_);
        written = doc.WriteExportDocument(path, options.rangeMode ? ExportMode::Range : ExportMode::Today,
                                          options, today, clock_.now());
    }
    if (written && prompts_.ask(QStringLiteral("Do you want to open the exported file?")))
        host_.openFile(path);

    // The settings are written whether or not the export succeeded. The folder keeps its trailing
    // slash, and a path without a slash is stored whole.
    const qsizetype slash = path.lastIndexOf(u'/');
    settings_.WriteSetting(setting::ExportLastDir, slash < 0 ? path : path.left(slash + 1));
    // The whole name as chosen, so that the next save offers the same file.
    settings_.WriteSetting(setting::ExportLastFile, QFileInfo(chosen).fileName());
    return written ? Outcome::Saved : Outcome::NoTasks;
}

}  // namespace tivomar
