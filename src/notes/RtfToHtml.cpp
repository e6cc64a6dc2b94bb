#include "notes/RtfToHtml.h"

namespace tivomar {

QString EscapeAngleBrackets(const QString& text)
{
    QString out = text;
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    return out;
}

}  // namespace tivomar
