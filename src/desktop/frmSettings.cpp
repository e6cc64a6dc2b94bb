/*
 * Edits the settings of four pages (show hotkey, autostart, list behaviour, reminders and font
 * script) and writes them on OK. The constructor builds each page and puts the pages in a stacked
 * widget. A side tree lists them in the same order as the stack. loadSettings then fills the
 * controls from the settings file, and the window is fixed to a size the screen can hold. ShowPage
 * switches the stack to the chosen node. cmdOK_Click writes the settings and applies at once what
 * SettingsHost handles: the hotkey claim, the autostart entry and a changed font script.
 */
#include "desktop/frmSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

#include "base/RunState.h"
#include "base/SettingsFile.h"
#include "desktop/HotkeyKeys.h"
#include "desktop/SettingsHost.h"
#include "reminders/Reminders.h"
#include "widgets/DialogBanner.h"
#include "widgets/Icons.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Named.h"
#include "widgets/TaskFields.h"

namespace tivomar {

namespace {

// Holds each tree node's page key.
constexpr int kNodeKeyRole = Qt::UserRole;

QGroupBox* frame(QWidget* page, const char* name, const QString& caption)
{
    return named(new QGroupBox(caption, page), name);
}

QLabel* note(QWidget* parent, const char* name, const QString& text)
{
    auto* l = named(new QLabel(text, parent), name);
    l->setWordWrap(true);
    return l;
}

QString flag(bool on)
{
    // The text form in which the on/off settings are written.
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// A settings number as an int; anything not finite or out of range is 0.
int wholeNumber(double value)
{
    // For example, 83.7 gives 83, while NaN, infinity or 2e9 give 0.
    return std::isfinite(value) && std::abs(value) < 1e9 ? static_cast<int>(value) : 0;
}

}  // namespace

frmSettings::frmSettings(const WindowServices& services, SettingsHost& host, QWidget* owner)
    : TivomarDialog(services, owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      host_(host)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));

    const DialogBanner banner =
        MakeDialogBanner(this, QStringLiteral("Tivomar Settings"), "lblSettings", "lblSettingsShaddow");
    lblSettings = banner.title;
    lblSettingsShaddow = banner.shadow;

    tvMenu = named(new QTreeWidget(this), "tvMenu");
    tvMenu->setHeaderHidden(true);
    tvMenu->setRootIsDecorated(false);
    tvMenu->setColumnCount(1);
    tvMenu->setIconSize(QSize(16, 16));
    tvMenu->setSelectionMode(QAbstractItemView::SingleSelection);
    tvMenu->setFixedWidth(140);

    // Frame around the current page; ShowPage sets its title to the node's text.
    fraSettings = named(new QGroupBox(this), "fraSettings");
    // Made without a parent; setWidget hands it to the scroll area.
    pages = named(new QStackedWidget, "pages");
    // Large fonts or scaling on a small screen: the page scrolls rather
    // than the dialog growing past the screen.
    scrSettings = named(new QScrollArea(fraSettings), "scrSettings");
    scrSettings->setFrameShape(QFrame::NoFrame);
    // Resizable, so the page stretches to fill the scroll area when there is room.
    scrSettings->setWidgetResizable(true);
    scrSettings->setWidget(pages);
    auto* pagesBox = new QVBoxLayout(fraSettings);
    pagesBox->addWidget(scrSettings);

    buildGeneralPage();
    buildToDoListViewPage();
    buildReminderPage();
    buildFontPage();

    const OkCancelButtons buttons = MakeOkCancel(this);
    cmdOK = buttons.cmdOK;
    cmdCancel = buttons.cmdCancel;
    connect(cmdOK, &QPushButton::clicked, this, &frmSettings::cmdOK_Click);

    auto* middle = new QHBoxLayout;
    middle->addWidget(tvMenu);
    middle->addWidget(fraSettings, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    column->addWidget(banner.strip);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 4, 10, 0);
    body->addLayout(middle, 1);
    body->addLayout(buttons.row);
    column->addLayout(body, 1);

    // Loading. The icons are ones the program carries, so none is missing.
    const struct {
        const char* key;
        const char* text;
        const char* icon;
        QWidget* page;
    } nodes[] = {
        {"GENERAL", "General", "TRAY", fraGeneral},
        {"TODOLISTVIEW", "To-Do List View", "DONE", fraToDoListView},
        {"REMINDER", "Reminder", "TODAY", fraReminder},
        {"FONT", "Font", "EDIT", fraFont},
    };
    // Node i and page i are added together, so a node's tree index is its page's stack index;
    // ShowPage relies on that.
    for (const auto& n : nodes) {
        auto* node = new QTreeWidgetItem(tvMenu, {QLatin1String(n.text)});
        node->setData(0, kNodeKeyRole, QLatin1String(n.key));
        node->setIcon(0, CommandIcon(QLatin1String(n.icon)));
        pages->addWidget(n.page);
    }
    // currentItemChanged covers keyboard moves; itemClicked also shows the page again when the
    // current node is clicked.
    connect(tvMenu, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { ShowPage(node); });
    connect(tvMenu, &QTreeWidget::itemClicked, this, [this] { ShowPage(tvMenu->currentItem()); });
    tvMenu->setCurrentItem(tvMenu->topLevelItem(0));
    // Shows the first page directly; it does no harm if the signal already did.
    ShowPage(tvMenu->currentItem());

    // The key list must be filled before loadSettings, which selects the stored key by item data.
    FillHotkeyKeyList();
    loadSettings();

    // Called last, once every page and value is in place, so the size hints are final.
    fitToScreen(owner);
    tvMenu->setFocus();
    FinishLoad();
}

void frmSettings::fitToScreen(QWidget* owner)
{
    // The whole page where the screen has room for it, as much as fits where not.
    scrSettings->setMinimumSize(pages->sizeHint());
    // The scroll area's minimum was set to the whole page, so this hint includes it; 520 by 330 is
    // the least wanted.
    QSize want = sizeHint().expandedTo(QSize(520, 330));
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // Room for the window manager's frame and title.
        const QSize room = screen->availableGeometry().size() - QSize(16, 48);
        // For example, a dialog wanting 700 by 900 with room of 1350 by 680 drops the minimum and
        // is bounded to 700 by 680, so the page scrolls.
        if (want.width() > room.width() || want.height() > room.height()) {
            scrSettings->setMinimumSize(0, 0);
            want = want.boundedTo(room);
        }
    }
    // Fixed, so the dialog cannot be resized by the user.
    setFixedSize(want);
}

void frmSettings::buildGeneralPage()
{
    fraGeneral = named(new QWidget(pages), "fraGeneral");

    QGroupBox* hotkey = frame(fraGeneral, "fraHotkey", QStringLiteral("Use hotkey to show Tivomar"));
    chkUseHotkey = named(new QCheckBox(QStringLiteral("Use the following hotkey:"), hotkey), "chkUseHotkey");
    QFont bold = chkUseHotkey->font();
    bold.setBold(true);
    chkUseHotkey->setFont(bold);
    chkControl = named(new QCheckBox(QStringLiteral("&Control"), hotkey), "chkControl");
    chkAlt = named(new QCheckBox(QStringLiteral("&Alt"), hotkey), "chkAlt");
    chkShift = named(new QCheckBox(QStringLiteral("&Shift"), hotkey), "chkShift");
    cmbKey = named(new QComboBox(hotkey), "cmbKey");
    cmbKey->setMaxVisibleItems(16);
    auto* keys = new QHBoxLayout;
    keys->addWidget(chkControl);
    keys->addWidget(named(new QLabel(QStringLiteral("+"), hotkey), "lblPlus1"));
    keys->addWidget(chkAlt);
    keys->addWidget(named(new QLabel(QStringLiteral("+"), hotkey), "lblPlus2"));
    keys->addWidget(chkShift);
    keys->addWidget(named(new QLabel(QStringLiteral("+"), hotkey), "lblPlus3"));
    keys->addWidget(cmbKey);
    keys->addStretch(1);
    auto* hotkeyBox = new QVBoxLayout(hotkey);
    hotkeyBox->addWidget(chkUseHotkey);
    hotkeyBox->addLayout(keys);
    // The choice is still kept, for the sessions that offer one.
    lblHotkeyUnavailable = note(hotkey, "lblHotkeyUnavailable",
                                QStringLiteral("Note: This desktop offers programs no global hotkey. Bind the "
                                               "command \"tivomar\" (shows the window) or \"tivomar --quick-add\" "
                                               "to a key in the desktop's own keyboard settings."));
    hotkeyBox->addWidget(lblHotkeyUnavailable);
    // Shown only when the host reports no global hotkey; the hotkey controls stay usable.
    lblHotkeyUnavailable->setVisible(!host_.HotkeyAvailable());
    // The choice stays ticked: it is claimed again at the next start.
    lblHotkeyRefused = note(hotkey, "lblHotkeyRefused", host_.HotkeyRefusal());
    hotkeyBox->addWidget(lblHotkeyRefused);
    // The refusal text is read when the dialog is built and shown only if it is not empty.
    lblHotkeyRefused->setVisible(!host_.HotkeyRefusal().isEmpty());

    QGroupBox* startup = frame(fraGeneral, "fraStartup", QStringLiteral("Launch at Windows startup"));
    optDonststart = named(new QRadioButton(QStringLiteral("Don't start"), startup), "optDonststart");
    optForCurrentUser =
        named(new QRadioButton(QStringLiteral("Start for current user"), startup), "optForCurrentUser");
    optAllUsers = named(new QRadioButton(QStringLiteral("Start for all users"), startup), "optAllUsers");
    auto* startupBox = new QVBoxLayout(startup);
    // Exactly one of the three is checked, set by loadSettings; cmdOK_Click maps them to scope 0,
    // 1 or 2.
    for (QRadioButton* o : {optDonststart, optForCurrentUser, optAllUsers})
        startupBox->addWidget(o);

    auto* page = new QVBoxLayout(fraGeneral);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(hotkey);
    page->addWidget(startup);
    page->addStretch(1);

    // clicked fires only on user clicks; loadSettings calls the slot itself after setting the box.
    connect(chkUseHotkey, &QCheckBox::clicked, this, &frmSettings::chkUseHotkey_Click);
}

void frmSettings::buildToDoListViewPage()
{
    fraToDoListView = named(new QWidget(pages), "fraToDoListView");

    QGroupBox* behavior = frame(fraToDoListView, "fraListBehavior", QStringLiteral("Behavior"));
    chkAutoGet = named(new QCheckBox(QStringLiteral("Automatically get undone tasks from previous day when "
                                                    "date changes"),
                                     behavior),
                       "chkAutoGet");
    chkMoveDoneTasks =
        named(new QCheckBox(QStringLiteral("&Move done tasks to the end of list"), behavior), "chkMoveDoneTasks");
    auto* behaviorBox = new QVBoxLayout(behavior);
    behaviorBox->addWidget(chkAutoGet);
    behaviorBox->addWidget(chkMoveDoneTasks);

    QGroupBox* appearance = frame(fraToDoListView, "fraAppearance", QStringLiteral("Appearance"));
    cmbFontSize = named(new QComboBox(appearance), "cmbFontSize");
    // Each item's text is the value written as ListFontSize.
    cmbFontSize->addItems({QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11"),
                           QStringLiteral("12"), QStringLiteral("14")});
    auto* sizeLabel = named(new QLabel(QStringLiteral("Font size:"), appearance), "lblFontSize");
    sizeLabel->setBuddy(cmbFontSize);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(sizeLabel);
    sizeRow->addWidget(cmbFontSize);
    sizeRow->addStretch(1);
    auto* appearanceBox = new QVBoxLayout(appearance);
    appearanceBox->addLayout(sizeRow);
    appearanceBox->addWidget(note(appearance, "lblFontSizeNote",
                                  QStringLiteral("Note: You must restart the program to see the new font size")));

    auto* page = new QVBoxLayout(fraToDoListView);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(behavior);
    page->addWidget(appearance);
    page->addStretch(1);
}

void frmSettings::buildReminderPage()
{
    fraReminder = named(new QWidget(pages), "fraReminder");
    QGroupBox* behavior = frame(fraReminder, "fraReminderBehavior", QStringLiteral("Behavior"));
    chkReminderSound =
        named(new QCheckBox(QStringLiteral("&Play reminder sound"), behavior), "chkReminderSound");
    auto* behaviorBox = new QVBoxLayout(behavior);
    behaviorBox->addWidget(chkReminderSound);
    // The order is the value of "Style".
    cmbReminderStyle = named(new QComboBox(behavior), "cmbReminderStyle");
    cmbReminderStyle->addItems({QStringLiteral("Window"), QStringLiteral("Notification"), QStringLiteral("Both")});
    auto* styleRow = new QHBoxLayout;
    QLabel* styleLabel = named(new QLabel(QStringLiteral("&Show reminders as:"), behavior), "lblReminderStyle");
    styleLabel->setBuddy(cmbReminderStyle);
    styleRow->addWidget(styleLabel);
    styleRow->addWidget(cmbReminderStyle, 1);
    behaviorBox->addLayout(styleRow);

    auto* page = new QVBoxLayout(fraReminder);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(behavior);
    page->addStretch(1);
}

void frmSettings::buildFontPage()
{
    fraFont = named(new QWidget(pages), "fraFont");
    QGroupBox* script = frame(fraFont, "fraFontScript", QStringLiteral("Font Script"));
    cmbFontScript = named(new QComboBox(script), "cmbFontScript");
    // Item i is stored as FontScript i + 1, so the order must stay as it is.
    cmbFontScript->addItems({QStringLiteral("East European"), QStringLiteral("West (ANSI)"),
                             QStringLiteral("Baltic"), QStringLiteral("Greek"), QStringLiteral("Turkish"),
                             QStringLiteral("User Default"), QStringLiteral("Shiftjis"), QStringLiteral("Chinese"),
                             QStringLiteral("Thai"), QStringLiteral("Russian")});
    auto* scriptBox = new QVBoxLayout(script);
    auto* row = new QHBoxLayout;
    row->addWidget(cmbFontScript);
    row->addStretch(1);
    scriptBox->addLayout(row);
    scriptBox->addWidget(note(script, "lblFontScriptNote",
                              QStringLiteral("Note: You should restart the program to see the new font script")));

    auto* page = new QVBoxLayout(fraFont);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(script);
    page->addStretch(1);
}

void frmSettings::FillHotkeyKeyList()
{
    cmbKey->clear();
    // Each item's data is the key code that is stored and passed to the host.
    for (const HotkeyKeyEntry& k : HotkeyKeyList())
        cmbKey->addItem(k.text, k.keyCode);
}

int frmSettings::ModifierMask() const
{
    // Builds the HotkeyMod value from the three boxes; with none ticked it is 0, which cmdOK_Click
    // refuses.
    return (chkAlt->isChecked() ? HotkeyAlt : 0) | (chkControl->isChecked() ? HotkeyControl : 0)
        | (chkShift->isChecked() ? HotkeyShift : 0);
}

void frmSettings::DisableAllPages()
{
    for (QWidget* page : {fraGeneral, fraToDoListView, fraReminder, fraFont})
        page->setEnabled(false);
}

void frmSettings::ShowPage(QTreeWidgetItem* node)
{
    if (!node)
        return;
    // Relies on the tree and the stack having the same order; a node that is not top level gives
    // -1 and no page.
    const int index = tvMenu->indexOfTopLevelItem(node);
    QWidget* page = pages->widget(index);
    if (!page)
        return;
    pages->setCurrentWidget(page);
    // Only the shown page stays enabled.
    DisableAllPages();
    page->setEnabled(true);
    fraSettings->setTitle(node->text(0));
}

void frmSettings::loadSettings()
{
    SettingsFile& s = services_.settings;

    const double run = s.ReadNumber(setting::RunOnStartup);
    (run == 1 ? optForCurrentUser : run == 2 ? optAllUsers : optDonststart)->setChecked(true);

    const double mod = s.ReadNumber(setting::HotkeyMod);
    // Only a whole number from 1 to 7 is taken as modifier bits; anything else gives Control plus
    // Alt.
    const int bits = (mod >= 1 && mod <= 7 && mod == std::floor(mod)) ? static_cast<int>(mod)
                                                                        : (HotkeyControl | HotkeyAlt);
    chkAlt->setChecked(bits & HotkeyAlt);
    chkControl->setChecked(bits & HotkeyControl);
    chkShift->setChecked(bits & HotkeyShift);

    double key = s.ReadNumber(setting::HotkeyKey);
    // Zero, negatives and NaN all fail this test and get the default.
    if (!(key > 0))
        key = 83;  // s
    loadedHotkeyKey_ = wholeNumber(key);
    // A key the list lacks, or one that is not whole, selects no item. For example, 83.5 selects
    // nothing, while loadedHotkeyKey_ becomes 83.
    cmbKey->setCurrentIndex(key == std::floor(key) ? cmbKey->findData(loadedHotkeyKey_) : -1);

    chkUseHotkey->setChecked(s.ReadNumber(setting::HotkeyUsed) >= 1);
    // Enables or disables the hotkey controls to match the box just set.
    chkUseHotkey_Click();

    chkAutoGet->setChecked(s.ReadFlag(setting::AutoGetTasks));
    chkMoveDoneTasks->setChecked(s.ReadFlag(setting::MoveDoneTasks));
    chkReminderSound->setChecked(s.ReadFlag(setting::ReminderSound));
    // The style's numeric value is used as the combo index, as the item order requires.
    cmbReminderStyle->setCurrentIndex(static_cast<int>(ReadReminderStyle(s)));

    // 9 is selected first, then any item whose number equals the stored size; for example, 12
    // selects the fifth item. A size the list lacks, such as 13, leaves 9, which OK writes back.
    cmbFontSize->setCurrentIndex(cmbFontSize->findText(QStringLiteral("9")));
    const double size = s.ReadNumber(setting::ListFontSize);
    for (int i = 0; i < cmbFontSize->count(); ++i) {
        if (cmbFontSize->itemText(i).toDouble() == size)
            cmbFontSize->setCurrentIndex(i);
    }

    const double charset = s.ReadNumber(setting::FontScript);
    const bool known = charset >= 1 && charset <= 10 && charset == std::floor(charset);
    // For example, a stored 6 selects index 5, "User Default"; anything outside 1 to 10, or not
    // whole, selects the first item.
    cmbFontScript->setCurrentIndex(known ? static_cast<int>(charset) - 1 : 0);
}

void frmSettings::chkUseHotkey_Click()
{
    const bool on = chkUseHotkey->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{chkControl, chkAlt, chkShift, cmbKey})
        w->setEnabled(on);
}

void frmSettings::cmdOK_Click()
{
    SettingsFile& s = services_.settings;

    if (chkUseHotkey->isChecked()) {
        const int mask = ModifierMask();
        // Nothing is written and the dialog stays open.
        if (mask == 0) {
            services_.prompts.message(
                QStringLiteral("Please select at least one function (Control, Alt, Shift) key."), AppTitle(),
                MsgIcon::None, MsgButtons::Ok);
            return;
        }
        // A code the list does not offer stays as stored: the claim and the
        // next start use that same code.
        const bool chosen = cmbKey->currentIndex() >= 0;
        // For example, with no item selected after loading 83.5, the claim uses 83 and HotkeyKey
        // is left as stored.
        const int key = chosen ? cmbKey->currentData().toInt() : loadedHotkeyKey_;
        // Its result is not checked: the settings below are written whether or not the claim was
        // granted.
        host_.RegisterHotkeyId(mask, key);
        s.WriteSetting(setting::HotkeyMod, static_cast<long long>(mask));
        if (chosen)
            s.WriteSetting(setting::HotkeyKey, static_cast<long long>(key));
        s.WriteSetting(setting::HotkeyUsed, QStringLiteral("1"));
    } else {
        // Let go at once, as a new combination takes over at once.
        host_.UnregisterShowHotkey();
        // Only HotkeyUsed changes; the stored combination is kept for when the box is ticked
        // again.
        s.WriteSetting(setting::HotkeyUsed, QStringLiteral("0"));
    }

    // The radio buttons map to the host's scope: all users 2, current user 1, otherwise 0.
    host_.ApplyAutostart(optAllUsers->isChecked() ? 2 : optForCurrentUser->isChecked() ? 1 : 0);

    s.WriteSetting(setting::AutoGetTasks, flag(chkAutoGet->isChecked()));
    s.WriteSetting(setting::MoveDoneTasks, flag(chkMoveDoneTasks->isChecked()));
    s.WriteSetting(setting::ReminderSound, flag(chkReminderSound->isChecked()));
    // Written only when it differs from what the file holds now, so an unchanged style leaves the
    // file as it is.
    if (cmbReminderStyle->currentIndex() != static_cast<int>(ReadReminderStyle(s)))
        s.WriteSetting(setting::ReminderStyle, static_cast<long long>(cmbReminderStyle->currentIndex()));

    // Always written as the shown text, so a stored size the list lacks is replaced.
    s.WriteSetting(setting::ListFontSize, cmbFontSize->currentText());

    const int script = cmbFontScript->currentIndex() + 1;
    // Compared with RunState rather than the file. A change is written, stored in RunState and
    // then applied, in that order, since the host reads the script from RunState.
    if (script != services_.run.FontScriptIndex) {
        s.WriteSetting(setting::FontScript, static_cast<long long>(script));
        services_.run.FontScriptIndex = script;
        host_.ApplyFontScriptToMainWindows();
    }
    // Reached only after every write; the empty modifier check is the only early way out.
    accept();
}

}  // namespace tivomar
