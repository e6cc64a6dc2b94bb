/*
 * Builds rich-text QTextDocuments for note benchmarks. MakeFormattedNote writes each paragraph as
 * six runs, with fonts, sizes, emphasis and colours varying by run and paragraph. NoteOfRtfSize
 * measures the RTF of a 20-paragraph note through DocumentToRtf and scales the paragraph count to
 * the wanted byte size.
 */
#include "NoteSamples.h"

#include <QTextCursor>
#include <QTextList>

#include <algorithm>

#include "notes/RtfWriter.h"

namespace tivomar {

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
        // The first paragraph reuses the document's existing block instead of adding a second one.
        if (p > 0)
            c.insertBlock(bf);
        else
            c.setBlockFormat(bf);
        // Paragraphs with p % 5 of 3 or 4 form a two-item bullet list. Any other paragraph clears
        // list, so the next pair starts a new list.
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
            // Sizes cycle through 8 to 12 points.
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

std::unique_ptr<QTextDocument> NoteOfRtfSize(qsizetype bytes)
{
    // Example: if 20 paragraphs give 40000 bytes of RTF, each paragraph is about 2000, so 100000
    // bytes asks for 50 paragraphs. Tiny targets still get one paragraph.
    const qsizetype perParagraph = DocumentToRtf(*MakeFormattedNote(20)).size() / 20;
    return MakeFormattedNote(int(std::max<qsizetype>(1, bytes / perParagraph)));
}

}  // namespace tivomar
