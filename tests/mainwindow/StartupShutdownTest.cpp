/*
 * Starts and stops the whole program for each case, checking the command-line minimise switch, the
 * exit path, the close box, settings written at shutdown and read back at the next start, and the
 * font charset given to every named widget. The fixture's SetUp is emptied, so each test calls
 * start() itself, sometimes several times with ShutdownApp between runs. Tests read settings.ini
 * in the test home directly to see what a shutdown wrote. The last test needs no running program
 * and checks FontScriptCharset against a set of locales.
 */
#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "base/FontScript.h"
#include "common/AppFixture.h"
#include "desktop/frmPopUpMenu.h"

using namespace tivomar;

class StartupShutdown : public AppFixture {
protected:
    void SetUp() override {}  // each test starts the program itself
    // Reads through the running program's own settings object rather than the file on disk, so app
    // must already exist.
    QString setting(const char* section, const char* key)
    {
        return app->settings().ReadSetting(QLatin1String(section), QLatin1String(key));
    }
};

TEST_F(StartupShutdown, MinimizedAnywhereInAnyCaseKeepsTheWindowOff)
{
    // Both the slash form and the dash form are taken as the switch, in any letter case and at any
    // position among the arguments; each run is shut down before the next start.
    for (const QStringList& args : {QStringList{"/MINIMIZED"}, QStringList{"x", "-Minimized"}}) {
        start(args);
        // No tray here (offscreen): the window waits minimised, not hidden.
    EXPECT_TRUE(win().isVisible() && win().isMinimized()) << args.join(' ').toStdString();
        app->ShutdownApp();
    }
    // A bare word with neither slash nor dash is not the switch, so the window shows normally.
    start({QStringLiteral("minimise")});
    EXPECT_TRUE(win().isVisible() && !win().isMinimized());
}

TEST_F(StartupShutdown, ExitShutsDownOnceNoWindowIsOpenAndSavesTheWindow)
{
    start();
    win().resize(500, 600);
    // The spy is attached before the exit command so exactly one finished emission can be counted;
    // a second would mean shutdown ran twice.
    QSignalSpy finished(app.get(), &Application::finished);
    action("mnuExit")->trigger();
    // Exit does not finish synchronously, so the test polls until shutDown reports true.
    EXPECT_TRUE(waitUntil([&] { return app->shutDown(); }));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(app->exitCode(), 0);

    // A fresh reader on the file shows the size, maximised flag and column widths reached disk,
    // and that the VaVeVivuvado.mdb.temp file was removed.
    SettingsFile s(home.file(QStringLiteral("settings.ini")));
    EXPECT_EQ(s.ReadSetting(QStringLiteral("WindowSize"), QStringLiteral("frmMainWidth")), QStringLiteral("500"));
    EXPECT_EQ(s.ReadSetting(QStringLiteral("WindowPos"), QStringLiteral("frmMainWasMaximized")), QStringLiteral("0"));
    EXPECT_FALSE(s.ReadSetting(QStringLiteral("ColumnHeaders"), QStringLiteral("Column1")).isEmpty());
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("VaVeVivuvado.mdb.temp"))));
}

TEST_F(StartupShutdown, CloseBoxKeepsTheProgramRunning)
{
    start();
    // Closing the main window minimises it instead of ending the program.
    win().close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(app->shutDown());
    EXPECT_TRUE(win().isVisible() && win().isMinimized());
    // With no RORevedavuRE$ file in the home folder this call changes nothing.
    app->CheckRestoreSignal();  // nothing to take
    // Creating the file is the signal: the next CheckRestoreSignal deletes it and restores the
    // window.
    QFile f(home.file(QStringLiteral("RORevedavuRE$")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    app->CheckRestoreSignal();
    EXPECT_FALSE(f.exists());
    EXPECT_TRUE(win().isVisible() && !win().isMinimized());
}

TEST_F(StartupShutdown, SavedPlacementAndListSettingsComeBack)
{
    start();
    win().taskList()->setColumnWidth(0, 222);
    // FontSize 13 is written while running; at the next start the list keeps its design size, so
    // this value is not applied to the list.
    app->settings().WriteSetting(QStringLiteral("General"), QStringLiteral("FontSize"), QStringLiteral("13"));
    const int designSize = win().taskList()->font().pointSize();
    app->ShutdownApp();

    SettingsFile s(home.file(QStringLiteral("settings.ini")));
    // Editing the file between runs sets the maximised flag that the next start must honour and
    // the next shutdown must write back as 1.
    s.WriteSetting(QStringLiteral("WindowPos"), QStringLiteral("frmMainWasMaximized"), QStringLiteral("1"));
    start();
    EXPECT_EQ(win().taskList()->columnWidth(0), 222);
    EXPECT_EQ(win().taskList()->font().pointSize(), designSize);  // 13 is not a list size
    // Maximised once shown in its normal place, so restoring goes back there.
    EXPECT_TRUE(waitUntil([&] { return bool(win().windowState() & Qt::WindowMaximized); }));
    app->ShutdownApp();
    EXPECT_EQ(s.ReadSetting(QStringLiteral("WindowPos"), QStringLiteral("frmMainWasMaximized")), QStringLiteral("1"));
}

TEST_F(StartupShutdown, FontScriptReachesEveryControl)
{
    SettingsFile s(home.file(QStringLiteral("settings.ini")));
    // Default settings are created once; each pass of the loop changes only Charset before
    // starting, then shuts down.
    ASSERT_TRUE(s.CreateDefaultSettings(Today()));
    struct Case { const char* value; int charset; };
    // Each pair maps a stored Charset value to the fontCharset property every named widget must
    // carry; two different values both map to 0.
    for (const Case& c : {Case{"4", 161}, Case{"0", 0}, Case{"11", 0}, Case{"10", 204}}) {
        s.WriteSetting(QStringLiteral("General"), QStringLiteral("Charset"), QLatin1String(c.value));
        start();
        QList<QWidget*> widgets = win().findChildren<QWidget*>();
        // The main window and the pop-up menu are not among the window's children, so they are
        // added by hand.
        widgets << &win() << app->popUpMenu();
        for (QWidget* w : widgets) {
            if (w->objectName().isEmpty())
                continue;  // Qt's own helpers made on demand
            ASSERT_EQ(w->property("fontCharset").toInt(), c.charset) << c.value << " " << w->metaObject()->className() << " " << w->objectName().toStdString() << " " << (w->parent() ? w->parent()->metaObject()->className() : "");
        }
        const auto ws = WritingSystemForCharset(c.charset);
        // The family check runs only when the font database has some family for that writing
        // system, so a machine without such a font does not fail.
        if (!QFontDatabase::families(ws).isEmpty()) {
            EXPECT_TRUE(QFontDatabase::writingSystems(QFontInfo(win().taskList()->font()).family()).contains(ws)) << c.value;
        }
        app->ShutdownApp();
    }
}

TEST(FontScriptTable, UserDefaultFollowsTheLocalesCodePage)
{
    struct Case { const char* locale; int charset; };
    // Each locale maps to a charset through FontScriptCharset with a first argument of 6; en_US
    // and de_DE both give 0.
    for (const Case& c : {Case{"el_GR", 161}, Case{"ru_RU", 204}, Case{"pl_PL", 238}, Case{"tr_TR", 162},
                          Case{"ja_JP", 128}, Case{"zh_TW", 136}, Case{"zh_CN", 134}, Case{"th_TH", 222},
                          Case{"lt_LT", 186}, Case{"en_US", 0}, Case{"de_DE", 0}})
        EXPECT_EQ(FontScriptCharset(6, QLocale(QLatin1String(c.locale))), c.charset) << c.locale;
}
