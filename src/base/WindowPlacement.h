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
// size before any saved size is applied; frame what the window manager's
// frame adds to it (empty while it is not known), so that the checks keep
// the whole frame on the screen.
WindowPlacementPlan PlanWindowPlacement(SettingsFile& settings, const QString& formName,
                                        const QSize& currentSize, const QRect& screen,
                                        const QSize& frame = QSize(0, 0));

// The top-left corner that brings a frame sticking out on the right or at
// the bottom back onto the screen (never above or left of it).
QPoint PullOntoScreen(const QRect& frame, const QRect& screen);

// normalGeometry is the window in its normal state: the frame's corner and
// the window's own size. "Format" is written even when only the position
// is, so a position saved before any size is used at the next start.
void StoreWindowPlacement(SettingsFile& settings, const QString& formName,
                          const QRect& normalGeometry, bool maximized, bool positionOnly);

}  // namespace tivomar
