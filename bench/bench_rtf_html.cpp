/*
 * Benchmarks turning a note's RTF into HTML, both the whole way and the walk over an already
 * loaded document alone, at 10 KiB, 100 KiB and 1 MiB. Each benchmark builds its input once
 * outside the timed loop from a generated sample note. Both count bytes processed against the RTF
 * size, so their throughputs compare directly.
 */
#include "NoteSamples.h"
#include "notes/RtfReader.h"
#include "notes/RtfToHtml.h"
#include "notes/RtfWriter.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tivomar;

namespace {

void BM_RtfToHtml(benchmark::State& state)
{
    // The RTF is written once from a sample note of the requested size, so only the conversion is
    // timed.
    const QString rtf = DocumentToRtf(*NoteOfRtfSize(state.range(0)));
    qsizetype html = 0;
    for (auto _ : state) {
        const QString out = RtfToHtml(rtf);
        html = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
    state.counters["rtf_bytes"] = double(rtf.size());
    // Holds the output length of the last iteration; every iteration converts the same input.
    state.counters["html_chars"] = double(html);
}

// The walk alone, without reading the RTF.
void BM_DocumentToHtmlStream(benchmark::State& state)
{
    const QString rtf = DocumentToRtf(*NoteOfRtfSize(state.range(0)));
    QTextDocument doc;
    // Loading happens once here, outside the loop, so the timed part is only the document walk.
    LoadNotesText(rtf, &doc);
    for (auto _ : state) {
        const QString out = DocumentToHtmlStream(doc);
        benchmark::DoNotOptimize(out.constData());
    }
    // Counted against the RTF size rather than the HTML, to line up with BM_RtfToHtml.
    state.SetBytesProcessed(state.iterations() * rtf.size());
    state.counters["rtf_bytes"] = double(rtf.size());
}

} // namespace

BENCHMARK(BM_DocumentToHtmlStream)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfToHtml)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
