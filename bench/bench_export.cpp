// The export document for a year of full lists: 365 days of 30 tasks, each
// with about 2 KB of formatted notes, converted to HTML.
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "GenerateData.h"
#include "NoteSamples.h"
#include "base/Prompter.h"
#include "export/ExportDocument.h"
#include "notes/RtfWriter.h"
#include "store/TaskDatabase.h"

using namespace tivomar;

namespace {

// Answers any prompt without a dialog: Ok when only Ok is offered, No otherwise, so the export
// runs unattended.
class SilentPrompter : public Prompter {
public:
    MsgAnswer message(const QString&, const QString&, MsgIcon, MsgButtons buttons) override
    {
        return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::No;
    }
};

// Built once: a year of generated tasks, each then given the same RTF note of about 2 KB.
// noteBytes keeps that note's length for the report.
struct YearOfNotes {
    QTemporaryDir dir;
    std::unique_ptr<TaskDatabase> db;
    qsizetype noteBytes = 0;

    YearOfNotes()
    {
        db = std::make_unique<TaskDatabase>(dir.filePath(QLatin1String(TaskDatabase::FileName)));
        db->CreateTaskDatabase();
        BenchmarkDataShape shape;
        shape.firstDay = QDate(2025, 1, 1);
        shape.lastDay = QDate(2025, 12, 31);
        shape.bigDay = QDate(2025, 3, 1);
        shape.smallDay = QDate(2025, 3, 2);
        shape.carryDay = QDate(2025, 3, 3);
        // The three special days get 30 tasks like the rest, so each day of 2025 holds 30 and the
        // total is 365 × 30 = 10,950.
        shape.bigDayTasks = shape.smallDayTasks = shape.carryDayTasks = 30;
        shape.totalTasks = 365 * 30;
        GenerateBenchmarkDatabase(*db, shape);
        const QString notes = DocumentToRtf(*NoteOfRtfSize(2048));
        noteBytes = notes.size();
        QSqlQuery q(db->connection());
        // With no WHERE clause, every row gets the same note.
        q.prepare(QStringLiteral("UPDATE Tivomars SET Notes = ?"));
        q.addBindValue(notes);
        q.exec();
    }
};

// A function-local static, built on the first call and shared by all three arguments.
YearOfNotes& year()
{
    static YearOfNotes y;
    return y;
}

void BM_ExportYear(benchmark::State& state)
{
    YearOfNotes& y = year();
    SilentPrompter prompts;
    ExportOptions o;
    o.rangeMode = true;
    o.from = QDate(2025, 1, 1);
    o.to = QDate(2025, 12, 31);
    // Arg 0 keeps the formatting and the notes; arg 1 strips the formatting; arg 2 leaves the
    // notes out.
    o.removeFormatting = state.range(0) == 1;
    o.includeNotes = state.range(0) != 2;
    const QString path = y.dir.filePath(QStringLiteral("year.html"));
    ExportDocument doc(*y.db, prompts);
    for (auto _ : state) {
        // Each iteration overwrites the same file, so html_bytes reports the size of the last one
        // written.
        const bool written = doc.WriteExportDocument(path, ExportMode::Range, o, o.from, QDateTime(o.from, QTime(9, 0)));
        benchmark::DoNotOptimize(written);
    }
    state.counters["tasks"] = 365 * 30;
    state.counters["note_rtf_bytes"] = double(y.noteBytes);
    state.counters["html_bytes"] = double(QFile(path).size());
}

}  // namespace

// 0: formatted notes converted; 1: notes as plain text; 2: without notes.
BENCHMARK(BM_ExportYear)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
