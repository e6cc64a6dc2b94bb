#pragma once

#include <QString>

#include <functional>

class QTextDocument;

namespace tivomar {

// Called every few thousand characters of a long conversion, so that the
// caller can process pending events and keep the window responsive.
using KeepResponsive = std::function<void()>;

// The notes as an HTML fragment for print and export: a flat stream of
// tags in the order in which the formatting changes along the text.
//
// Each character position is looked at in turn: "<p align=...>" when the
// paragraph alignment changes (never closed; the output always starts with
// one), "<u>" "<b>" "<i>" "<s>" and their closing tags when the emphasis
// changes, "<span>&#8226;&nbsp;" opening every bulleted paragraph and
// "</span>" closing it at its end, and
// "</font><font face=\"NAME\" size=LEGACY style=\"font-size:SIZEpt\" color=#RRGGBB>"
// whenever the font, size or colour changes. Every paragraph ends with
// "<br>" CR LF, as does a character 31 in the text; "<" and ">" become
// entities, "&" stays as it is, runs of spaces become "&nbsp;" (a single
// space stays). Nothing is closed at the end.
//
// rtf is a task's stored notes (text that is not RTF is taken as plain).
//
// Not re-entrant: a call made while another conversion is running on the
// same thread (from keepResponsive's event processing, for instance)
// returns an empty string at once and leaves the running one undisturbed.
QString RtfToHtml(const QString& rtf, const KeepResponsive& keepResponsive = {});
QString DocumentToHtmlStream(const QTextDocument& doc, const KeepResponsive& keepResponsive = {});

}  // namespace tivomar
