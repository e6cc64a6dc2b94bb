/*
 * Answers the RTF reader's questions about destinations: which destination words mark groups whose
 * content is skipped, which words after \* are still acted on, whether a list item's mark is a
 * bullet, and what a HYPERLINK field instruction links to. Argument reads one word of an
 * instruction and moves the shared index past it, so callers can read several arguments in turn.
 */
#include "notes/RtfDestinations.h"

namespace tivomar::rtf {

namespace {

// One argument of a field instruction, quoted or not; "\\" is a backslash.
QString Argument(const QString& inst, qsizetype& i)
{
    QString out;
    // A quoted argument runs to the next unescaped quote, which is consumed; a bare one stops at
    // whitespace. Example: for the text "a\"b" c read from index 0, it returns a"b and leaves i
    // just after the closing quote.
    const bool quoted = i < inst.size() && inst[i] == u'"';
    if (quoted)
        ++i;
    while (i < inst.size()) {
        const QChar ch = inst[i];
        if (quoted ? ch == u'"' : ch.isSpace())
            break;
        if (ch == u'\\' && i + 1 < inst.size() && (inst[i + 1] == u'\\' || inst[i + 1] == u'"')) {
            out += inst[i + 1];
            i += 2;
            continue;
        }
        out += ch;
        ++i;
    }
    if (quoted && i < inst.size())
        ++i;
    return out;
}

} // namespace

std::span<const char* const> SkippedDestinations()
{
    static constexpr const char* words[] = {
        "author", "annotation", "atnauthor", "atnid", "background", "bkmkend", "bkmkstart", "buptim",
        "colorschememapping", "comment", "company", "creatim", "datastore", "do", "doccomm", "docvar",
        "falt", "filetbl", "fontemb", "fontfile", "footer", "footerf", "footerl", "footerr", "ftncn",
        "ftnsep", "ftnsepc", "generator", "header", "headerf", "headerl", "headerr", "info", "keywords",
        "latentstyles", "listoverridetable", "listtable", "nonshppict", "object", "objdata", "operator",
        "pgdsctbl", "pict", "printim", "private", "revtbl", "revtim", "rsidtbl", "rxe", "shp", "shpinst",
        "shppict", "sp", "stylesheet", "subject", "tc", "themedata", "title", "txe", "userprops", "xe",
        "xmlnstbl"};
    return words;
}

bool KeptAfterStar(Kw kw)
{
    return kw == Kw::Pn || kw == Kw::Ud || kw == Kw::Footnote || kw == Kw::FldInst || kw == Kw::ExactSize;
}

bool IsBulletMark(const QString& mark)
{
    const QString m = mark.trimmed();
    if (m.isEmpty() || m == QLatin1String("o"))
        return true;
    // A surrogate pair counts as one character. Any single character that is neither letter nor
    // digit is a bullet, while "1." or "a)" has two characters and stays a number.
    const qsizetype chars = m.size() == 2 && m[0].isHighSurrogate() ? 1 : m.size();
    return chars == 1 && !m[0].isLetterOrNumber();
}

std::optional<QString> HyperlinkTarget(const QString& instruction)
{
    const QString inst = instruction.trimmed();
    if (!inst.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return std::nullopt;
    // 9 is the length of HYPERLINK. A switch other than \l skips only its letter, and its argument
    // is then read as a plain one; only the first plain argument becomes the target. Example:
    // HYPERLINK "x" \l "y" gives x#y.
    qsizetype i = 9;
    QString target;
    QString local;
    while (i < inst.size()) {
        while (i < inst.size() && inst[i].isSpace())
            ++i;
        if (i >= inst.size())
            break;
        if (inst[i] == u'\\' && i + 1 < inst.size() && inst[i + 1] != u'\\') {
            const QChar sw = inst[i + 1];
            i += 2;
            if (sw == u'l') {
                while (i < inst.size() && inst[i].isSpace())
                    ++i;
                local = Argument(inst, i);
            }
            continue;
        }
        const QString arg = Argument(inst, i);
        if (target.isEmpty())
            target = arg;
    }
    if (!local.isEmpty())
        target += QLatin1Char('#') + local;
    return target;
}

} // namespace tivomar::rtf
