/*
 * Tests the window placement helpers: converting between pixels and twips, clamping to a 16-bit
 * range, planning where a named form opens from saved settings, storing its geometry back, and
 * pulling a shown frame onto the screen. The fixture writes a fresh settings file in a temporary
 * home for each case. PlanWindowPlacement reads that file together with the form's current size
 * and the screen rectangle, and StoreWindowPlacement writes the keys the plan later reads. Saved
 * values count only once WindowPos/Format is non-zero; otherwise, or when the position is
 * unusable, the plan centres the window on the screen.
 */
#include "base/WindowPlacement.h"

#include "base/SettingsFile.h"
#include "common/TempHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace tivomar;

namespace {

// Formats a rectangle as "(x,y wxh)" so a failed comparison shows the geometry that was actually
// planned.
std::string describe(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
        .toStdString();
}

class WindowPlacementTest : public ::testing::Test {
protected:
    using Keys = std::vector<std::pair<const char*, const char*>>;  // "Section/Key", value

    // Every helper of the fixture uses this one path, so settingsWith and fileBytes always look at
    // the file the settings object writes.
    QString path() const { return home_.file(SettingsFile::FileName); }

    // A fresh settings file holding exactly keys.
    SettingsFile settingsWith(const Keys& keys)
    {
        // Removing the old file first makes each table row start from only its own keys; without
        // it, keys from the previous row would carry over.
        QFile::remove(path());
        SettingsFile settings(path());
        for (const auto& [name, value] : keys) {
            // Each name is "Section/Key": parts[0] becomes the section, parts[1] the key, and the
            // value is written as Latin-1 text.
            const QStringList parts = QString::fromLatin1(name).split(u'/');
            EXPECT_TRUE(settings.WriteSetting(parts[0], parts[1], QString::fromLatin1(value)));
        }
        return settings;
    }

    // Reads the raw file so tests can compare exact bytes, including key order and section layout;
    // a missing or unreadable file yields an empty array.
    QByteArray fileBytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TempHome home_;
};

}  // namespace

TEST(WindowPlacementUnits, TwipsAndPixelsRoundToNearest)
{
    // Results round to the nearest whole twip, halves away from zero: 1 px at 960 dpi is 1 * 1440
    // / 960 = 1.5 twips and becomes 2, while 100 px at 96 dpi is exactly 1500.
    const struct {
        int pixels;
        double dpi;
        int twips;
    } toTwips[] = {{100, 96, 1500}, {1, 120, 12}, {1, 144, 10}, {-7, 96, -105},
                   {1, 72, 20},     {1, 960, 2},  {0, 96, 0}};
    for (const auto& c : toTwips)
        EXPECT_EQ(PixelsToTwips(c.pixels, c.dpi), c.twips) << c.pixels << "px @" << c.dpi;

    // Going back, 7 twips at 96 dpi is 7 * 96 / 1440, about 0.47 px, and rounds to 0, while 8
    // twips gives about 0.53 and rounds to 1. 1e300 saturates at the largest int instead of
    // overflowing.
    const struct {
        double twips;
        double dpi;
        int pixels;
    } toPixels[] = {{1500, 96, 100}, {7, 96, 0}, {8, 96, 1}, {-8, 96, -1},
                    {1440, 144, 144}, {4515, 96, 301}, {1e300, 96, 2147483647}};
    for (const auto& c : toPixels)
        EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << "tw @" << c.dpi;
}

TEST(WindowPlacementUnits, ClampToInt16)
{
    // Values round half away from zero before the clamp (1.5 to 2, -1.5 to -2), anything outside
    // -32768..32767 sticks to the nearer end, and NaN reads as 0.
    const struct {
        double value;
        int clamped;
    } cases[] = {{0, 0},           {32767, 32767},  {32768, 32767},  {99999, 32767},
                 {-32768, -32768}, {-32769, -32768}, {-99999, -32768}, {1.5, 2},
                 {-1.5, -2},       {2.4, 2},        {1e300, 32767},  {-1e300, -32768},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampToInt16(c.value), c.clamped) << c.value;
}

TEST_F(WindowPlacementTest, PlanFollowsSavedValuesAndFallsBackToCentring)
{
    // For this 800x600 window on a 1920x1040 screen, centring gives x = (1920 - 800) / 2 = 560 and
    // y = (1040 - 600) / 2 = 220, the rectangle most rows fall back to.
    const QSize current(800, 600);
    const QRect screen(0, 0, 1920, 1040);
    // The rows pin down these rules: names match regardless of case, x may not lie left of the
    // screen (x 0 is kept), y must lie below the screen's top (y 0 and y -5 centre, y 1 is kept),
    // a missing or non-positive size keeps the current size, and the maximized flag counts only
    // alongside Format.
    const struct Case {
        const char* name;
        Keys keys;
        QRect expected;
        bool centred;
        bool maximize;
    } cases[] = {
        {"nothing saved", {}, QRect(560, 220, 800, 600), true, false},
        {"format missing",
         {{"WindowPos/MainX", "100"}, {"WindowPos/MainY", "50"}, {"WindowSize/MainWidth", "1000"}},
         QRect(560, 220, 800, 600), true, false},
        {"format 0", {{"WindowPos/Format", "0"}, {"WindowPos/MainX", "100"}, {"WindowPos/MainY", "50"}},
         QRect(560, 220, 800, 600), true, false},
        {"saved position and size",
         {{"WindowPos/Format", "1"}, {"WindowPos/MainX", "100"}, {"WindowPos/MainY", "50"},
          {"WindowSize/MainWidth", "1000"}, {"WindowSize/MainHeight", "700"}},
         QRect(100, 50, 1000, 700), false, false},
        {"names ignore case",
         {{"windowpos/FORMAT", "1"}, {"WINDOWPOS/mainx", "100"}, {"windowPos/MAINY", "50"}},
         QRect(100, 50, 800, 600), false, false},
        {"x left of screen: centred with saved size",
         {{"WindowPos/Format", "1"}, {"WindowPos/MainX", "-10"}, {"WindowPos/MainY", "50"},
          {"WindowSize/MainWidth", "1000"}, {"WindowSize/MainHeight", "700"}},
         QRect(460, 170, 1000, 700), true, false},
        {"x missing",
         {{"WindowPos/Format", "1"}, {"WindowPos/MainY", "50"}}, QRect(560, 220, 800, 600), true,
         false},
        {"y 0", {{"WindowPos/Format", "1"}, {"WindowPos/MainX", "100"}, {"WindowPos/MainY", "0"}},
         QRect(560, 220, 800, 600), true, false},
        {"y missing", {{"WindowPos/Format", "1"}, {"WindowPos/MainX", "100"}},
         QRect(560, 220, 800, 600), true, false},
        {"y slightly above", {{"WindowPos/Format", "1"}, {"WindowPos/MainX", "100"}, {"WindowPos/MainY", "-5"}},
         QRect(560, 220, 800, 600), true, false},
        {"x 0 is a position", {{"WindowPos/Format", "1"}, {"WindowPos/MainX", "0"}, {"WindowPos/MainY", "1"}},
         QRect(0, 1, 800, 600), false, false},
        {"right edge pulled onto the screen",
         {{"WindowPos/Format", "1"}, {"WindowPos/MainX", "1500"}, {"WindowPos/MainY", "50"},
          {"WindowSize/MainWidth", "1000"}, {"WindowSize/MainHeight", "700"}},
         QRect(920, 50, 1000, 700), false, false},
        {"exactly touching the right edge stays",
         {{"WindowPos/Format", "1"}, {"WindowPos/MainX", "1120"}, {"WindowPos/MainY", "50"}},
         QRect(1120, 50, 800, 600), false, false},
        {"below the screen: 66 px above the bottom",
         {{"WindowPos/Format", "1"}, {"WindowPos/MainX", "100"}, {"WindowPos/MainY", "800"},
          {"WindowSize/MainWidth", "1000"}, {"WindowSize/MainHeight", "700"}},
         QRect(100, 274, 1000, 700), false, false},
        {"bottom touching the screen edge also moves up",
         {{"WindowPos/Format", "1"}, {"WindowPos/MainX", "100"}, {"WindowPos/MainY", "440"}},
         QRect(100, 374, 800, 600), false, false},
        {"was maximized keeps normal geometry",
         {{"WindowPos/Format", "1"}, {"WindowPos/MainX", "100"}, {"WindowPos/MainY", "50"},
          {"WindowPos/MainWasMaximized", "1"}, {"WindowSize/MainWidth", "1000"},
          {"WindowSize/MainHeight", "700"}},
         QRect(100, 50, 1000, 700), false, true},
        {"maximized and centred",
         {{"WindowPos/Format", "1"}, {"WindowPos/MainWasMaximized", "1"}},
         QRect(560, 220, 800, 600), true, true},
        {"maximized flag ignored without format",
         {{"WindowPos/MainWasMaximized", "1"}}, QRect(560, 220, 800, 600), true, false},
        {"non-positive sizes fall back",
         {{"WindowPos/Format", "1"}, {"WindowSize/MainWidth", "0"}, {"WindowSize/MainHeight", "-300"}},
         QRect(560, 220, 800, 600), true, false},
        {"other form's values ignored",
         {{"WindowPos/Format", "1"}, {"WindowPos/OtherX", "100"}, {"WindowPos/OtherY", "50"},
          {"WindowSize/OtherWidth", "1000"}},
         QRect(560, 220, 800, 600), true, false},
        {"numbers with junk and fractions",
         {{"WindowPos/Format", "1abc"}, {"WindowPos/MainX", " 100.6px"}, {"WindowPos/MainY", "49.5"}},
         QRect(101, 50, 800, 600), false, false},
        {"huge values clamped",
         {{"WindowPos/Format", "1"}, {"WindowPos/MainX", "99999"}, {"WindowPos/MainY", "99999"},
          {"WindowSize/MainWidth", "1000"}, {"WindowSize/MainHeight", "700"}},
         QRect(920, 274, 1000, 700), false, false},
        {"huge size clamped",
         {{"WindowPos/Format", "99999"}, {"WindowPos/MainX", "0"}, {"WindowPos/MainY", "10"},
          {"WindowSize/MainWidth", "99999"}, {"WindowSize/MainHeight", "-99999"}},
         QRect(1920 - 32767, 10, 32767, 600), false, false},
    };
    // Edge rows worked through: x 1500 with width 1000 ends at 2500, past 1920, so x becomes 1920
    // - 1000 = 920, while x 1120 with width 800 ends exactly at 1920 and stays. y 800 with height
    // 700 passes 1040 and becomes 1040 - 700 - 66 = 274, and y 440 with height 600, which only
    // touches the bottom, still moves to 374. Width 99999 clamps to 32767, pushing x to 1920 -
    // 32767.
    for (const Case& c : cases) {
        SettingsFile settings = settingsWith(c.keys);
        // Only a value's leading number counts: Format "1abc" reads as 1, " 100.6px" as 100.6 and
        // rounds to 101, and "49.5" rounds to 50.
        const WindowPlacementPlan plan = PlanWindowPlacement(settings, "Main", current, screen);
        EXPECT_EQ(plan.normalGeometry, c.expected)
            << c.name << ": got " << describe(plan.normalGeometry);
        EXPECT_EQ(plan.centred, c.centred) << c.name;
        EXPECT_EQ(plan.maximize, c.maximize) << c.name;
    }
}

// Saved positions are absolute, so a screen that does not start at 0,0 (a
// panel along the top, a second monitor) must not move the window.
TEST_F(WindowPlacementTest, ScreenAwayFromOriginNeitherDriftsNorMisCentres)
{
    // This screen starts at 1920,30, so centring adds its origin: x = 1920 + (1280 - 800) / 2 =
    // 2160 and y = 30 + (994 - 600) / 2 = 227.
    const QRect screen(1920, 30, 1280, 994);
    const QSize current(800, 600);
    {
        SettingsFile settings = settingsWith({});
        const WindowPlacementPlan plan = PlanWindowPlacement(settings, "Main", current, screen);
        EXPECT_EQ(plan.normalGeometry, QRect(2160, 227, 800, 600))
            << describe(plan.normalGeometry);
    }

    SettingsFile settings = settingsWith({});
    QRect geometry(2000, 100, 900, 500);
    // Storing the planned geometry and planning again must give the same rectangle on every run;
    // any offset by the screen origin in either step would add up from run to run.
    for (int run = 0; run < 3; ++run) {
        StoreWindowPlacement(settings, "Main", geometry, false, false);
        const WindowPlacementPlan plan = PlanWindowPlacement(settings, "Main", current, screen);
        EXPECT_EQ(plan.normalGeometry, QRect(2000, 100, 900, 500))
            << "run " << run << ": " << describe(plan.normalGeometry);
        EXPECT_FALSE(plan.centred);
        geometry = plan.normalGeometry;
    }

    // Right at the top of that screen counts as "at the top": centred.
    settings = settingsWith({{"WindowPos/Format", "1"}, {"WindowPos/MainX", "2000"},
                             {"WindowPos/MainY", "30"}});
    EXPECT_TRUE(PlanWindowPlacement(settings, "Main", current, screen).centred);
}

TEST_F(WindowPlacementTest, StoreWritesPositionSizeAndFormat)
{
    SettingsFile settings = settingsWith({});
    // X, Y and the maximized flag go under WindowPos, followed by Format=1, and the size goes
    // under WindowSize, in that order in the file.
    StoreWindowPlacement(settings, "Main", QRect(100, 50, 1000, 700), false, false);
    EXPECT_EQ(fileBytes(), "[WindowPos]\nMainX=100\nMainY=50\nMainWasMaximized=0\nFormat=1\n"
                           "[WindowSize]\nMainWidth=1000\nMainHeight=700\n");

    // Maximised: the size from the last normal state stays.
    StoreWindowPlacement(settings, "Main", QRect(-8, -8, 1936, 1056), true, false);
    // With the fourth argument true, the written position is the maximized frame's own -8,-8,
    // while the 1936x1056 size is not written.
    EXPECT_EQ(fileBytes(), "[WindowPos]\nMainX=-8\nMainY=-8\nMainWasMaximized=1\nFormat=1\n"
                           "[WindowSize]\nMainWidth=1000\nMainHeight=700\n");

    settings = settingsWith({});
    // With the last argument true, only X, Y and Format are written, with no maximized flag or
    // size; 99999 and -99999 clamp to 32767 and -32768.
    StoreWindowPlacement(settings, "Notes", QRect(99999, -99999, 5, 5), false, true);
    // A position alone is marked too, so the next start uses it.
    EXPECT_EQ(fileBytes(), "[WindowPos]\nNotesX=32767\nNotesY=-32768\nFormat=1\n");

    settings = settingsWith({});
    // Sizes clamp too: 99999 and 40000 both become 32767.
    StoreWindowPlacement(settings, "Main", QRect(0, 0, 99999, 40000), false, false);
    EXPECT_EQ(fileBytes(), "[WindowPos]\nMainX=0\nMainY=0\nMainWasMaximized=0\nFormat=1\n"
                           "[WindowSize]\nMainWidth=32767\nMainHeight=32767\n");
}

TEST_F(WindowPlacementTest, ChecksAtTheEdgesCountTheFrame)
{
    const QRect screen(0, 0, 1024, 768);
    const QSize current(400, 300);
    const QSize frame(10, 30);
    SettingsFile settings = settingsWith({{"WindowPos/Format", "1"}, {"WindowPos/MainX", "700"},
                                          {"WindowPos/MainY", "500"}});
    // 700 + 400 + 10 passes the right edge; 500 + 300 + 30 the bottom one.
    const WindowPlacementPlan plan = PlanWindowPlacement(settings, "Main", current, screen, frame);
    // The frame adds to the window's size in both edge checks: x = 1024 - (400 + 10) = 614 and y =
    // 768 - (300 + 30) - 66 = 372.
    EXPECT_EQ(plan.normalGeometry, QRect(1024 - 410, 768 - 330 - 66, 400, 300));
    // Without a frame, the same saved position gives x = 1024 - 400 = 624 and y = 768 - 300 - 66 =
    // 402.
    EXPECT_EQ(PlanWindowPlacement(settings, "Main", current, screen).normalGeometry.topLeft(),
              QPoint(624, 768 - 300 - 66));

    // After showing, a frame sticking out is pulled back, never past the top-left.
    EXPECT_EQ(PullOntoScreen(QRect(900, 700, 200, 100), screen), QPoint(824, 668));
    // Unlike the plan, pulling keeps no 66 px bottom margin (900,700 goes to 1024 - 200 = 824 and
    // 768 - 100 = 668); a rectangle already inside keeps its position.
    EXPECT_EQ(PullOntoScreen(QRect(100, 100, 200, 100), screen), QPoint(100, 100));
    // A rectangle larger than the screen would be pulled to negative coordinates, so the top-left
    // limit wins and it lands at 0,0.
    EXPECT_EQ(PullOntoScreen(QRect(100, 100, 2000, 1000), screen), QPoint(0, 0));
}
