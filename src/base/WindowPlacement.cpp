#include "base/WindowPlacement.h"

#include "base/SettingsFile.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tivomar {

namespace {

// Rounds to the nearest int without overflowing on absurd input.
int roundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= double(INT_MIN))
        return INT_MIN;
    if (value >= double(INT_MAX))
        return INT_MAX;
    return int(std::lround(value));
}

double usableDpi(double dpi)
{
    return dpi > 0 ? dpi : 96.0;
}

}  // namespace

int PixelsToTwips(int pixels, double dpi)
{
    return roundToInt(pixels * 1440.0 / usableDpi(dpi));
}

int TwipsToPixels(double twips, double dpi)
{
    return roundToInt(twips * usableDpi(dpi) / 1440.0);
}

int ClampToInt16(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= -32768.0)
        return -32768;
    if (value >= 32767.0)
        return 32767;
    return int(std::lround(value));
}

WindowPlacementPlan PlanWindowPlacement(SettingsFile& settings, const QString& formName,
                                        const QSize& currentSize, const QRect& screen,
                                        const QSize& frame)
{
    auto number = [&settings, &formName](const WindowSettingKey& key) {
        return ClampToInt16(settings.ReadNumber(key.section, key.For(formName)));
    };

    WindowPlacementPlan plan;
    QSize size = currentSize;
    bool positioned = false;
    int left = 0;
    int top = 0;

    // Before the first save there is nothing to restore.
    if (ClampToInt16(settings.ReadNumber(setting::PlacementFormat)) != 0) {
        plan.maximize = number(setting::WindowWasMaximized) == 1;
        const int width = number(setting::WindowWidth);
        const int height = number(setting::WindowHeight);
        size = QSize(width > 0 ? width : currentSize.width(),
                     height > 0 ? height : currentSize.height());

        // Saved positions are absolute; the checks work relative to the
        // screen so that a panel along the top or a second monitor does
        // not shift the window on every start.
        const QString xText = settings.ReadSetting(setting::WindowX.section, setting::WindowX.For(formName));
        const int x = ClampToInt16(ReadNumber(xText)) - screen.left();
        const int y = number(setting::WindowY) - screen.top();
        // A window left off the left edge, or at (or above) the very top,
        // is centred instead; one that would stick out on the right or
        // bottom is pulled back in.
        const QSize outer = size + frame.expandedTo(QSize(0, 0));
        if (!xText.isEmpty() && x >= 0 && y > 0) {
            left = x > screen.width() - outer.width() ? screen.width() - outer.width() : x;
            top = y < screen.height() - outer.height() ? y : screen.height() - outer.height() - 66;
            positioned = true;
        }
    }

    if (!positioned) {
        const QSize outer = size + frame.expandedTo(QSize(0, 0));
        left = (screen.width() - outer.width()) / 2;
        top = (screen.height() - outer.height()) / 2;
        plan.centred = true;
    }
    plan.normalGeometry = QRect(QPoint(left, top) + screen.topLeft(), size);
    return plan;
}

void StoreWindowPlacement(SettingsFile& settings, const QString& formName,
                          const QRect& normalGeometry, bool maximized, bool positionOnly)
{
    auto write = [&settings, &formName](const WindowSettingKey& key, int value) {
        settings.WriteSetting(key.section, key.For(formName), static_cast<long long>(ClampToInt16(value)));
    };
    write(setting::WindowX, normalGeometry.left());
    write(setting::WindowY, normalGeometry.top());
    if (positionOnly) {
        settings.WriteSetting(setting::PlacementFormat, 1LL);
        return;
    }
    if (maximized) {
        // The normal size is kept from the last time the window was not
        // maximised, so restoring gives that size back.
        write(setting::WindowWasMaximized, 1);
    } else {
        write(setting::WindowWasMaximized, 0);
        write(setting::WindowWidth, normalGeometry.width());
        write(setting::WindowHeight, normalGeometry.height());
    }
    settings.WriteSetting(setting::PlacementFormat, 1LL);
}

QPoint PullOntoScreen(const QRect& frame, const QRect& screen)
{
    QPoint corner = frame.topLeft();
    if (frame.right() > screen.right())
        corner.setX(screen.right() - frame.width() + 1);
    if (frame.bottom() > screen.bottom())
        corner.setY(screen.bottom() - frame.height() + 1);
    corner.setX(std::max(corner.x(), screen.left()));
    corner.setY(std::max(corner.y(), screen.top()));
    return corner;
}

}  // namespace tivomar
