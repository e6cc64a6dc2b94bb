// Typing in the notes: one keystroke through the real editor (the edit,
// the RTF of the whole note, the committed store, the link look drawn
// afterwards) against one raw SQLite commit of the same bytes.
#include "BenchApp.h"
#include "NoteSamples.h"
#include "RawSqlite.h"

#include "mainwindow/frmMain.h"
#include "notes/NotesPanel.h"
#include "notes/RtfWriter.h"
#include "store/TaskDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace tivomar;

namespace {

const QDate Day(2026, 3, 11);
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A folder whose database holds one task of Day with notes of this size.
QString seedNote(BenchApp& bench, qsizetype bytes, QString* rtf)
{
    TaskDatabase db(bench.databasePath());
    db.CreateTaskDatabase();
    TaskRecord t;
    t.date = Day;
    t.orderId = 1;
    t.task = QStringLiteral("A task with long notes");
    *rtf = DocumentToRtf(*NoteOfRtfSize(bytes));
    t.notes = *rtf;
    db.InsertTask(t);
    db.Close();
    return bench.databasePath();
}

void reportTimes(benchmark::State& state, const std::vector<double>& ms, qsizetype bytes)
{
    state.counters["p50_ms"] = Percentile(ms, 0.5);
    state.counters["p90_ms"] = Percentile(ms, 0.9);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
    state.counters["max_ms"] = Percentile(ms, 1.0);
    state.counters["rtf_bytes"] = double(bytes);
}

void KeystrokeInTheNotes(benchmark::State& state, qsizetype size)
{
    BenchApp bench(Day);
    QString rtf;
    seedNote(bench, size, &rtf);
    if (!bench.start()) {
        state.SkipWithError("the program did not start");
        return;
    }
    auto* editor = bench.app().mainForm()->findChild<QTextEdit*>(QStringLiteral("rtfNotes"));
    if (!editor || editor->document()->isEmpty()) {
        state.SkipWithError("the notes did not load");
        return;
    }
    editor->moveCursor(QTextCursor::End);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        QTest::keyClick(editor, Qt::Key_X);
        // The link look is drawn on the next turn of the events.
        QCoreApplication::processEvents();
        ms.push_back(msSince(start));
    }
    // The last keys are stored a moment after them; a quit would store them at once.
    bench.app().mainForm()->notes()->FlushNotes();
    const std::optional<QString> stored = bench.app().database().TaskNotesByKey(1);
    if (!stored || stored->count(u'x') < qsizetype(ms.size()))
        state.SkipWithError("the typed text was not stored");
    reportTimes(state, ms, rtf.size());
}

// The anchor: the same note in a bare QTextEdit that stores nothing, so
// the ratio tells what storing every keystroke adds to the editor's own work.
void KeystrokeBareEditor(benchmark::State& state, qsizetype size)
{
    QTextEdit editor;
    std::unique_ptr<QTextDocument> note = NoteOfRtfSize(size);
    note->setParent(&editor);
    editor.setDocument(note.release());
    editor.resize(600, 300);
    editor.show();
    editor.moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        QTest::keyClick(&editor, Qt::Key_X);
        QCoreApplication::processEvents();
        ms.push_back(msSince(start));
    }
    reportTimes(state, ms, size);
}

void KeystrokeFloor(benchmark::State& state, qsizetype size)
{
    BenchApp bench(Day);
    QString rtf;
    seedNote(bench, size, &rtf);
    RawDatabase raw(bench.databasePath());
    RawStatement update(raw.handle(), "UPDATE Tivomars SET Notes = ? WHERE rowid = 1");
    // One more character each time, as typing makes it: the same bytes
    // again would let SQLite skip the pages that did not change.
    QByteArray bytes = rtf.toUtf8();
    std::vector<double> ms;
    for (auto _ : state) {
        bytes.insert(bytes.size() - 8, 'x');
        const auto start = Clock::now();
        update.bind(1, bytes).step();
        update.reset();
        ms.push_back(msSince(start));
    }
    reportTimes(state, ms, rtf.size());
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("Budget/Keystroke/1KB", KeystrokeInTheNotes, 1 << 10)
        ->Iterations(1000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor/Keystroke/1KB", KeystrokeFloor, 1 << 10)
        ->Iterations(1000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Anchor/Keystroke/1KB", KeystrokeBareEditor, 1 << 10)
        ->Iterations(1000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Budget/Keystroke/100KB", KeystrokeInTheNotes, 100 << 10)
        ->Iterations(300)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Anchor/Keystroke/100KB", KeystrokeBareEditor, 100 << 10)
        ->Iterations(300)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor/Keystroke/100KB", KeystrokeFloor, 100 << 10)
        ->Iterations(300)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
