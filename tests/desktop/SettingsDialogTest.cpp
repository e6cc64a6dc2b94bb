// The settings dialog on the real program: what it shows for the settings
// file, what OK writes and applies, and that Cancel and Escape write nothing.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <map>

#include "base/FontScript.h"
#include "common/AppFixture.h"
#include "common/FileBytes.h"
#include "common/WhileModal.h"
#include <QScreen>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include "desktop/SettingsHost.h"
#include "desktop/frmPopUpMenu.h"
#include "desktop/frmSettings.h"

using namespace tivomar;

namespace {

// The program's own host, with every call written down.
class RecordingHost : public SettingsHost {
public:
    // Keeps a reference to the running Application, which must outlive the host. Each override
    // logs a line to calls and then forwards the call.
    explicit RecordingHost(Application& app) : app_(app) {}
    // available and refusal are answered from the fields below rather than from the program, so
    // tests can make the dialog show its warnings.
    bool HotkeyAvailable() const override { return available; }
    QString HotkeyRefusal() const override { return refusal; }
    bool RegisterHotkeyId(int mod, int key) override
    {
        // Logged as "hotkey <modifiers> <key>" before forwarding, so the line is there even if
        // registration fails.
        calls << QStringLiteral("hotkey %1 %2").arg(mod).arg(key);
        return app_.RegisterHotkeyId(mod, key);
    }
    void UnregisterShowHotkey() override
    {
        calls << QStringLiteral("hotkey off");
        app_.UnregisterShowHotkey();
    }
    void ApplyAutostart(int scope) override
    {
        calls << QStringLiteral("autostart %1").arg(scope);
        app_.ApplyAutostart(scope);
    }
    void ApplyFontScriptToMainWindows() override
    {
        // Logs FontScriptIndex as it is at the moment of the call. This shows that the dialog
        // stored the new index before asking for it to be applied.
        calls << QStringLiteral("font script %1").arg(app_.run().FontScriptIndex);
        app_.ApplyFontScriptToMainWindows();
    }

    // Set by the tests before a dialog is built. calls collects every host call in order and is
    // compared joined with " | ".
    bool available = true;
    QString refusal;
    QStringList calls;

private:
    Application& app_;
};

}  // namespace

class SettingsDialog : public AppFixture {
protected:
    QString settingsPath() { return home.file(QStringLiteral("settings.ini")); }

    // Sets "General" keys; a null value removes the key from the file.
    void setGeneral(const std::map<QString, const char*>& keys)
    {
        // Pairs are handled in map order. A value writes the key through the settings object, and
        // nullptr removes it from the file.
        for (const auto& [key, value] : keys) {
            if (value) {
                app->settings().WriteSetting(QStringLiteral("General"), key, QLatin1String(value));
                continue;
            }
            // Removal rewrites the file without any line that begins "key=" and without empty
            // lines, whatever section a line sits in.
            QByteArray kept;
            for (const QByteArray& line : readBytes(settingsPath()).split('\n')) {
                if (!line.startsWith(key.toLatin1() + '=') && !line.isEmpty())
                    kept += line + '\n';
            }
            writeBytes(settingsPath(), kept);
        }
        // As a start with this file would have it.
        const double charset = app->settings().ReadNumber(QStringLiteral("General"), QStringLiteral("Charset"));
        // Mirrors how a start reads Charset: a value above 0 and up to 10 becomes FontScriptIndex.
        // So "4.0" gives 4, and 0 or 11 give 0.
        app->run().FontScriptIndex = (charset > 0 && charset <= 10) ? int(charset) : 0;
    }

    QString general(const char* key)
    {
        return app->settings().ReadSetting(QStringLiteral("General"), QLatin1String(key));
    }
};

TEST_F(SettingsDialog, OpensWithTheSettingsAndTheirFallbacks)
{
    // The dialog state expected for one settings file: the hotkey boxes, the key shown, the
    // startup option as a member pointer, and the font script's text.
    struct Case {
        const char* what;
        std::map<QString, const char*> settings;
        bool control, alt, shift;
        const char* key;  // the selected key's text, "" for none
        bool used;
        QRadioButton* frmSettings::*startup;
        const char* fontScript;
    };
    // The cases show that HotkeyMod adds 1 for Alt, 2 for Control and 4 for Shift, so 5 is
    // Alt+Shift and 7 is all three; 0 and 8 fall back to Control+Alt. A missing or 0 HotkeyKey
    // shows "s", and a key not in the list shows nothing. Any HotkeyUsed other than 0 counts as
    // on, RunOnStartup 5 means don't start, and a Charset outside 1 to 10 shows East European.
    const Case cases[] = {
        {"the defaults", {}, true, true, false, "d", true, &frmSettings::optForCurrentUser, "User Default"},
        {"HotkeyMod 5", {{"HotkeyMod", "5"}}, false, true, true, "d", true, &frmSettings::optForCurrentUser,
         "User Default"},
        {"HotkeyMod 7", {{"HotkeyMod", "7"}}, true, true, true, "d", true, &frmSettings::optForCurrentUser,
         "User Default"},
        {"HotkeyMod missing", {{"HotkeyMod", nullptr}}, true, true, false, "d", true,
         &frmSettings::optForCurrentUser, "User Default"},
        {"HotkeyMod 8, the Windows key", {{"HotkeyMod", "8"}}, true, true, false, "d", true,
         &frmSettings::optForCurrentUser, "User Default"},
        {"HotkeyMod 0", {{"HotkeyMod", "0"}}, true, true, false, "d", true, &frmSettings::optForCurrentUser,
         "User Default"},
        {"HotkeyKey missing", {{"HotkeyKey", nullptr}}, true, true, false, "s", true,
         &frmSettings::optForCurrentUser, "User Default"},
        {"HotkeyKey 0", {{"HotkeyKey", "0"}}, true, true, false, "s", true, &frmSettings::optForCurrentUser,
         "User Default"},
        {"HotkeyKey F12", {{"HotkeyKey", "123"}}, true, true, false, "F12", true, &frmSettings::optForCurrentUser,
         "User Default"},
        {"HotkeyKey not offered", {{"HotkeyKey", "200"}}, true, true, false, "", true,
         &frmSettings::optForCurrentUser, "User Default"},
        {"hotkey off", {{"HotkeyUsed", "0"}}, true, true, false, "d", false, &frmSettings::optForCurrentUser,
         "User Default"},
        {"hotkey used 2", {{"HotkeyUsed", "2"}}, true, true, false, "d", true, &frmSettings::optForCurrentUser,
         "User Default"},
        {"for the user", {{"RunOnStartup", "1"}}, true, true, false, "d", true, &frmSettings::optForCurrentUser,
         "User Default"},
        {"for all users", {{"RunOnStartup", "2"}}, true, true, false, "d", true, &frmSettings::optAllUsers,
         "User Default"},
        {"RunOnStartup 5", {{"RunOnStartup", "5"}}, true, true, false, "d", true, &frmSettings::optDonststart,
         "User Default"},
        {"Charset 10", {{"Charset", "10"}}, true, true, false, "d", true, &frmSettings::optForCurrentUser, "Russian"},
        {"Charset 0", {{"Charset", "0"}}, true, true, false, "d", true, &frmSettings::optForCurrentUser,
         "East European"},
        {"Charset 11", {{"Charset", "11"}}, true, true, false, "d", true, &frmSettings::optForCurrentUser,
         "East European"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        setGeneral(c.settings);
        RecordingHost host(*app);
        // The dialog reads the file when it is built, so no show() is needed for these checks.
        frmSettings d(app->services(), host, &win());
        EXPECT_EQ(d.chkControl->isChecked(), c.control);
        EXPECT_EQ(d.chkAlt->isChecked(), c.alt);
        EXPECT_EQ(d.chkShift->isChecked(), c.shift);
        EXPECT_EQ(d.cmbKey->currentText(), QLatin1String(c.key));
        EXPECT_EQ(d.chkUseHotkey->isChecked(), c.used);
        // The modifier boxes and the key list are enabled only while the hotkey is in use.
        for (QWidget* w : std::initializer_list<QWidget*>{d.chkControl, d.chkAlt, d.chkShift, d.cmbKey})
            EXPECT_EQ(w->isEnabled(), c.used) << w->objectName().toStdString();
        EXPECT_TRUE((d.*c.startup)->isChecked());
        EXPECT_EQ(d.cmbFontScript->currentText(), QLatin1String(c.fontScript));
        // Opening the dialog must call nothing on the host; the joined text gives a readable diff
        // if it does.
        EXPECT_EQ(host.calls.join(QStringLiteral(" | ")).toStdString(), "");
    }
}

TEST_F(SettingsDialog, SwitchesAndFontSizeShowTheFile)
{
    // Only "1" turns a switch on: "2", an empty value and "yes" all show it off. A FontSize the
    // list does not offer (13), or an empty one, shows 9.
    const struct {
        const char* autoGet;
        const char* moveDone;
        const char* playSound;
        const char* fontSize;
        bool autoGetOn, moveDoneOn, soundOn;
        const char* shownSize;
    } cases[] = {
        {"1", "1", "1", "14", true, true, true, "14"},
        {"0", "0", "0", "8", false, false, false, "8"},
        {"2", "", "yes", "13", false, false, false, "9"},
        {"1", "1", "1", "", true, true, true, "9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fontSize);
        // An empty string is written rather than removed, since only nullptr removes a key.
        setGeneral({{"AutoGetTasks", c.autoGet}, {"MoveDoneTasks", c.moveDone}, {"FontSize", c.fontSize}});
        // PlaySound lives in the Reminder section, so it is written directly instead of through
        // setGeneral.
        app->settings().WriteSetting(QStringLiteral("Reminder"), QStringLiteral("PlaySound"),
                                     QLatin1String(c.playSound));
        RecordingHost host(*app);
        frmSettings d(app->services(), host, &win());
        EXPECT_EQ(d.chkAutoGet->isChecked(), c.autoGetOn);
        EXPECT_EQ(d.chkMoveDoneTasks->isChecked(), c.moveDoneOn);
        EXPECT_EQ(d.chkReminderSound->isChecked(), c.soundOn);
        EXPECT_EQ(d.cmbFontSize->currentText(), QLatin1String(c.shownSize));
    }
}

TEST_F(SettingsDialog, OkWritesAndAppliesInOrderAndCancelWritesNothing)
{
    enum class Close { Ok, Cancel, Escape };
    struct Case {
        const char* what;
        std::map<QString, const char*> settings;
        std::function<void(frmSettings&)> change;
        Close close;
        bool staysOpen;
        // Expected "General" values after closing; the file's bytes are
        // compared whole when this is empty.
        std::map<QString, const char*> written;
        QStringList calls;
    };
    // Selects by visible text. findText gives -1 for an unknown text, and that clears the
    // selection.
    const auto choose = [](QComboBox* box, const char* text) {
        box->setCurrentIndex(box->findText(QLatin1String(text)));
    };
    // In every case below, the host calls come hotkey first, then autostart, then font script, and
    // font script only when the script changed. A refused OK, Cancel or Escape writes no byte and
    // calls nothing.
    const Case cases[] = {
        {"a new hotkey is claimed, then the rest follows",
         {},
         [&](frmSettings& d) {
             // Alt stays from the defaults and Shift is added, giving 5. "f" is key 70 and Greek
             // is script 4.
             d.chkControl->setChecked(false);
             d.chkShift->setChecked(true);
             choose(d.cmbKey, "f");
             d.optDonststart->setChecked(true);
             choose(d.cmbFontScript, "Greek");
         },
         Close::Ok, false,
         {{"HotkeyMod", "5"}, {"HotkeyKey", "70"}, {"HotkeyUsed", "1"}, {"RunOnStartup", "0"}, {"Charset", "4"}},
         {"hotkey 5 70", "autostart 0", "font script 4"}},
        {"unchecking the hotkey lets it go and writes only HotkeyUsed",
         {{"HotkeyMod", "5"}, {"HotkeyKey", "70"}},
         [](frmSettings& d) {
             // Turning the hotkey off greys the boxes. A change made to them afterwards is not
             // written, so HotkeyMod stays 5.
             d.chkUseHotkey->click();
             EXPECT_FALSE(d.chkControl->isEnabled());
             EXPECT_FALSE(d.cmbKey->isEnabled());
             d.chkControl->setChecked(true);  // greyed out, and ignored
         },
         Close::Ok, false,
         {{"HotkeyMod", "5"}, {"HotkeyKey", "70"}, {"HotkeyUsed", "0"}, {"RunOnStartup", "1"}},
         {"hotkey off", "autostart 1"}},
        {"no modifier: refused, nothing written, the autostart choice included",
         {},
         [](frmSettings& d) {
             // With neither Control nor Alt checked (Shift is off by default), OK is refused
             // before anything is written, including the autostart and auto-get changes made here.
             d.chkControl->setChecked(false);
             d.chkAlt->setChecked(false);
             d.optAllUsers->setChecked(true);
             d.chkAutoGet->setChecked(false);
         },
         Close::Ok, true, {}, {}},
        {"a key the list does not offer stays as stored",
         {{"HotkeyKey", "200"}},
         [](frmSettings& d) { d.chkShift->setChecked(true); },
         Close::Ok, false, {{"HotkeyMod", "7"}, {"HotkeyKey", "200"}, {"HotkeyUsed", "1"}},
         {"hotkey 7 200", "autostart 1"}},
        {"\"(none)\" is saved as chosen",
         {},
         [&](frmSettings& d) { choose(d.cmbKey, "(none)"); },
         Close::Ok, false, {{"HotkeyKey", "0"}, {"HotkeyUsed", "1"}}, {"hotkey 3 0", "autostart 1"}},
        {"the same font script writes nothing and applies nothing",
         {{"Charset", "4.0"}},
         [](frmSettings& d) { EXPECT_EQ(d.cmbFontScript->currentText(), QStringLiteral("Greek")); },
         Close::Ok, false, {{"Charset", "4.0"}}, {"hotkey 3 68", "autostart 1"}},
        {"a Charset out of range is written as the script shown",
         {{"Charset", "0"}},
         [](frmSettings&) {},
         Close::Ok, false, {{"Charset", "1"}}, {"hotkey 3 68", "autostart 1", "font script 1"}},
        {"switches and font size",
         {{"AutoGetTasks", "1"}, {"MoveDoneTasks", "0"}},
         [&](frmSettings& d) {
             // Switches and font size are written but add no host call beyond the hotkey and
             // autostart lines that each accepted OK makes.
             d.chkAutoGet->setChecked(false);
             d.chkMoveDoneTasks->setChecked(true);
             choose(d.cmbFontSize, "12");
         },
         Close::Ok, false, {{"AutoGetTasks", "0"}, {"MoveDoneTasks", "1"}, {"FontSize", "12"}},
         {"hotkey 3 68", "autostart 1"}},
        {"Cancel",
         {},
         [&](frmSettings& d) {
             // Many changes, all dropped by Cancel.
             d.chkUseHotkey->click();
             d.optAllUsers->setChecked(true);
             choose(d.cmbFontScript, "Thai");
             choose(d.cmbFontSize, "14");
         },
         Close::Cancel, false, {}, {}},
        {"Escape",
         {},
         [&](frmSettings& d) {
             d.chkShift->setChecked(true);
             d.optForCurrentUser->setChecked(true);
             d.chkReminderSound->setChecked(false);
         },
         Close::Escape, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        setGeneral(c.settings);
        messages().clearShown();
        // The file's bytes before the dialog opens, compared whole when a case expects nothing
        // written.
        const QByteArray before = readBytes(settingsPath());
        RecordingHost host(*app);
        frmSettings d(app->services(), host, &win());
        // Shown so that Escape and visibility behave as they do for a real window.
        d.show();
        c.change(d);
        switch (c.close) {
        case Close::Ok: d.cmdOK->click(); break;
        case Close::Cancel: d.cmdCancel->click(); break;
        case Close::Escape: QTest::keyClick(&d, Qt::Key_Escape); break;
        }
        // Only the refused OK leaves the dialog visible.
        EXPECT_EQ(d.isVisible(), c.staysOpen);
        EXPECT_EQ(host.calls.join(QStringLiteral(" | ")).toStdString(),
                  c.calls.join(QStringLiteral(" | ")).toStdString());
        if (c.written.empty()) {
            EXPECT_EQ(readBytes(settingsPath()), before);
        } else {
            for (const auto& [key, value] : c.written)
                EXPECT_EQ(general(key.toLatin1().constData()), QLatin1String(value)) << key.toStdString();
        }
        if (c.staysOpen) {
            // The refusal is one plain message box with OK and no icon, under the program's title.
            ASSERT_EQ(messages().shown().size(), 1);
            EXPECT_EQ(messages().shown()[0].text,
                      QStringLiteral("Please select at least one function (Control, Alt, Shift) key."));
            EXPECT_EQ(messages().shown()[0].title, QStringLiteral("Tivomar"));
            EXPECT_EQ(messages().shown()[0].icon, MsgIcon::None);
            EXPECT_EQ(messages().shown()[0].buttons, MsgButtons::Ok);
        } else {
            EXPECT_TRUE(messages().shown().isEmpty());
        }
    }
}

TEST_F(SettingsDialog, AutostartChoiceMakesTheEntryFollow)
{
    // The user and system autostart entries live under the temporary home's config folders.
    const QString user = home.config() + QStringLiteral("/autostart/Tivomar.desktop");
    const QString system = home.systemConfig() + QStringLiteral("/autostart/Tivomar.desktop");
    const struct {
        QRadioButton* frmSettings::*option;
        const char* value;
        bool userEntry, systemEntry;
    } steps[] = {
        {&frmSettings::optAllUsers, "2", false, true},
        {&frmSettings::optForCurrentUser, "1", true, false},
        {&frmSettings::optDonststart, "0", false, false},
    };
    // The steps run in sequence on one program with no reset between them. So each choice must
    // also remove the entry the step before it made: all users, then the user, then neither.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.value);
        RecordingHost host(*app);
        frmSettings d(app->services(), host, &win());
        (d.*s.option)->setChecked(true);
        d.cmdOK->click();
        EXPECT_EQ(general("RunOnStartup"), QLatin1String(s.value));
        EXPECT_EQ(QFile::exists(user), s.userEntry);
        EXPECT_EQ(QFile::exists(system), s.systemEntry);
    }
}

TEST_F(SettingsDialog, PagesShowOneFrameAtATimeUnderTheNodesName)
{
    RecordingHost host(*app);
    frmSettings d(app->services(), host, &win());
    // Four nodes, each carrying a fixed key in UserRole.
    ASSERT_EQ(d.tvMenu->topLevelItemCount(), 4);
    const struct {
        const char* key;
        const char* text;
        QWidget* frmSettings::*page;
    } nodes[] = {
        {"GENERAL", "General", &frmSettings::fraGeneral},
        {"TODOLISTVIEW", "To-Do List View", &frmSettings::fraToDoListView},
        {"REMINDER", "Reminder", &frmSettings::fraReminder},
        {"FONT", "Font", &frmSettings::fraFont},
    };
    EXPECT_EQ(d.tvMenu->currentItem(), d.tvMenu->topLevelItem(0)) << "General is chosen first";
    for (int pass = 0; pass < 2; ++pass) {
        // Visited out of order and twice, so each switch is checked coming from a different page.
        for (int i : {3, 1, 0, 2}) {
            QTreeWidgetItem* node = d.tvMenu->topLevelItem(i);
            EXPECT_EQ(node->data(0, Qt::UserRole).toString(), QLatin1String(nodes[i].key));
            EXPECT_EQ(node->text(0), QLatin1String(nodes[i].text));
            d.tvMenu->setCurrentItem(node);
            // The frame's title follows the node's text.
            EXPECT_EQ(d.fraSettings->title(), QLatin1String(nodes[i].text));
            EXPECT_EQ(d.pages->currentWidget(), d.*nodes[i].page);
            for (const auto& n : nodes)
                EXPECT_EQ((d.*n.page)->isEnabled(), &n == &nodes[i]) << n.key;
        }
    }
    // 54 entries: "(none)" first, with data 35 on the last one.
    ASSERT_EQ(d.cmbKey->count(), 54);
    EXPECT_EQ(d.cmbKey->itemText(0), QStringLiteral("(none)"));
    EXPECT_EQ(d.cmbKey->itemData(53).toInt(), 35);
}

TEST_F(SettingsDialog, SaysWhereThereIsNoHotkeyOrAnotherProgramHoldsIt)
{
    const QString held = QStringLiteral("Ctrl+Alt+D is taken by another program");
    for (bool available : {true, false}) {
        for (const QString& refusal : {QString(), held}) {
            RecordingHost host(*app);
            host.available = available;
            host.refusal = refusal;
            frmSettings d(app->services(), host, &win());
            // isVisibleTo checks each label against the dialog, which is never shown here.
            EXPECT_EQ(d.lblHotkeyUnavailable->isVisibleTo(&d), !available);
            EXPECT_EQ(d.lblHotkeyRefused->isVisibleTo(&d), !refusal.isEmpty());
            EXPECT_EQ(d.lblHotkeyRefused->text(), refusal);
            // The warnings only explain; they leave the stored hotkey choice checked.
            EXPECT_TRUE(d.chkUseHotkey->isChecked()) << "the stored choice stays";
        }
    }
    // Offscreen has no global hotkey, and the program knows it.
    EXPECT_FALSE(app->HotkeyAvailable());
}

// Large text (or scaling) on a small screen: the dialog stays on the screen
// and its page scrolls; at the usual size it is the design size or more.
TEST_F(SettingsDialog, FitsTheScreenWithLargeText)
{
    // The application font is changed below, and the scope guard puts it back even if an assertion
    // ends the test early.
    const QFont usual = QApplication::font();
    const auto restore = qScopeGuard([&] { QApplication::setFont(usual); });
    for (int points : {9, 26}) {
        SCOPED_TRACE(points);
        QFont f = usual;
        f.setPointSize(points);
        QApplication::setFont(f);
        RecordingHost host(*app);
        frmSettings d(app->services(), host, &win());
        d.show();
        QCoreApplication::processEvents();
        // The available area of the screen the main window is on.
        const QRect room = win().screen()->availableGeometry();
        EXPECT_LE(d.width(), room.width());
        EXPECT_LE(d.height(), room.height());
        // The minimum holds at both sizes, while the screen caps width and height. So at 26 points
        // the page scrolls instead of the dialog growing past the screen.
        EXPECT_GE(d.width(), 520);
        EXPECT_GE(d.height(), 330);
        if (points == 9) {
            // At 9 points the page fits its scroll area, so no scroll bar shows.
            EXPECT_FALSE(d.scrSettings->verticalScrollBar()->isVisibleTo(&d));
            EXPECT_GE(d.scrSettings->viewport()->height(), d.pages->sizeHint().height());
        }
        // reject() closes the dialog before the font changes for the next size.
        d.reject();
    }
}

TEST_F(SettingsDialog, OpensFromTheMenuAndTheTrayAndAppliesTheScriptToBothWindows)
{
    // The menu entry is enabled and reached with Ctrl+S.
    ASSERT_TRUE(action("mnuSettings")->isEnabled());
    EXPECT_EQ(action("mnuSettings")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    // Charset 6 sets index 6 before either case, so each script chosen below is a change that must
    // be applied.
    setGeneral({{"Charset", "6"}});
    struct Case {
        const char* what;
        std::function<void()> open;
        const char* script;
    };
    const Case cases[] = {
        {"menu", [this] { trigger("mnuSettings"); }, "Russian"},
        {"tray, window hidden", [this] {
             // Hiding first checks that opening from the tray brings the main window back, since
             // it becomes the dialog's parent.
             win().hide();
             app->popUpMenu()->mnuSettings->trigger();
         }, "Greek"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool opened = false;
        WhileModal(c.open, [&](QWidget* m) {
            auto* d = qobject_cast<frmSettings*>(m);
            ASSERT_NE(d, nullptr);
            opened = true;
            EXPECT_TRUE(win().isVisible());
            EXPECT_EQ(d->parentWidget(), &win());
            d->cmbFontScript->setCurrentIndex(d->cmbFontScript->findText(QLatin1String(c.script)));
            d->cmdOK->click();
        });
        EXPECT_TRUE(opened);
        // FontScriptIndex is the chosen name's 1-based place in this list, so Russian is 10 and
        // Greek is 4.
        const int index = app->run().FontScriptIndex;
        EXPECT_EQ(index, QStringLiteral("East European|West (ANSI)|Baltic|Greek|Turkish|User Default|Shiftjis|"
                                        "Chinese|Thai|Russian")
                                 .split(u'|')
                                 .indexOf(QLatin1String(c.script))
                             + 1);
        // The script's charset is set as the fontCharset property on the main window, its task
        // list and the tray menu alike.
        for (QWidget* w : {static_cast<QWidget*>(&win()), static_cast<QWidget*>(win().taskList()),
                           static_cast<QWidget*>(app->popUpMenu())})
            EXPECT_EQ(w->property("fontCharset").toInt(), FontScriptCharset(index)) << w->objectName().toStdString();
    }
}

TEST_F(SettingsDialog, AQuitWithTheDialogOpenClosesItWritingNothingAndShutsDownInOrder)
{
    const struct {
        const char* what;
        std::function<void()> open;
        bool refusal;  // quit while the refusal message is up
    } cases[] = {
        {"from the menu", [this] { trigger("mnuSettings"); }, false},
        {"from the tray", [this] { app->popUpMenu()->mnuSettings->trigger(); }, false},
        {"in the refusal", [this] { trigger("mnuSettings"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        messages().clearAutoAnswer();
        const QString general = QStringLiteral("General");
        bool asked = false;
        WhileModal(c.open, [&](QWidget* m) {
            // Only the first modal window after the settings dialog is acted on; later calls
            // return at once.
            if (asked)
                return;
            if (auto* d = qobject_cast<frmSettings*>(m)) {
                d->chkUseHotkey->setChecked(true);
                // In the refusal case neither Control nor Alt is checked, so OK will be refused.
                d->chkControl->setChecked(!c.refusal);
                d->chkAlt->setChecked(false);
                d->optAllUsers->setChecked(true);
                if (c.refusal) {
                    // The OK click is queued to run inside the dialog's own loop. Its refusal
                    // message is the next modal widget, and that call requests the exit while the
                    // message is up.
                    QTimer::singleShot(0, d->cmdOK, &QPushButton::click);
                    return;
                }
            }
            asked = true;
            app->RequestExit();
        });
        EXPECT_TRUE(asked);
        expectOrderlyShutdown(0);
        SettingsFile s(settingsPath());
        // Nothing pending was saved, so HotkeyMod and RunOnStartup keep their defaults, 3 and 1,
        // in the file.
        EXPECT_EQ(s.ReadSetting(general, QStringLiteral("HotkeyMod")), QStringLiteral("3"));
        EXPECT_EQ(s.ReadSetting(general, QStringLiteral("RunOnStartup")), QStringLiteral("1"));
        // Destroys the shut-down program before the next case.
        app.reset();
    }
}

TEST_F(SettingsDialog, KeepsTheMainWindowOffTheTopUntilItCloses)
{
    // Always on top is turned on through its menu action. mainOnTop reads the flag from the main
    // window's native window.
    action("mnuAlwaysOnTop")->setChecked(true);
    const auto mainOnTop = [this] { return win().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint); };
    ASSERT_TRUE(mainOnTop());
    const struct {
        const char* what;
        std::function<void(frmSettings&)> close;
    } cases[] = {
        {"OK", [](frmSettings& d) { d.cmdOK->click(); }},
        {"Cancel", [](frmSettings& d) { d.cmdCancel->click(); }},
        {"Escape", [](frmSettings& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](frmSettings& d) { d.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHost host(*app);
        frmSettings d(app->services(), host, &win());
        d.show();
        // While the dialog is up, the main window loses its stay-on-top flag.
        EXPECT_FALSE(mainOnTop());
        // A refused OK leaves it open, and the main window still below it.
        d.chkControl->setChecked(false);
        d.chkAlt->setChecked(false);
        d.cmdOK->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(mainOnTop());
        // Alt is put back, so an OK close is accepted.
        d.chkAlt->setChecked(true);
        c.close(d);
        EXPECT_FALSE(d.isVisible());
        // Every way of closing gives the flag back.
        EXPECT_TRUE(mainOnTop());
    }
}

TEST_F(SettingsDialog, ReminderStyleShowsTheFileAndOkWritesTheChoice)
{
    const struct {
        const char* stored;  // nullptr: no key
        int shown;
    } cases[] = {{nullptr, 0}, {"0", 0}, {"1", 1}, {"2", 2}, {"7", 0}, {"x", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        // nullptr writes an empty value, which shows the same as "0". "7" and "x" fall back to
        // Window at index 0.
        app->settings().WriteSetting(QStringLiteral("Reminder"), QStringLiteral("Style"),
                                     c.stored ? QLatin1String(c.stored) : QLatin1String(""));
        RecordingHost host(*app);
        frmSettings d(app->services(), host, &win());
        EXPECT_EQ(d.cmbReminderStyle->currentIndex(), c.shown);
        EXPECT_EQ(d.cmbReminderStyle->currentText(), (QStringList{"Window", "Notification", "Both"}[c.shown]));
    }
    RecordingHost host(*app);
    frmSettings d(app->services(), host, &win());
    // Choosing Notification and pressing OK writes its index, 1.
    d.cmbReminderStyle->setCurrentIndex(1);
    d.cmdOK->click();
    EXPECT_EQ(app->settings().ReadSetting(QStringLiteral("Reminder"), QStringLiteral("Style")), QStringLiteral("1"));
}
