#pragma once

#include <QFont>

namespace tivomar {

// The bold title face of banners and the list title: Trebuchet MS where it
// is installed, otherwise the desktop's sans-serif face rather than a serif
// fallback.
inline QFont TitleFont(double pointSize)
{
    QFont f;
    f.setFamilies({QStringLiteral("Trebuchet MS"), QStringLiteral("DejaVu Sans"),
                   QStringLiteral("Noto Sans"), QStringLiteral("Sans Serif")});
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(pointSize);
    f.setBold(true);
    return f;
}

}  // namespace tivomar
