#include "widgets/CategoryColor.h"

#include <algorithm>
#include <cmath>

namespace tivomar {

QColor StoredColorToQColor(qint32 value, const QPalette& palette)
{
    const quint32 v = static_cast<quint32>(value);
    if (v & 0x80000000u) {
        // System colour references; the one the program stores is button text.
        switch (v & 0xFFu) {
        case 0x08: return palette.color(QPalette::WindowText);
        case 0x11: return palette.color(QPalette::Disabled, QPalette::Text);
        default: return palette.color(QPalette::ButtonText);
        }
    }
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

namespace {

double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// The list's text is bold: a chosen colour from 3:1 on is kept as chosen;
// one below is made as readable as body text.
constexpr double kKept = 3.0;
constexpr double kReadable = 4.5;

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor CategoryTextColor(qint32 value, const QPalette& palette)
{
    const QColor wanted = StoredColorToQColor(value, palette);
    const QColor base = palette.color(QPalette::Base);
    if (ContrastRatio(wanted, base) >= kKept)
        return wanted;
    const bool darkBase = luminance(base) < 0.18;
    const QColor hsl = wanted.toHsl();
    // Lightness in small steps towards white or black keeps the hue.
    for (int step = 1; step <= 20; ++step) {
        const double l = darkBase ? hsl.lightnessF() + (1.0 - hsl.lightnessF()) * step / 20.0
                                  : hsl.lightnessF() * (20 - step) / 20.0;
        const QColor c = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), l).toRgb();
        if (ContrastRatio(c, base) >= kReadable)
            return c;
    }
    return palette.color(QPalette::Text);
}

}  // namespace tivomar
