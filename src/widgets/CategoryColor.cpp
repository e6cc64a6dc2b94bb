#include "widgets/CategoryColor.h"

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

}  // namespace tivomar
