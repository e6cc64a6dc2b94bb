#pragma once

#include <QColor>
#include <QPalette>

namespace tivomar {

// The stored "no colour chosen" value: the system colour of button text.
constexpr qint32 SystemButtonTextColor = static_cast<qint32>(0x80000012u);

// A stored colour (0x00BBGGRR, or a system colour reference with the high
// bit set) as the colour to draw with under palette.
QColor StoredColorToQColor(qint32 value, const QPalette& palette);

// The contrast of two colours as the accessibility guidelines measure it
// (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b);

// A category's colour for text on the palette's base: the stored colour
// where it reads there (3:1 for the bold list text), else the same hue made lighter (on a dark
// base) or darker (on a light one) until it does.
QColor CategoryTextColor(qint32 value, const QPalette& palette);

}  // namespace tivomar
