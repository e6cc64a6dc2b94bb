#pragma once

#include <QColor>
#include <QPalette>

namespace tivomar {

// The stored "no colour chosen" value: the system colour of button text.
constexpr qint32 SystemButtonTextColor = static_cast<qint32>(0x80000012u);

// A stored colour (0x00BBGGRR, or a system colour reference with the high
// bit set) as the colour to draw with under palette.
QColor StoredColorToQColor(qint32 value, const QPalette& palette);

}  // namespace tivomar
