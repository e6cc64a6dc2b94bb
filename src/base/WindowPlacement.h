#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace tivomar {

class SettingsFile;

// Twips are 1/1440 inch; dpi is the screen's logical dots per inch
// (96 gives 15 twips per pixel). Results are rounded to whole numbers.
int PixelsToTwips(int pixels, double dpi);
int TwipsToPixels(double twips, double dpi);

// Clamps into the 16-bit range that positions and sizes are kept in.
int ClampToInt16(double value);

// Where a window goes at start-up, computed from the settings.
struct WindowPlacementPlan {
    bool maximize = false;   // show maximised; normalGeometry still applies on restore
    QRect normalGeometry;    // outer frame in pixels, in screen coordinates
    bool centred = false;    // true when the position was computed by centring
};

// screen is the available screen rectangle; currentSize the window's
// outer size before any saved size is applied.
WindowPlacementPlan PlanWindowPlacement(SettingsFile& settings, const QString& formName,
                                        const QSize& currentSize, const QRect& screen);

// normalGeometry is the outer frame of the window in its normal state.
void StoreWindowPlacement(SettingsFile& settings, const QString& formName,
                          const QRect& normalGeometry, bool maximized, bool positionOnly);

}  // namespace tivomar
