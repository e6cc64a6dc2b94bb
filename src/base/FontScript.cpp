/*
 * Turns a font script setting into a character set number, and that number into the writing system
 * a font must cover. Index 6 defers to the locale: SystemCharset takes the locale's code page from
 * AnsiCodePageForLocale and maps it to a character set, so a Serbian Cyrillic locale goes to 1251,
 * then 204, then Cyrillic. Character sets with no case in WritingSystemForCharset, among them 0,
 * 238 and 186, end up as Latin.
 */
#include "base/FontScript.h"

namespace tivomar {

int FontScriptCharset(int index, const QLocale& locale)
{
    // The fixed indexes return the same numbers SystemCharset gives for the matching code pages,
    // so index 1 and a locale on code page 1250 both yield 238.
    switch (index) {
    case 1: return 238;
    case 2: return 0;
    case 3: return 186;
    case 4: return 161;
    case 5: return 162;
    case 6: return SystemCharset(locale);
    case 7: return 128;
    case 8: return 136;
    case 9: return 222;
    case 10: return 204;
    default: return 0;
    }
}

int AnsiCodePageForLocale(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Czech:
    case QLocale::Polish:
    case QLocale::Hungarian:
    case QLocale::Slovak:
    case QLocale::Slovenian:
    case QLocale::Croatian:
    case QLocale::Romanian:
    case QLocale::Albanian:
    case QLocale::Bosnian:
        return 1250;
    case QLocale::Serbian:
        // Only an explicit Latin script makes Serbian 1250; any other script gives 1251.
        return locale.script() == QLocale::LatinScript ? 1250 : 1251;
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Macedonian:
    case QLocale::Kazakh:
    case QLocale::Kyrgyz:
    case QLocale::Tatar:
    case QLocale::Mongolian:
        return 1251;
    case QLocale::Greek:
        return 1253;
    case QLocale::Turkish:
    case QLocale::Azerbaijani:
    case QLocale::Uzbek:
        return 1254;
    case QLocale::Hebrew:
        return 1255;
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu:
        return 1256;
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian:
        return 1257;
    case QLocale::Vietnamese:
        return 1258;
    case QLocale::Thai:
        return 874;
    case QLocale::Japanese:
        return 932;
    case QLocale::Korean:
        return 949;
    // The territory alone is enough for 950: a Hong Kong locale in Simplified script still gets
    // it, and every other Chinese locale gets 936.
    case QLocale::Chinese: {
        const auto t = locale.territory();
        const bool traditional = locale.script() == QLocale::TraditionalChineseScript
            || t == QLocale::Taiwan || t == QLocale::HongKong || t == QLocale::Macau;
        return traditional ? 950 : 936;
    }
    default:
        return 1252;
    }
}

int SystemCharset(const QLocale& locale)
{
    // Code pages with no case here, 1252 among them, give 0.
    switch (AnsiCodePageForLocale(locale)) {
    case 874: return 222;
    case 932: return 128;
    case 936: return 134;
    case 949: return 129;
    case 950: return 136;
    case 1250: return 238;
    case 1251: return 204;
    case 1253: return 161;
    case 1254: return 162;
    case 1255: return 177;
    case 1256: return 178;
    case 1257: return 186;
    case 1258: return 163;
    default: return 0;
    }
}

QFontDatabase::WritingSystem WritingSystemForCharset(int charset)
{
    switch (charset) {
    case 161: return QFontDatabase::Greek;
    case 204: return QFontDatabase::Cyrillic;
    case 128: return QFontDatabase::Japanese;
    case 129: return QFontDatabase::Korean;
    case 134: return QFontDatabase::SimplifiedChinese;
    case 136: return QFontDatabase::TraditionalChinese;
    case 222: return QFontDatabase::Thai;
    case 177: return QFontDatabase::Hebrew;
    case 178: return QFontDatabase::Arabic;
    case 163: return QFontDatabase::Vietnamese;
    default: return QFontDatabase::Latin;
    }
}

}  // namespace tivomar
