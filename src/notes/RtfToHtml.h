#pragma once

#include <QString>

class QTextDocument;

namespace tivomar {

// The notes as an HTML fragment for print and export: a flat stream of
// tags in the order in which the formatting changes along the text.
QString RtfToHtml(const QString& rtf);
QString DocumentToHtmlStream(const QTextDocument& doc);

// ">" to "&gt;", then "<" to "&lt;".
QString EscapeAngleBrackets(const QString& text);

}  // namespace tivomar
