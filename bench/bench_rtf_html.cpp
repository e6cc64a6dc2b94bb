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

// Notes of a varied mix: fonts, sizes, colours, emphasis, alignments,
// bullets, runs of spaces, angle brackets and non-Latin text.
std::unique_ptr<QTextDocument> MakeFormattedNote(int paragraphs)
{
    auto doc = std::make_unique<QTextDocument>();
    QTextCursor c(doc.get());
    const QString texts[] = {QStringLiteral("Ring the supplier about <order> 42 & the invoice "),
                             QString::fromUtf8("Καλημέρα, σημειώσεις για αύριο "),
                             QStringLiteral("indented   text    with runs of spaces "),
                             QString::fromUtf8("done ✅ next step 😀 ")};
    const QColor colours[] = {QColor(200, 0, 0), QColor(0, 100, 0), QColor(0, 0, 180)};
    const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    QTextList* list = nullptr;
    for (int p = 0; p < paragraphs; ++p) {
        QTextBlockFormat bf;
        bf.setAlignment(alignments[p % 4]);
        if (p > 0)
            c.insertBlock(bf);
        else
            c.setBlockFormat(bf);
        if (p % 5 >= 3) {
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
            f.setFontPointSize(8 + (r + p) % 5);
            f.setFontWeight(r == 1 ? QFont::Bold : QFont::Normal);
            f.setFontItalic(r == 3);
            f.setFontUnderline(r == 5 && p % 2);
            f.setFontStrikeOut(r == 2 && p % 7 == 0);
            if (r == 4)
                f.setForeground(colours[p % 3]);
            c.insertText(texts[(r + p) % 4], f);
        }
    }
    return doc;
}

// Notes whose stored RTF is about the given size.
QString NotesOfRtfSize(qsizetype bytes)
{
    const qsizetype perParagraph = DocumentToRtf(*MakeFormattedNote(20)).size() / 20;
    return DocumentToRtf(*MakeFormattedNote(int(std::max<qsizetype>(1, bytes / perParagraph))));
}

void BM_RtfToHtml(benchmark::State& state)
{
    const QString rtf = NotesOfRtfSize(state.range(0));
    qsizetype html = 0;
    for (auto _ : state) {
        const QString out = RtfToHtml(rtf);
        html = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
    state.counters["rtf_bytes"] = double(rtf.size());
    state.counters["html_chars"] = double(html);
}

// The walk alone, without reading the RTF.
void BM_DocumentToHtmlStream(benchmark::State& state)
{
    const QString rtf = NotesOfRtfSize(state.range(0));
    QTextDocument doc;
    LoadNotesText(rtf, &doc);
    for (auto _ : state) {
        const QString out = DocumentToHtmlStream(doc);
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
    state.counters["rtf_bytes"] = double(rtf.size());
}

} // namespace

BENCHMARK(BM_DocumentToHtmlStream)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfToHtml)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
