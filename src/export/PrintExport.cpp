#include "export/PrintExport.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Clock.h"
#include "base/Prompter.h"
#include "base/SettingsFile.h"
#include "store/TaskDatabase.h"

namespace tivomar {

namespace {

const QString kExport = QStringLiteral("Export");

QString WithSlash(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// The hourglass and the locked buttons for exactly as long as writing runs.
class WritingScope {
public:
    explicit WritingScope(PrintExportHost& host) : host_(host) { host_.writing(true); }
    ~WritingScope() { host_.writing(false); }
    WritingScope(const WritingScope&) = delete;
    WritingScope& operator=(const WritingScope&) = delete;

private:
    PrintExportHost& host_;
};

}  // namespace

QString ExportSavePath(const QString& chosen)
{
    const QString lower = chosen.toLower();
    if (lower.endsWith(QLatin1String(".html")) || lower.endsWith(QLatin1String(".htm")))
        return chosen;
    return chosen + QLatin1String(".html");
}

PrintExport::PrintExport(TaskDatabase& db, SettingsFile& settings, const Clock& clock, Prompter& prompts,
                         PrintExportHost& host, QString programFolder)
    : db_(db),
      settings_(settings),
      clock_(clock),
      prompts_(prompts),
      host_(host),
      programFolder_(WithSlash(programFolder))
{
}

PrintExport::Outcome PrintExport::RunPrintExport(const ExportOptions& options, bool viaBrowser)
{
    if (running_) {
        // The buttons are locked while writing; this is the last guard.
        prompts_.inform(QStringLiteral("A print or export is still being written."), MsgIcon::Warning);
        return Outcome::Busy;
    }
    running_ = true;
    Outcome outcome;
    try {
        outcome = run(options, viaBrowser);
    } catch (const ExportStopped&) {
        outcome = Outcome::Cancelled;
    } catch (...) {
        outcome = Outcome::Failed;
        prompts_.inform(QStringLiteral("Print/Export has failed!"), MsgIcon::Critical);
    }
    if (outcome != Outcome::Loaded)
        requests.clear();
    running_ = false;
    return outcome;
}

PrintExport::Outcome PrintExport::run(const ExportOptions& options, bool viaBrowser)
{
    const QDate today = clock_.today();
    if (!hasAnything(options, today))
        return Outcome::NoTasks;
    return viaBrowser ? printThroughScratch(options, today) : saveToChosenFile(options, today);
}

bool PrintExport::hasAnything(const ExportOptions& options, const QDate& today)
{
    if (options.rangeMode) {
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
    doc.setResponsive([this] { host_.keepResponsive(); });
    return doc;
}

PrintExport::Outcome PrintExport::printThroughScratch(const ExportOptions& options, const QDate& today)
{
    ExportDocument doc = document();
    bool written = false;
    {
        const WritingScope scope(host_);
        written = writeScratch(doc, options, today);
    }
    if (!written)
        return Outcome::NoTasks;
    host_.loadForPrinting(scratchPath_);
    return Outcome::Loaded;
}

bool PrintExport::writeScratch(ExportDocument& doc, const ExportOptions& options, const QDate& today)
{
    const ExportMode mode = options.rangeMode ? ExportMode::Range : ExportMode::Today;
    for (int i = 0; i < 2; ++i) {
        // The runtime folder is looked up only when it is needed.
        const QString folder = i == 0 ? programFolder_
                               : !fallbackFolder_.isEmpty()
                                   ? fallbackFolder_
                                   : WithSlash(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
        if (folder.isEmpty())
            continue;
        const QString path = folder + QLatin1String(ScratchName);
        // The old one goes first, even when it is a link.
        const QFileInfo old(path);
        if (old.exists() || old.isSymLink())
            QFile::remove(path);
        // Created new and private; a folder we cannot write sends it on.
        QTemporaryFile file(path + QLatin1String(".XXXXXX"));
        if (!file.open())
            continue;
        if (!doc.WriteExportDocument(file, mode, options, today, clock_.now()))
            return false;
        if (!file.flush())
            throw ExportError("cannot write " + path.toStdString());
        file.close();
        // rename() puts the file in the place of whatever is there, a link
        // included, without following it.
        if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
            throw ExportError("cannot write " + path.toStdString() + ": " + std::strerror(errno));
        file.setAutoRemove(false);
        scratchPath_ = path;
        return true;
    }
    throw ExportError("no folder can take the print scratch file");
}

PrintExport::Outcome PrintExport::saveToChosenFile(const ExportOptions& options, const QDate& today)
{
    const QString lastDir = settings_.ReadSetting(kExport, QStringLiteral("LastDir"));
    const QString lastFile = settings_.ReadSetting(kExport, QStringLiteral("LastFile"));
    QString chosen;
    QString path;
    for (;;) {
        chosen = host_.chooseSaveFile(lastDir + lastFile);
        if (chosen.isEmpty())
            return Outcome::Cancelled;
        path = ExportSavePath(chosen);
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

    const qsizetype slash = path.lastIndexOf(u'/');
    settings_.WriteSetting(kExport, QStringLiteral("LastDir"), slash < 0 ? path : path.left(slash + 1));
    // The whole name as chosen, so that the next save offers the same file.
    settings_.WriteSetting(kExport, QStringLiteral("LastFile"), QFileInfo(chosen).fileName());
    return written ? Outcome::Saved : Outcome::NoTasks;
}

}  // namespace tivomar
