#pragma once

#include <QString>

class QTextDocument;

namespace tivomar {

// Writes a rich-text document as RTF 1.x, the form the notes are stored in:
// fonts, sizes, colours, bold, italic, underline, strike-through, bullets and
// paragraph alignment. Every character outside 7-bit ASCII is written as \uN,
// so the text is plain ASCII and safe in any code page.
QString DocumentToRtf(const QTextDocument& doc);

} // namespace tivomar
