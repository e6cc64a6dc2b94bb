#pragma once

#include <QTextDocument>

#include <memory>

namespace tivomar {

// Notes of a varied mix: fonts, sizes, colours, emphasis, alignments,
// bullets, runs of spaces, angle brackets and non-Latin text.
std::unique_ptr<QTextDocument> MakeFormattedNote(int paragraphs);

// Such notes whose RTF is about the given size.
std::unique_ptr<QTextDocument> NoteOfRtfSize(qsizetype bytes);

}  // namespace tivomar
