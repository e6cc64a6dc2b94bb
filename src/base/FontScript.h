#pragma once

#include <QFontDatabase>
#include <QLocale>

namespace tivomar {

// The character set of a font script index 1..10 (6 asks the user's
// locale); 0 for anything else.
int FontScriptCharset(int index, const QLocale& locale = QLocale::system());

// The ANSI code page that a locale's language implies (1252 when none
// more specific applies).
int AnsiCodePageForLocale(const QLocale& locale);

// The character set of the locale's ANSI code page; 0 when unknown.
int SystemCharset(const QLocale& locale = QLocale::system());

// The writing system a font must cover to show a character set.
QFontDatabase::WritingSystem WritingSystemForCharset(int charset);

}  // namespace tivomar
