#pragma once

#include <QProxyStyle>

namespace tivomar {

// The platform's style, with an outline around check boxes (in lists and
// dialogs) that reads on a dark base: Fusion draws their edge a shade
// darker than the window, which vanishes on dark palettes. Light palettes
// are drawn exactly as the style draws them.
class ReadableCheckStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit ReadableCheckStyle(QStyle* base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // Puts the style on the application once; later calls keep it.
    static void Install();
};

}  // namespace tivomar
