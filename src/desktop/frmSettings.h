#pragma once

#include "widgets/TivomarDialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tivomar {

class SettingsHost;

// The user's settings on four pages: hotkey and autostart, the day list,
// the reminder sound and the font script. OK writes them all and applies
// what can be applied at once; Cancel and Escape write nothing.
class frmSettings : public TivomarDialog {
    Q_OBJECT
public:
    frmSettings(const WindowServices& services, SettingsHost& host, QWidget* owner);

    // Alt 1 + Control 2 + Shift 4 of the ticked boxes.
    int ModifierMask() const;
    void FillHotkeyKeyList();
    void DisableAllPages();
    // Shows the page of a node of tvMenu.
    void ShowPage(QTreeWidgetItem* node);

    QLabel* lblSettings = nullptr;
    QLabel* lblSettingsShaddow = nullptr;
    QTreeWidget* tvMenu = nullptr;
    QGroupBox* fraSettings = nullptr;
    QStackedWidget* pages = nullptr;
    QScrollArea* scrSettings = nullptr;
    QWidget* fraGeneral = nullptr;
    QWidget* fraToDoListView = nullptr;
    QWidget* fraReminder = nullptr;
    QWidget* fraFont = nullptr;

    QCheckBox* chkUseHotkey = nullptr;
    QCheckBox* chkControl = nullptr;
    QCheckBox* chkAlt = nullptr;
    QCheckBox* chkShift = nullptr;
    QComboBox* cmbKey = nullptr;
    QLabel* lblHotkeyUnavailable = nullptr;
    QLabel* lblHotkeyRefused = nullptr;
    QRadioButton* optDonststart = nullptr;
    QRadioButton* optForCurrentUser = nullptr;
    QRadioButton* optAllUsers = nullptr;
    QCheckBox* chkAutoGet = nullptr;
    QCheckBox* chkMoveDoneTasks = nullptr;
    QComboBox* cmbFontSize = nullptr;
    QCheckBox* chkReminderSound = nullptr;
    QComboBox* cmbReminderStyle = nullptr;
    QComboBox* cmbFontScript = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    void cmdOK_Click();
    void chkUseHotkey_Click();

private:
    void buildGeneralPage();
    void buildToDoListViewPage();
    void buildReminderPage();
    void buildFontPage();
    void loadSettings();
    void fitToScreen(QWidget* owner);

    SettingsHost& host_;
    // "HotkeyKey" as loaded, for a code the key list does not offer.
    int loadedHotkeyKey_ = 0;
};

}  // namespace tivomar
