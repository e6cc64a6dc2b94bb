// The three actions' driver: what it asks, says, writes and leaves behind.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

#include "ExportFixture.h"

using namespace tivomar;

namespace {

// These strings are compared exactly with the recorded prompt texts; kFailed is checked only as a
// prefix because the failure message goes on with details.
const QString kNoMatch = QStringLiteral("There are no tasks matching your criteria!");
const QString kFailed = QStringLiteral("Print/Export has failed!");
const QString kOverwrite = QStringLiteral("The file you selected already exists. Do you want to overwrite it?");
const QString kOpen = QStringLiteral("Do you want to open the exported file?");

}  // namespace

// Drives PrintExport against the fixture's database, settings, clock, scripted prompts and
// scripted host, and inspects what the host and the prompts recorded.
class PrintExportTest : public ExportFixture {
protected:
    PrintExport& exporter()
    {
        // The exporter is built on first use and kept for the rest of the test, so its requests
        // and its running state carry over from one loop iteration to the next.
        if (!exporter_)
            exporter_ = std::make_unique<PrintExport>(db, settings, clock, prompts, host);
        return *exporter_;
    }
    QStringList homeFiles() const
    {
        // The open database's log files ("-wal", "-shm") come and go with it.
        QStringList files = QDir(home.home()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
        files.removeIf([](const QString& f) { return f.endsWith(QLatin1String("-wal")) || f.endsWith(QLatin1String("-shm")); });
        return files;
    }
    // Reads a key from the Export settings group, where the exporter remembers LastDir and
    // LastFile.
    QString lastSetting(const char* key) { return settings.ReadSetting(QStringLiteral("Export"), QLatin1String(key)); }

    std::unique_ptr<PrintExport> exporter_;
};

TEST_F(PrintExportTest, NothingToPrintIsSaidAndLeavesNoDocument)
{
    // The same filter value is set on the default (today) options and on a range, giving two of
    // the four cases below.
    ExportOptions onlyDone;
    onlyDone.filter = 2;
    ExportOptions rangeOnlyDone = Range(Later(), Later().addDays(2));
    rangeOnlyDone.filter = 2;
    struct Case {
        const char* what;
        ExportOptions options;
        QDate today;
        QString message;
        bool savesDialog;  // the save dialog comes before the document is written
    };
    // The first two cases have no task at all for their dates and are told so by date; the last
    // two have tasks that the filter drops, and when saving they are expected to show the save
    // dialog first.
    const Case cases[] = {
        {"a range without tasks", Range(QDate(2026, 1, 1), QDate(2026, 1, 5)), Today(),
         QStringLiteral("There are no tasks to print in the selected date range!"), false},
        {"today without tasks", ExportOptions{}, QDate(2026, 3, 12), QStringLiteral("There are no tasks to print!"),
         false},
        {"today, nothing done", onlyDone, Later(), kNoMatch, true},
        {"a range, nothing done", rangeOnlyDone, Today(), kNoMatch, true},
    };
    const QString target = home.file(QStringLiteral("kept.html"));
    for (const Case& c : cases) {
        // Each case runs both ways: printing (viaBrowser true) and saving to a file.
        for (bool viaBrowser : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (viaBrowser ? ", print" : ", save"));
            // The target is written again with known bytes each iteration, so the check at the end
            // proves it survives even though Yes is queued for overwriting.
            writeBytes(target, "the user's own file");
            // Setting the clock to the case's day at nine makes the today options resolve to that
            // day.
            clock.set(QDateTime(c.today, QTime(9, 0)));
            prompts.shown.clear();
            host = ScriptedHost();
            host.saveAnswers = {target};
            prompts.answers = {MsgAnswer::Yes};  // overwrite
            // Both requests are raised beforehand; the run must clear them, as checked below, so
            // no print or preview is left pending.
            exporter().requests.PrintRequested = exporter().requests.PreviewRequested = true;

            EXPECT_EQ(exporter().RunPrintExport(c.options, viaBrowser), PrintExport::Outcome::NoTasks);

            ASSERT_FALSE(prompts.shown.isEmpty());
            EXPECT_EQ(prompts.shown.last().text, c.message);
            EXPECT_EQ(prompts.shown.last().icon, MsgIcon::Warning);
            EXPECT_FALSE(exporter().requests.PrintRequested || exporter().requests.PreviewRequested);
            EXPECT_EQ(host.printed, 0);
            // The save dialog is expected once only when saving a case with savesDialog: for
            // "today, nothing done" that is 1 when saving and 0 when printing.
            EXPECT_EQ(host.startPaths.size(), !viaBrowser && c.savesDialog ? 1 : 0);
            EXPECT_EQ(readBytes(target), QByteArray("the user's own file"));
            EXPECT_EQ(homeFiles(), (QStringList{"VaVeVivuvado.mdb", "kept.html", "settings.ini"}));
        }
    }
}

TEST_F(PrintExportTest, OverwriteNoShowsTheDialogAgainAndYesReplacesOnlyWhenComplete)
{
    const QString first = home.file(QStringLiteral("first.html"));
    const QString second = home.file(QStringLiteral("second.htm"));
    writeBytes(first, "keep me");
    // LastDir and LastFile are seeded so the save dialog's start path is known: the home folder
    // plus "old".
    settings.WriteSetting(QStringLiteral("Export"), QStringLiteral("LastDir"), home.home());
    settings.WriteSetting(QStringLiteral("Export"), QStringLiteral("LastFile"), QStringLiteral("old"));

    host.saveAnswers = {first, second};
    // The answers are used in order: No to overwriting first, which brings the dialog back and
    // gives second, then Yes to the question whether to open it.
    prompts.answers = {MsgAnswer::No, MsgAnswer::Yes};  // not over first; open second
    EXPECT_EQ(exporter().RunPrintExport(ExportOptions{}, false), PrintExport::Outcome::Saved);
    EXPECT_EQ(prompts.texts(), (QStringList{kOverwrite, kOpen}));
    // Both dialog shows start from the old remembered path, because LastFile is written only once
    // a save has succeeded.
    EXPECT_EQ(host.startPaths, (QStringList{home.file("old"), home.file("old")}));
    EXPECT_EQ(readBytes(first), QByteArray("keep me"));
    EXPECT_TRUE(readBytes(second).startsWith("\xEF\xBB\xBF<html>"));
    EXPECT_EQ(host.opened, QStringList{second});
    // The host is told that writing began (true) and then ended (false), exactly once for the one
    // save.
    EXPECT_EQ(host.writingCalls, (QList<bool>{true, false}));
    EXPECT_EQ(lastSetting("LastDir"), home.home());
    // LastDir keeps the folder and LastFile only the file name.
    EXPECT_EQ(lastSetting("LastFile"), QStringLiteral("second.htm"));

    // A second run with a fresh host starts from the second.htm just remembered, and this time
    // overwrites first.
    host = ScriptedHost();
    prompts.shown.clear();
    host.saveAnswers = {first};
    prompts.answers = {MsgAnswer::Yes, MsgAnswer::No};  // overwrite; do not open
    EXPECT_EQ(exporter().RunPrintExport(ExportOptions{}, false), PrintExport::Outcome::Saved);
    EXPECT_EQ(host.startPaths, QStringList{second});
    // With the same options and the same clock the two saves write the same bytes, so the
    // overwritten file must equal the earlier one.
    EXPECT_EQ(readBytes(first), readBytes(second));
    EXPECT_TRUE(host.opened.isEmpty());
    EXPECT_EQ(homeFiles(), (QStringList{"VaVeVivuvado.mdb", "first.html", "second.htm", "settings.ini"}));
}

TEST_F(PrintExportTest, SavedNamesKeepTheirExtensionAndAreRememberedWhole)
{
    struct Case {
        QString chosen, written, lastFile;
    };
    // A name that ends in .htm or .html, in any case, is kept as it is; any other name, even one
    // with its own dots, gets .html added, while LastFile keeps what was typed. For example
    // "notes.txt" is written as notes.txt.html and remembered as "notes.txt".
    const Case cases[] = {
        {"report", "report.html", "report"},
        {"report.htm", "report.htm", "report.htm"},
        {"Report.HTML", "Report.HTML", "Report.HTML"},
        {"my.report.v2", "my.report.v2.html", "my.report.v2"},
        {"notes.txt", "notes.txt.html", "notes.txt"},
    };
    // Empty for the first case; after that each case's dialog must start from the previous case's
    // remembered name in the home folder.
    QString start;  // nothing remembered at first
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        host = ScriptedHost();
        host.saveAnswers = {home.file(c.chosen)};
        prompts.answers = {MsgAnswer::No};
        EXPECT_EQ(exporter().RunPrintExport(ExportOptions{}, false), PrintExport::Outcome::Saved);
        EXPECT_EQ(host.startPaths, QStringList{start});
        EXPECT_TRUE(QFile::exists(home.file(c.written)));
        EXPECT_EQ(lastSetting("LastDir"), home.home());
        EXPECT_EQ(lastSetting("LastFile"), c.lastFile);
        start = home.file(c.lastFile);
    }
}

TEST_F(PrintExportTest, CancelInTheSaveDialogIsSilent)
{
    // No save answer is queued, which the test treats as the user cancelling; the run must say
    // nothing, clear the preview request and leave LastFile and the writing calls untouched.
    exporter().requests.PreviewRequested = true;
    EXPECT_EQ(exporter().RunPrintExport(ExportOptions{}, false), PrintExport::Outcome::Cancelled);
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_FALSE(exporter().requests.PreviewRequested);
    EXPECT_EQ(host.startPaths.size(), 1);
    EXPECT_TRUE(lastSetting("LastFile").isEmpty());
    EXPECT_TRUE(host.writingCalls.isEmpty());
}

TEST_F(PrintExportTest, AFailureSaysSoAndLeavesTheOldFileAndNoPartOfTheNewOne)
{
    const QString target = home.file(QStringLiteral("kept.html"));
    struct Case {
        const char* what;
        bool viaBrowser;
        QString chosen;
        std::function<void()> whileWriting;
        PrintExport::Outcome outcome;
        bool said;
    };
    // The counter is shared by reference by both lambdas and reset for every case, so the throw
    // always comes on the second onResponsive call of each run.
    int rows = 0;
    const auto failAtSecondRow = [&rows] {
        // An ordinary exception is expected to count as a failure and be reported; ExportStopped,
        // thrown below, is expected to count as a quiet cancel.
        if (++rows == 2)
            throw std::runtime_error("disk full");
    };
    const auto stopAtSecondRow = [&rows] {
        if (++rows == 2)
            throw ExportStopped{};
    };
    // The missing-folder case fails without any callback; the printing cases pass an empty path
    // because no save dialog is shown.
    const Case cases[] = {
        {"a folder that does not exist", false, home.file("missing/x.html"), {}, PrintExport::Outcome::Failed, true},
        {"writing fails halfway", false, target, failAtSecondRow, PrintExport::Outcome::Failed, true},
        {"writing stops halfway", false, target, stopAtSecondRow, PrintExport::Outcome::Cancelled, false},
        {"printing fails halfway", true, QString(), failAtSecondRow, PrintExport::Outcome::Failed, true},
        {"printing stops halfway", true, QString(), stopAtSecondRow, PrintExport::Outcome::Cancelled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(target, "the user's own file");
        rows = 0;
        host = ScriptedHost();
        host.saveAnswers = {c.chosen};
        host.onResponsive = c.whileWriting;
        prompts.shown.clear();
        prompts.answers = {MsgAnswer::Yes};  // overwrite
        exporter().requests.PrintRequested = exporter().requests.PreviewRequested = true;

        EXPECT_EQ(exporter().RunPrintExport(Range(Yesterday(), Later()), c.viaBrowser), c.outcome);

        // A failure is said exactly when the last prompt starts with kFailed; the cancelled cases
        // must say nothing of the kind.
        EXPECT_EQ(!prompts.shown.isEmpty() && prompts.shown.last().text.startsWith(kFailed), c.said);
        if (c.said) {
            EXPECT_EQ(prompts.shown.last().icon, MsgIcon::Critical);
        }
        EXPECT_FALSE(exporter().requests.PrintRequested || exporter().requests.PreviewRequested);
        EXPECT_EQ(host.printed, 0);
        EXPECT_EQ(readBytes(target), QByteArray("the user's own file"));
        EXPECT_EQ(homeFiles(), (QStringList{"VaVeVivuvado.mdb", "kept.html", "settings.ini"}));
        // An even count means every begin of writing was paired with an end, even when writing
        // threw.
        EXPECT_EQ(host.writingCalls.size() % 2, 0);
        // The exporter must not still count as running, or the next action would be refused as
        // busy.
        EXPECT_FALSE(exporter().running());
    }
}

TEST_F(PrintExportTest, ASecondActionWhileWritingIsRefused)
{
    bool tried = false;
    // The guard lets only the first onResponsive call try a second action, rather than one try for
    // every row written.
    host.onResponsive = [&] {
        if (tried)
            return;
        tried = true;
        // The nested call comes while the first document is being written and must return Busy
        // without disturbing the outer run.
        EXPECT_EQ(exporter().RunPrintExport(ExportOptions{}, true), PrintExport::Outcome::Busy);
    };
    exporter().requests.PrintRequested = true;
    EXPECT_EQ(exporter().RunPrintExport(Range(Yesterday(), Later()), true), PrintExport::Outcome::Loaded);
    EXPECT_TRUE(tried);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("A print or export is still being written.")});
    EXPECT_EQ(host.printed, 1);
    EXPECT_TRUE(exporter().requests.PrintRequested);  // left for the printing
}

TEST_F(PrintExportTest, PrintingHandsOnEveryTaskAndLeavesNoFileBehind)
{
    exporter().requests.PreviewRequested = true;
    EXPECT_EQ(exporter().RunPrintExport(Range(Yesterday(), Later()), true), PrintExport::Outcome::Loaded);
    EXPECT_EQ(host.printed, 1);
    // The subjects include markup characters, which must reach the printed text as they were
    // typed.
    for (const char* subject : {"Buy milk", "Call <Anna> & \"Bob\"", "Write report"})
        EXPECT_TRUE(host.printedText.contains(QLatin1String(subject))) << subject;
    EXPECT_TRUE(prompts.shown.isEmpty());
    // Printing leaves only the database and the settings file, with no scratch file.
    EXPECT_EQ(homeFiles(), (QStringList{"VaVeVivuvado.mdb", "settings.ini"}));
}
