// The real program on an X server of its own (Xvfb), with trayer as the
// tray and xdotool as the user's hands. Skipped where these are missing.
#ifdef TIVOMAR_HAVE_XCB

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <memory>

#include "common/X11Display.h"
#include "desktop/ExecLine.h"
#include "base/SingleInstance.h"
#include "desktop/X11GlobalHotkey.h"

namespace {

// With trayer as the tray, and a connection of the test's own to look at
// and hold key grabs.
class X11Session : public X11Display {
protected:
    static void SetUpTestSuite()
    {
        startDisplay({QStringLiteral("trayer"), QStringLiteral("xwininfo")});
        if (!skipReason_.isEmpty())
            return;
        xcb_ = xcb_connect(display_.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(xcb_))
            skipReason_ = QStringLiteral("cannot connect to ") + display_;
    }

    static void TearDownTestSuite()
    {
        if (xcb_)
            xcb_disconnect(xcb_);
        xcb_ = nullptr;
        stopDisplay();
    }

    void TearDown() override
    {
        X11Display::TearDown();
        if (xcb_ && numLockOn())
            xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    }

    // Our window inside trayer's panel, empty when the tray has none.
    QString trayIcon()
    {
        // Walks each window of class trayer and lists its child tree with xwininfo. The line that
        // names our window starts with its id in hex, and that id is returned in decimal. For
        // example, "0x1a00003" becomes "27262979", which is the form later passed to xdotool as a
        // window argument.
        for (const QString& panel : windows({QStringLiteral("--class"), QStringLiteral("trayer")})) {
            QProcess info;
            info.setProcessEnvironment(env_);
            info.start(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), panel});
            // If xwininfo does not finish within 3 seconds, the output read below may be partial
            // or empty, and that panel then simply yields no match.
            info.waitForFinished(3000);
            const QStringList lines = QString::fromLocal8Bit(info.readAllStandardOutput()).split(u'\n');
            for (const QString& line : lines) {
                if (line.contains(QLatin1String("\"Tivomar\": (")))
                    return QString::number(line.trimmed().section(u' ', 0, 0).toULongLong(nullptr, 16));
            }
        }
        // Empty when there is no trayer window or no line names ours; callers poll this through
        // waitFor until it fills.
        return {};
    }

    QProcess* startTray()
    {
        // Every test that needs a tray spawns it here, at the top edge. EXPECT rather than ASSERT
        // lets the test go on and fail later at its own checks.
        QProcess* tray = spawn(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top")});
        // A tray once it owns the screen's tray selection.
        EXPECT_TRUE(waitFor([&] { return trayOwned(); }, 5000)) << "trayer did not take the tray";
        return tray;
    }

    static bool trayOwned()
    {
        // The tray selection for screen 0. "sizeof name - 1" leaves out the terminating NUL, so
        // the atom name is exactly the 19 characters.
        static const char name[] = "_NET_SYSTEM_TRAY_S0";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(xcb_, xcb_intern_atom(xcb_, 0, sizeof name - 1, name), nullptr), &std::free);
        // A failed intern reply counts as "no tray", so waitFor keeps polling instead of failing
        // at once.
        if (!atom)
            return false;
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(xcb_, xcb_get_selection_owner(xcb_, atom->atom), nullptr), &std::free);
        // XCB_NONE as owner means the selection is free, so no tray is running yet.
        return owner && owner->owner != XCB_NONE;
    }

    // "minimized" is the same argument the autostart entry ends with; with a tray present the
    // program should start with nothing shown.
    QProcess* startHidden() { return startProgram({QStringLiteral("minimized")}); }

    // Tests compare the result with 0, meaning the program handled SIGTERM and ended normally.
    int terminate(QProcess* p) { return endWith(p, SIGTERM); }

    static bool numLockOn()
    {
        // Reads the modifier state from a pointer query on the root window; the Mod2 bit is what
        // this fixture treats as NumLock.
        std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> r(
            xcb_query_pointer_reply(xcb_, xcb_query_pointer(xcb_, rootWindow()), nullptr), &std::free);
        return r && (r->mask & XCB_MOD_MASK_2);
    }
    // The first keycode whose unshifted symbol is keysym, 0 when none.
    static xcb_keycode_t keycodeOf(xcb_keysym_t keysym)
    {
        // The mapping covers every keycode from min to max. For example, min 8 and max 255 give
        // 248 entries, which still fits the uint8_t count in the request.
        const xcb_setup_t* setup = xcb_get_setup(xcb_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
            xcb_get_keyboard_mapping_reply(
                xcb_, xcb_get_keyboard_mapping(xcb_, setup->min_keycode, static_cast<uint8_t>(count)), nullptr),
            &std::free);
        if (!map)
            return 0;
        // Symbols are stored keysyms_per_keycode per keycode, so index i * per is the first,
        // unshifted symbol. With min 8 and 7 per keycode, keycode 40 sits at syms[224].
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int i = 0; i < count; ++i)
            if (syms[i * map->keysyms_per_keycode] == keysym)
                return static_cast<xcb_keycode_t>(setup->min_keycode + i);
        return 0;
    }
    // Root window of the first screen; the fixture and the program under test both grab keys on
    // it.
    static xcb_window_t rootWindow() { return xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data->root; }

    // One connection shared by the whole suite, separate from the program's own. It is null
    // outside SetUpTestSuite/TearDownTestSuite, which TearDown's guard relies on.
    static inline xcb_connection_t* xcb_ = nullptr;
};

}  // namespace

TEST_F(X11Session, HotkeyShowsTheHiddenWindowAsTheSettingsSay)
{
    // One run of the program per case: settings to start from, NumLock state, keys typed, and
    // whether the hidden window must appear.
    struct Case {
        const char* name;
        const char* settings;  // null: the defaults of a first start
        bool numLock;
        const char* keys;
        bool shows;
    };
    // The case names state which combination each settings text is meant to hold; the checks go
    // only by keys typed and window shown.
    const Case cases[] = {
        {"defaults", nullptr, false, "ctrl+alt+d", true},
        {"defaults with NumLock on", nullptr, true, "ctrl+alt+d", true},
        {"Alt+Shift+F", "HotkeyUsed=1\r\nHotkeyMod=5\r\nHotkeyKey=70\r\n", false, "alt+shift+f", true},
        {"Alt+Shift+F is not Control+Alt+D", "HotkeyUsed=1\r\nHotkeyMod=5\r\nHotkeyKey=70\r\n", false,
         "ctrl+alt+d", false},
        {"switched off", "HotkeyUsed=0\r\nHotkeyMod=3\r\nHotkeyKey=68\r\n", false, "ctrl+alt+d", false},
        {"(none)", "HotkeyUsed=1\r\nHotkeyMod=3\r\nHotkeyKey=0\r\n", false, "ctrl+alt+d", false},
    };
    // One tray serves all cases; each program run is ended before the next starts.
    QProcess* tray = startTray();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home per case, so settings written by one run, including defaults saved at exit,
        // never reach the next.
        TempHome caseHome;  // every case starts in a fresh program folder
        useHome(caseHome);
        if (c.settings)
            writeSettings(caseHome, c.settings);
        // Toggles NumLock only when it differs from what the case wants. The assert makes sure the
        // case really runs in that lock state.
        if (c.numLock != numLockOn())
            xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
        ASSERT_EQ(numLockOn(), c.numLock);

        // The visibility assert comes before any key is typed; otherwise a window shown at startup
        // would look like a hotkey success.
        QProcess* p = startHidden();
        ASSERT_FALSE(mainWindowVisible()) << "a minimized start with a tray shows nothing";
        xdotool({QStringLiteral("key"), QLatin1String(c.keys)});
        // A negative case has to wait out its whole timeout, so it uses a shorter 1.5 seconds; a
        // positive case stops as soon as the window appears.
        EXPECT_EQ(waitFor([&] { return mainWindowVisible(); }, c.shows ? 5000 : 1500), c.shows);
        EXPECT_EQ(terminate(p), 0);
    }
    tray->terminate();
}

TEST_F(X11Session, CombinationHeldByAnotherClientLeavesTheProgramRunning)
{
    // This test's own connection takes Control+Alt+D first.
    const xcb_keycode_t d = keycodeOf('d');
    // keycodeOf returns 0 when no key on the server's map carries 'd', and grabbing keycode 0
    // would test nothing.
    ASSERT_NE(d, 0);
    const uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    // The fixture grabs Control+Alt+D with no lock bits before the program starts.
    // xcb_request_check returns null when the grab succeeded.
    ASSERT_EQ(xcb_request_check(xcb_, xcb_grab_key_checked(xcb_, 1, rootWindow(), ctrlAlt, d,
                                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
              nullptr);

    QProcess* tray = startTray();
    // Keeps the program's stderr for reading after it ends.
    captureErrors_ = true;
    QProcess* p = startHidden();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+d")});
    // The key press goes to the fixture's grab, so the hidden window must stay hidden while the
    // process keeps running.
    EXPECT_FALSE(waitFor([&] { return mainWindowVisible(); }, 1500));
    EXPECT_EQ(p->state(), QProcess::Running);
    EXPECT_EQ(terminate(p), 0);
    // Said once, by name; the choice is kept for the next start.
    const QString errors = QString::fromLocal8Bit(p->readAllStandardError());
    EXPECT_EQ(errors.count(QLatin1String("Ctrl+Alt+D is taken by another program")), 1) << errors.toStdString();
    QFile settings(home.file(QStringLiteral("settings.ini")));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // The refused grab must not turn the hotkey off in the saved settings.
    EXPECT_TRUE(settings.readAll().contains("HotkeyUsed=1"));
    // Release the grab and flush, so later tests on the same server can take Control+Alt+D.
    xcb_ungrab_key(xcb_, d, rootWindow(), ctrlAlt);
    xcb_flush(xcb_);
    tray->terminate();
}

TEST_F(X11Session, AutostartedBeforeTheTrayGetsTheIconLater)
{
    // A first run writes the session's entry; the session then starts it.
    writeSettings(home, "RunOnStartup=1\r\n");
    {
        QProcess* first = startHidden();
        // The scope only ends this first run; its job is to have written the autostart entry.
        ASSERT_EQ(terminate(first), 0);
    }
    QFile entry(home.config() + QStringLiteral("/autostart/Tivomar.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // Reads the command from the entry's Exec value, the way a session would, instead of building
    // it by hand.
    const QStringList command =
        ParseExecValue(DesktopEntryValue(QString::fromUtf8(entry.readAll()), QStringLiteral("Exec")));
    // At least a program and one argument; the last one must be the minimized flag.
    ASSERT_GE(command.size(), 2);
    EXPECT_EQ(command.last(), QStringLiteral("minimized"));

    // Started: it has looked for a tray, found none and waits minimised.
    QProcess* p = startProgram(command);
    // Proves the program really started while no tray existed.
    ASSERT_FALSE(trayOwned());
    QProcess* tray = startTray();
    QString icon;
    // Polls for up to 8 seconds, keeping the found icon id in icon for the click below.
    ASSERT_TRUE(waitFor([&] { return !(icon = trayIcon()).isEmpty(); }, 8000)) << "no icon in the tray";
    EXPECT_FALSE(mainWindowVisible()) << "the window waits behind the icon once there is a tray";

    // A left click 4 pixels inside the icon's corner.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("4"),
             QStringLiteral("4"), QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitFor([&] { return mainWindowVisible(); }, 5000)) << "a click on the icon shows the window";
    EXPECT_EQ(terminate(p), 0);
    tray->terminate();
}

TEST_F(X11Session, TrayGoingAwayBringsTheHiddenWindowBack)
{
    QProcess* tray = startTray();
    QProcess* p = startHidden();
    ASSERT_FALSE(mainWindowVisible());
    // Waits for trayer to exit, so the polling below sees a session that really has no tray.
    tray->terminate();
    tray->waitForFinished(3000);
    EXPECT_TRUE(waitFor([&] { return mainWindowVisible(); }, 5000));
    // Losing the tray must show the window, not end the program.
    EXPECT_EQ(p->state(), QProcess::Running);
    EXPECT_EQ(terminate(p), 0);
}

namespace {

// Whether the fixture's connection, standing for another program, can take
// the combination; a grab it gets is given back at once.
bool otherCanGrab(xcb_connection_t* other, xcb_window_t root, uint16_t modifiers, xcb_keycode_t key)
{
    // Probes with a checked grab. An error reply means another client already holds that exact key
    // and modifier set; the reply must be freed here.
    if (xcb_generic_error_t* e = xcb_request_check(
            other, xcb_grab_key_checked(other, 1, root, modifiers, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC))) {
        std::free(e);
        return false;
    }
    // A successful probe grab is released and flushed at once, so the probe itself never leaves a
    // grab behind.
    xcb_ungrab_key(other, key, root, modifiers);
    xcb_flush(other);
    return true;
}

}  // namespace

TEST_F(X11Session, ClaimsReplaceEachOtherOnlyWhenTheNewOneIsGranted)
{
    using tivomar::X11GlobalHotkey;
    // A second connection owned by the hotkey object, so its grabs and the fixture's come from
    // different clients, as between two programs.
    xcb_connection_t* mine = xcb_connect(display_.toLatin1().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(mine));
    const xcb_window_t root = rootWindow();
    const xcb_keycode_t d = keycodeOf('d'), f = keycodeOf('f'), g = keycodeOf('g');
    ASSERT_TRUE(d && f && g);
    const uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    const uint16_t altShift = XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
    // No lock, CapsLock, NumLock, both. A grab matches only its exact modifier set, so each lock
    // state needs its own grab.
    const uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    {
        // Scoped so the destructor runs before the final check that ending frees the grab.
        X11GlobalHotkey hotkey(mine);
        // The checks that follow treat (3, 68) as Control+Alt+D, held under all four lock states.
        ASSERT_TRUE(hotkey.Register(3, 68));
        for (uint16_t lock : locks)
            EXPECT_FALSE(otherCanGrab(xcb_, root, ctrlAlt | lock, d)) << "lock bits " << lock;

        // A new combination takes over and lets go of the old one.
        ASSERT_TRUE(hotkey.Register(5, 70));
        EXPECT_TRUE(otherCanGrab(xcb_, root, ctrlAlt, d));
        // The new claim includes its NumLock variant.
        EXPECT_FALSE(otherCanGrab(xcb_, root, altShift | XCB_MOD_MASK_2, f));

        // One held elsewhere is refused, and the one we had stays.
        ASSERT_EQ(xcb_request_check(xcb_, xcb_grab_key_checked(xcb_, 1, root, ctrlAlt | XCB_MOD_MASK_2, g,
                                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
                  nullptr);
        EXPECT_FALSE(hotkey.Register(3, 71));
        EXPECT_TRUE(hotkey.isRegistered());
        EXPECT_FALSE(otherCanGrab(xcb_, root, altShift, f));
        // The plain variant of the refused combination must be free again, and the earlier claim
        // (5, 70) must still hold.
        EXPECT_TRUE(otherCanGrab(xcb_, root, ctrlAlt, g)) << "a refused claim must give back what it got";
        // Releases the fixture's blocking grab, so the Unregister check later sees only the
        // hotkey's own grabs.
        xcb_ungrab_key(xcb_, g, root, ctrlAlt | XCB_MOD_MASK_2);
        xcb_flush(xcb_);

        // Key presses: the combination with any lock state, nothing else.
        QSignalSpy activated(&hotkey, &tivomar::GlobalHotkey::activated);
        struct Press {
            xcb_keycode_t key;
            uint16_t state;
            bool answered;
        };
        // The exact combination, the same with both locks, Shift missing, Control extra, and the
        // wrong key.
        const Press presses[] = {{f, altShift, true},
                                 {f, altShift | XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK, true},
                                 {f, XCB_MOD_MASK_1, false},
                                 {f, altShift | XCB_MOD_MASK_CONTROL, false},
                                 {d, altShift, false}};
        for (const Press& p : presses) {
            // A key event built by hand, zero-filled apart from the fields set below. It goes
            // straight to the filter without going through the server.
            xcb_key_press_event_t event{};
            event.response_type = XCB_KEY_PRESS;
            event.detail = p.key;
            event.root = root;
            event.event = root;
            event.state = p.state;
            activated.clear();
            EXPECT_EQ(hotkey.nativeEventFilter("xcb_generic_event_t", &event, nullptr), p.answered) << p.state;
            // Lets any queued emission of activated arrive before the spy is counted.
            QCoreApplication::processEvents();
            EXPECT_EQ(activated.size(), p.answered ? 1 : 0) << p.state;
        }

        // Unregister must release all four lock variants of the current claim.
        hotkey.Unregister();
        for (uint16_t lock : locks)
            EXPECT_TRUE(otherCanGrab(xcb_, root, altShift | lock, f)) << "lock bits " << lock;
        // Both refusals come before re-claiming (3, 68), so they must not leave any half-made grab
        // behind.
        EXPECT_FALSE(hotkey.Register(0, 70)) << "no modifier";
        EXPECT_FALSE(hotkey.Register(3, 0)) << "(none)";
        ASSERT_TRUE(hotkey.Register(3, 68));
    }
    // Ending the program gives the grab back.
    EXPECT_TRUE(otherCanGrab(xcb_, root, ctrlAlt, d));
    // The hotkey was destroyed at the end of its scope, so the connection can now be closed.
    xcb_disconnect(mine);
}

TEST_F(X11Session, HotkeyChangedInTheSettingsWorksWithoutRestart)
{
    const xcb_window_t root = rootWindow();
    const xcb_keycode_t d = keycodeOf('d');
    ASSERT_NE(d, 0);
    const uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    const uint16_t ctrlAltShift = ctrlAlt | XCB_MOD_MASK_SHIFT;

    QProcess* tray = startTray();
    // A plain start without "minimized", from TIVOMAR_BINARY when it is set, so the main window is
    // shown at once.
    QProcess* p = startProgram({qEnvironmentVariable("TIVOMAR_BINARY", QStringLiteral(TIVOMAR_BINARY_DEFAULT))});
    // The window titled title, focused and active in the program.
    const auto focus = [&](const char* title) {
        QStringList found;
        EXPECT_TRUE(waitFor([&] {
            return !(found = windows({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                      QStringLiteral("^%1$").arg(QLatin1String(title))}))
                        .isEmpty();
        }, 5000)) << title;
        if (found.isEmpty())
            return false;
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), found.first()});
        return waitForProbe(p, [&](const Probe& now) { return now.active == QLatin1String(title); }, 5000);
    };
    ASSERT_TRUE(focus("Tivomar"));
    EXPECT_FALSE(otherCanGrab(xcb_, root, ctrlAlt, d)) << "the default hotkey is held";

    // Options > Settings, tick Shift by its mnemonic, OK by Return.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
    ASSERT_TRUE(focus("Settings"));
    xdotool({QStringLiteral("key"), QStringLiteral("alt+s")});
    // A mnemonic clicks its box a moment later; OK must come after that.
    ASSERT_TRUE(waitForProbe(p, [](const Probe& now) { return now.focus == QLatin1String("chkShift") && now.focusChecked; }, 5000))
        << "Shift was not ticked";
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(waitFor([&] {
        return windows({QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Settings$")})
            .isEmpty();
    }, 5000)) << "OK closes the dialog";

    // Polled, since the new grab is made only once the dialog has been accepted.
    EXPECT_TRUE(waitFor([&] { return !otherCanGrab(xcb_, root, ctrlAltShift, d); }, 3000))
        << "the new combination is claimed at once";
    EXPECT_TRUE(otherCanGrab(xcb_, root, ctrlAlt, d)) << "the old one is let go";

    // Hidden behind the icon, the new combination brings it back.
    ASSERT_TRUE(focus("Tivomar"));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    // With a tray present, Escape hides the main window behind the icon, and the new hotkey must
    // bring it back.
    ASSERT_TRUE(waitFor([&] { return !mainWindowVisible(); }, 5000));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+d")});
    EXPECT_TRUE(waitFor([&] { return mainWindowVisible(); }, 5000));
    EXPECT_EQ(terminate(p), 0);

    // Read after the program has ended, so the changed combination has been saved.
    QFile settings(home.file(QStringLiteral("settings.ini")));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray text = settings.readAll();
    EXPECT_TRUE(text.contains("HotkeyMod=7")) << text.constData();
    EXPECT_TRUE(text.contains("HotkeyKey=68")) << text.constData();
    tray->terminate();
}

// With a dialog open, the tray menu still opens, and its Exit ends the
// program in order (the dialog closed as Cancel).
TEST_F(X11Session, TrayMenuAnswersWhileADialogIsOpen)
{
    // A plain start; the main window is needed to open a dialog from it.
    QProcess* tray = startTray();
    QProcess* p = startProgram();
    const QString w = mainWindow();
    ASSERT_FALSE(w.isEmpty());
    QString icon;
    ASSERT_TRUE(waitFor([&] { return !(icon = trayIcon()).isEmpty(); }, 8000)) << "no icon in the tray";
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w});
    // Ctrl+T opens a dialog over the main window, checked below by its exact title.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+t")});
    const QStringList dialog = {QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Add Task$")};
    ASSERT_TRUE(waitFor([&] { return !windows(dialog).isEmpty(); }, 5000)) << "Ctrl+T opened no dialog";
    // Counts this process's visible windows; the tray menu shows up as one more.
    const QStringList mine = {QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(p->processId())};
    const int before = int(windows(mine).size());

    // A right click, button 3, on the icon while the dialog is still open.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("4"),
             QStringLiteral("4"), QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_TRUE(waitFor([&] { return windows(mine).size() > before; }, 5000)) << "no tray menu";
    // Waits for the probe to report an open popup, so the key below reaches the menu.
    ASSERT_TRUE(waitForProbe(p, [](const Probe& now) { return !now.popup.isEmpty(); }, 5000)) << "the menu is not open";
    // "e" selects the Exit entry.
    xdotool({QStringLiteral("key"), QStringLiteral("e")});
    ASSERT_TRUE(p->waitForFinished(10000)) << "Exit from the tray did not end the program";
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    // The lock file is gone only after the orderly exit path has run; a killed process would leave
    // it behind.
    EXPECT_FALSE(QFile::exists(home.file(QLatin1String(tivomar::SingleInstance::LockName)))) << "not the orderly shutdown";
    tray->terminate();
}

#endif
