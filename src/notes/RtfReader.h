#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace tivomar {

// Replaces the content of doc with the RTF text rtf: what DocumentToRtf writes
// and what word processors and the Windows rich-text control write. Anything
// the editor cannot show (pictures, objects, headers, style sheets...) is
// skipped; malformed input gives whatever text can be recovered. Returns false,
// leaving doc untouched, only when the text is not RTF at all.
bool RtfToDocument(const QString& rtf, QTextDocument* doc);

// As above for raw bytes: bytes above 127 outside escapes are read in the
// document's code page.
bool RtfToDocument(const QByteArray& rtf, QTextDocument* doc);

// Shows a task's stored notes: RTF as rich text, anything else as plain text;
// a Null or empty field, or the single NUL that stands for "empty", as an
// empty document.
void LoadNotesText(const QString& stored, QTextDocument* doc);

// The plain text of a task's stored notes as LoadNotesText shows them;
// scratch is any document that may be cleared (reused for speed).
QString NotesPlainText(const QString& stored, QTextDocument& scratch);

} // namespace tivomar
