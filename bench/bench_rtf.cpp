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

// A note of typical mix: runs in several fonts, sizes and colours, some
// bold or italic, Latin, Greek and emoji text, every third paragraph a bullet.
std::unique_ptr<QTextDocument> MakeNote(int paragraphs)
{
    auto doc = std::make_unique<QTextDocument>();
    QTextCursor c(doc.get());
    const QString texts[] = {QStringLiteral("Call the supplier about the order "),
                             QString::fromUtf8("Καλημέρα, σημειώσεις "), QString::fromUtf8("done ✅😀 "),
                             QStringLiteral("{braces} and \\ backslash\t")};
    const QColor colours[] = {QColor(200, 0, 0), QColor(0, 100, 0), QColor(0, 0, 180)};
    QTextList* list = nullptr;
    for (int p = 0; p < paragraphs; ++p) {
        if (p > 0)
            c.insertBlock(QTextBlockFormat());
        if (p % 3 == 2) {
            if (list)
                list->add(c.block());
            else
                list = c.createList(QTextListFormat::ListDisc);
        } else {
            list = nullptr;
        }
        for (int r = 0; r < 6; ++r) {
            QTextCharFormat f;
            f.setFontFamilies({r % 2 ? QStringLiteral("DejaVu Serif") : QStringLiteral("DejaVu Sans")});
            f.setFontPointSize(9 + (r + p) % 4);
            f.setFontWeight(r == 1 ? QFont::Bold : QFont::Normal);
            f.setFontItalic(r == 3);
            if (r == 4)
                f.setForeground(colours[p % 3]);
            c.insertText(texts[(r + p) % 4], f);
        }
    }
    return doc;
}

// A note whose RTF is about the given size.
std::unique_ptr<QTextDocument> NoteOfRtfSize(qsizetype bytes)
{
    const qsizetype perParagraph = DocumentToRtf(*MakeNote(20)).size() / 20;
    return MakeNote(int(std::max<qsizetype>(1, bytes / perParagraph)));
}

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
BENCHMARK(BM_RtfToDocument)->Arg(1 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
