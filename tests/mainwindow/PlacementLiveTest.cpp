// Window placement under a real window manager (icewm on Xvfb), where the
// frame differs from the window and moves arrive before state changes.
#include <QElapsedTimer>
#include <QRect>

#include "base/SettingsFile.h"
#include "common/X11Display.h"

using namespace tivomar;

namespace {

class PlacementLive : public X11Display {
protected:
    static void SetUpTestSuite()
    {
        startDisplay({QStringLiteral("icewm")});
        if (!skipReason_.isEmpty())
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        // Ready once it has claimed the screen as the window manager.
        const auto managing = [&env] {
            QProcess x;
            x.setProcessEnvironment(env);
            x.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            x.waitForFinished(5000);
            return x.readAllStandardOutput().contains("window id");
        };
        // icewm now and then fails to open a display that has just come up
        // and ends at once: it is started again rather than every test
        // running without a frame.
        for (int attempt = 0; attempt < 3; ++attempt) {
            delete wm_;
            wm_ = new QProcess;
            wm_->setProcessEnvironment(env);
            wm_->setProcessChannelMode(QProcess::ForwardedChannels);
            wm_->start(QStringLiteral("icewm"), {});
            wm_->waitForStarted(5000);
            if (waitFor([&] { return wm_->state() == QProcess::NotRunning || managing(); }, 10000)
                && wm_->state() != QProcess::NotRunning)
                return;
        }
        ADD_FAILURE() << "icewm did not start on the test's display " << display_.toStdString();
    }
    static void TearDownTestSuite()
    {
        if (wm_) {
            wm_->terminate();
            wm_->waitForFinished(5000);
            delete wm_;
            wm_ = nullptr;
        }
        stopDisplay();
    }

    QRect geometryOf(const QString& w)
    {
        QRect r;
        for (const QString& line : xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), w}).split(u'\n')) {
            const int v = line.mid(line.indexOf(u'=') + 1).toInt();
            if (line.startsWith(QLatin1String("X=")))
                r.moveLeft(v);
            else if (line.startsWith(QLatin1String("Y=")))
                r.moveTop(v);
            else if (line.startsWith(QLatin1String("WIDTH=")))
                r.setWidth(v);
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                r.setHeight(v);
        }
        return r;
    }

    QString pos(const char* key)
    {
        SettingsFile s(home.file(QStringLiteral("settings.ini")));
        return s.ReadSetting(QStringLiteral("WindowPos"), QLatin1String(key));
    }

    // Where the window stands once the window manager has done with it:
    // the same place and size over half a second.
    QRect settledGeometry(const QString& w)
    {
        QRect last = geometryOf(w);
        QElapsedTimer unchanged;
        unchanged.start();
        waitFor([&] {
            const QRect now = geometryOf(w);
            if (now != last)
                unchanged.restart();
            last = now;
            return unchanged.elapsed() >= 900;
        }, 6000);
        return last;
    }

    // Starts the program, lets the window manager settle and returns where
    // the window stands.
    QRect startAndLocate(QProcess*& p, const QStringList& args = {})
    {
        p = startProgram(args);
        const QString w = mainWindow();
        EXPECT_FALSE(w.isEmpty());
        return w.isEmpty() ? QRect() : settledGeometry(w);
    }

    // icewm reports a frame a few pixels taller than the one it places a
    // new window with, so a position comes back within that much.
    static bool near(const QPoint& a, const QPoint& b) { return (a - b).manhattanLength() <= 6; }

    static inline QProcess* wm_ = nullptr;
};

}  // namespace

// First run: moved, hidden with Escape, then ended; the next start comes
// back where the window was moved to. Then a "minimized" start and exit
// keep that place, and a maximised exit keeps it too.
TEST_F(PlacementLive, NormalPositionSurvivesHideMinimizedStartAndMaximisedExit)
{
    QProcess* p = nullptr;
    const QRect first = startAndLocate(p);
    ASSERT_TRUE(first.isValid());
    const QString w = mainWindow();
    xdotool({QStringLiteral("windowmove"), w, QStringLiteral("210"), QStringLiteral("160")});
    waitFor([&] { return geometryOf(w).topLeft() != first.topLeft(); }, 5000);
    const QRect moved = settledGeometry(w);
    ASSERT_NE(moved.topLeft(), first.topLeft()) << "the window manager did not move the window";
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w});
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitFor([&] { return !mainWindowVisible(); }, 5000));
    ASSERT_EQ(endWith(p, SIGTERM), 0);
    EXPECT_EQ(pos("Format"), QStringLiteral("1"));

    QRect again = startAndLocate(p);
    EXPECT_TRUE(near(again.topLeft(), moved.topLeft())) << "after a move and a hide";
    ASSERT_EQ(endWith(p, SIGTERM), 0);
    const QRect second = startAndLocate(p);
    EXPECT_EQ(second.topLeft(), again.topLeft()) << "the place drifts from start to start";
    ASSERT_EQ(endWith(p, SIGTERM), 0);
    const QString x = pos("frmMainX");
    const QString y = pos("frmMainY");

    // The autostart case: never shown, then ended.
    p = startProgram({QStringLiteral("minimized")});
    ASSERT_EQ(endWith(p, SIGTERM), 0);
    EXPECT_EQ(pos("frmMainX"), x);
    EXPECT_EQ(pos("frmMainY"), y);
    again = startAndLocate(p);
    EXPECT_TRUE(near(again.topLeft(), moved.topLeft())) << "after a minimized start";

    // Maximised with the window manager's key, then ended maximised.
    const QString w2 = mainWindow();
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w2});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+F10")});
    waitFor([&] { return geometryOf(w2).width() > again.width(); }, 5000);
    const QRect maximised = settledGeometry(w2);
    EXPECT_GT(maximised.width(), again.width()) << "the window manager did not maximise";
    ASSERT_EQ(endWith(p, SIGTERM), 0);
    EXPECT_EQ(pos("frmMainX"), x);
    EXPECT_EQ(pos("frmMainY"), y);
    EXPECT_EQ(pos("frmMainWasMaximized"), QStringLiteral("1"));

    // Starts maximised, with the normal place still stored, and goes back
    // to it when no longer maximised.
    const QRect restarted = startAndLocate(p);
    EXPECT_GT(restarted.width(), again.width());
    const QString w3 = mainWindow();
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w3});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+F10")});
    EXPECT_TRUE(waitFor([&] { return near(geometryOf(w3).topLeft(), moved.topLeft()); }, 5000))
        << "restored from a maximised start";
    const int normalWidth = settledGeometry(w3).width();
    xdotool({QStringLiteral("key"), QStringLiteral("alt+F10")});
    waitFor([&] { return geometryOf(w3).width() > normalWidth; }, 5000);
    settledGeometry(w3);
    ASSERT_EQ(endWith(p, SIGTERM), 0);
    EXPECT_EQ(pos("frmMainX"), x);
    EXPECT_EQ(pos("frmMainY"), y);
}

// A saved place that would put the frame past the right or bottom edge is
// pulled back so the whole frame shows.
TEST_F(PlacementLive, FrameStaysOnTheScreen)
{
    writeSettings(home, "ViewNotesPanel=1\r\n[WindowPos]\r\nFormat=1\r\nfrmMainX=900\r\nfrmMainY=700\r\n"
                        "frmMainWasMaximized=0\r\n[WindowSize]\r\nfrmMainWidth=470\r\nfrmMainHeight=560\r\n");
    QProcess* p = nullptr;
    const QRect at = startAndLocate(p);
    ASSERT_TRUE(at.isValid());
    // The client plus the frame's border stay inside the 1024 x 768 screen.
    EXPECT_LE(at.right(), 1023 - 2);
    EXPECT_LE(at.bottom(), 767 - 2);
    ASSERT_EQ(endWith(p, SIGTERM), 0);
}

// A start with "Always On Top" stored puts the window in the top band, and
// the menu takes it out again under the window manager.
TEST_F(PlacementLive, AlwaysOnTopStoredCanBeSwitchedOff)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        GTEST_SKIP() << "xprop is not installed";
    writeSettings(home, "ViewNotesPanel=1\r\nAlwaysOnTop=1\r\n");
    QProcess* p = nullptr;
    startAndLocate(p);
    const QString w = mainWindow();
    ASSERT_FALSE(w.isEmpty());
    auto above = [&] {
        QProcess x;
        x.setProcessEnvironment(env_);
        x.start(QStringLiteral("xprop"), {QStringLiteral("-id"), w, QStringLiteral("_NET_WM_STATE")});
        x.waitForFinished(5000);
        return x.readAllStandardOutput().contains("_NET_WM_STATE_ABOVE");
    };
    EXPECT_TRUE(waitFor(above, 3000)) << "not on top after the start";
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+v")});
    ASSERT_TRUE(waitForProbe(p, [](const Probe& now) { return now.popup == QLatin1String("mnuView"); }, 10000))
        << "the View menu did not open";
    xdotool({QStringLiteral("key"), QStringLiteral("a")});
    EXPECT_TRUE(waitFor([&] { return !above(); }, 8000)) << "still on top after switching it off";
    ASSERT_EQ(endWith(p, SIGTERM), 0);
    SettingsFile s(home.file(QStringLiteral("settings.ini")));
    EXPECT_EQ(s.ReadSetting(QStringLiteral("General"), QStringLiteral("AlwaysOnTop")), QStringLiteral("0"));
}

// Always on top, hidden and shown again (by a second start, the restore
// request): the window comes back where it was each time, and the next
// session starts there too rather than a frame's height lower.
TEST_F(PlacementLive, AlwaysOnTopWindowStaysPutWhenHiddenAndShown)
{
    writeSettings(home, "ViewNotesPanel=1\r\nAlwaysOnTop=1\r\n");
    QProcess* p = nullptr;
    const QRect first = startAndLocate(p);
    ASSERT_TRUE(first.isValid());
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const QString w = mainWindow();
        ASSERT_FALSE(w.isEmpty());
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w});
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(waitFor([&] { return !mainWindowVisible(); }, 5000));
        QProcess* second = spawn(programUnderTest(), {});
        second->waitForFinished(10000);
        ASSERT_TRUE(waitFor([&] { return mainWindowVisible(); }, 5000)) << "the restore request did not show it";
        EXPECT_EQ(settledGeometry(mainWindow()).topLeft(), first.topLeft()) << "moved by hiding and showing";
    }
    ASSERT_EQ(endWith(p, SIGTERM), 0);
    const QRect next = startAndLocate(p);
    EXPECT_EQ(next.topLeft(), first.topLeft()) << "the next session starts elsewhere";
    ASSERT_EQ(endWith(p, SIGTERM), 0);
}

// A run that ended hidden in the tray leaves nothing behind on the display:
// started again in a new program folder, the window that a look-up by the
// program's name finds is the mapped main window, not Qt's hidden
// client-leader window, which carried the same name.
TEST_F(PlacementLive, AfterARunThatEndedHiddenTheNextStartIsFoundMapped)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        GTEST_SKIP() << "xwininfo is not installed";
    auto info = [&](const QStringList& args) {
        QProcess x;
        x.setProcessEnvironment(env_);
        x.start(QStringLiteral("xwininfo"), args);
        x.waitForFinished(5000);
        return QString::fromLocal8Bit(x.readAllStandardOutput());
    };
    QProcess* p = startProgram();
    const QString w = mainWindow();
    ASSERT_FALSE(w.isEmpty());
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w});
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitFor([&] { return !mainWindowVisible(); }, 5000));
    ASSERT_EQ(endWith(p, SIGTERM), 0);

    TempHome fresh;
    useHome(fresh);
    p = startProgram();
    ASSERT_FALSE(mainWindow().isEmpty()) << "the main window is not mapped";
    EXPECT_TRUE(info({QStringLiteral("-name"), QStringLiteral("Tivomar")}).contains(QLatin1String("IsViewable")));
    // Every window of that name, mapped or not.
    const QStringList named = windows({QStringLiteral("--name"), QStringLiteral("^Tivomar$")});
    EXPECT_FALSE(named.isEmpty());
    for (const QString& id : named)
        EXPECT_TRUE(info({QStringLiteral("-id"), id}).contains(QLatin1String("IsViewable"))) << id.toStdString();
    ASSERT_EQ(endWith(p, SIGTERM), 0);
}
