#include "NoteSamples.h"
#include "notes/RtfReader.h"
#include "notes/RtfWriter.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

#include <QTemporaryDir>

#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tivomar;

namespace {

void BM_DocumentToRtf(benchmark::State& state)
{
    const auto doc = NoteOfRtfSize(state.range(0));
    qsizetype size = 0;
    for (auto _ : state) {
        const QString rtf = DocumentToRtf(*doc);
        size = rtf.size();
        benchmark::DoNotOptimize(rtf.constData());
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["rtf_bytes"] = double(size);
}

void BM_RtfToDocument(benchmark::State& state)
{
    const QByteArray rtf = DocumentToRtf(*NoteOfRtfSize(state.range(0))).toLatin1();
    for (auto _ : state) {
        QTextDocument doc;
        RtfToDocument(rtf, &doc);
        benchmark::DoNotOptimize(doc.characterCount());
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
    state.counters["rtf_bytes"] = double(rtf.size());
}

// Reading notes of 1 to 16 MB: Google Benchmark fits the time to the size.
// Each insertion into Qt's document costs log N, so N log N is the floor;
// anything steeper means a step of ours grew with the note.
void BM_RtfToDocumentLarge(benchmark::State& state)
{
    const QByteArray rtf = DocumentToRtf(*NoteOfRtfSize(state.range(0))).toLatin1();
    for (auto _ : state) {
        QTextDocument doc;
        RtfToDocument(rtf, &doc);
        benchmark::DoNotOptimize(doc.characterCount());
    }
    state.SetComplexityN(rtf.size());
    state.SetBytesProcessed(state.iterations() * rtf.size());
    state.counters["rtf_bytes"] = double(rtf.size());
}

// One bullet list through the whole note, the shape that grew with the
// square of its length (a 1 MB list took over a minute): N log N too.
void BM_RtfLongBulletList(benchmark::State& state)
{
    QByteArray rtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}\\f0 ");
    while (rtf.size() < state.range(0))
        rtf += "{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'B7}}An item of the list\\par ";
    rtf += '}';
    for (auto _ : state) {
        QTextDocument doc;
        RtfToDocument(rtf, &doc);
        benchmark::DoNotOptimize(doc.blockCount());
    }
    state.SetComplexityN(rtf.size());
    state.SetBytesProcessed(state.iterations() * rtf.size());
}

// What one keystroke in the notes editor costs: the document written as RTF
// and stored into the task's record (its own committed transaction).
void BM_SaveNotesPerKeystroke(benchmark::State& state)
{
    QTemporaryDir dir;
    TaskDatabase db(dir.filePath(QLatin1String(TaskDatabase::FileName)));
    db.CreateTaskDatabase();
    DayListOps ops(db);
    const QDate day(2026, 3, 11);
    ops.AddTaskRecord(QStringLiteral("a task with notes"), day, 3, 1, false, QString(), 1, false);
    const auto doc = NoteOfRtfSize(state.range(0));
    QTextCursor c(doc.get());
    c.movePosition(QTextCursor::End);
    qsizetype size = 0;
    for (auto _ : state) {
        c.insertText(QStringLiteral("x"));
        const QString rtf = DocumentToRtf(*doc);
        db.SetNotes(day, 1, rtf);
        size = rtf.size();
    }
    state.counters["rtf_bytes"] = double(size);
}

} // namespace

BENCHMARK(BM_SaveNotesPerKeystroke)->Arg(1 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentToRtf)->Arg(1 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RtfToDocumentLarge)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 16 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_RtfLongBulletList)
    ->RangeMultiplier(4)
    ->Range(256 << 10, 4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_RtfToDocument)->Arg(1 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
