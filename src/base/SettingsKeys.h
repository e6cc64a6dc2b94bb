#pragma once

#include <QLatin1String>
#include <QString>

namespace tivomar {

// One value in settings.ini. The section and key texts are what users'
// files hold: changing one loses the value stored under the old text.
struct SettingKey {
    QLatin1String section;
    QLatin1String key;
    // What a missing or empty value reads as; most read as nothing (0).
    // A first start writes its own values (SettingsFile::CreateDefaultSettings).
    QLatin1String fallback = {};
};

// A value kept per window: the key is the window's name and a suffix.
struct WindowSettingKey {
    QLatin1String section;
    QLatin1String suffix;
    QString For(const QString& formName) const { return formName + suffix; }
};

namespace setting {

constexpr QLatin1String General("General");
constexpr QLatin1String Reminder("Reminder");
constexpr QLatin1String Export("Export");
constexpr QLatin1String Sync("Sync");

// The show hotkey: whether it is on, its modifier bits and its key code.
constexpr SettingKey HotkeyUsed{General, QLatin1String("HotkeyUsed")};
constexpr SettingKey HotkeyMod{General, QLatin1String("HotkeyMod")};
constexpr SettingKey HotkeyKey{General, QLatin1String("HotkeyKey")};
constexpr SettingKey QuickAddHotkeyMod{General, QLatin1String("QuickAddHotkeyMod")};
constexpr SettingKey QuickAddHotkeyKey{General, QLatin1String("QuickAddHotkeyKey")};
// 0 no autostart entry, 1 the user's, 2 the system-wide one.
constexpr SettingKey RunOnStartup{General, QLatin1String("RunOnStartup")};
constexpr SettingKey ViewNotesPanel{General, QLatin1String("ViewNotesPanel")};
constexpr SettingKey NotesHeight{General, QLatin1String("RTFNotesHeight")}; // twips
constexpr SettingKey AlwaysOnTop{General, QLatin1String("AlwaysOnTop")};
constexpr SettingKey AutoGetTasks{General, QLatin1String("AutoGetTasks")};
constexpr SettingKey MoveDoneTasks{General, QLatin1String("MoveDoneTasks")};
constexpr SettingKey ListFontSize{General, QLatin1String("FontSize")};
constexpr SettingKey FontScript{General, QLatin1String("Charset")};
constexpr SettingKey LastRecurrentInjectDay{General, QLatin1String("LastRecurrentInjectDay")};
constexpr SettingKey LastRecurrentInjectMonth{General, QLatin1String("LastRecurrentInjectMonth")};
constexpr SettingKey LastRecurrentInjectYear{General, QLatin1String("LastRecurrentInjectYear")};

constexpr SettingKey ReminderSound{Reminder, QLatin1String("PlaySound")};
constexpr SettingKey ReminderStyle{Reminder, QLatin1String("Style")};

constexpr SettingKey ExportNoColDone{Export, QLatin1String("NoColDone")};
constexpr SettingKey ExportNoColPriority{Export, QLatin1String("NoColPriority")};
constexpr SettingKey ExportNoColType{Export, QLatin1String("NoColType")};
constexpr SettingKey ExportIncludeNotes{Export, QLatin1String("IncludeNotes")};
constexpr SettingKey ExportRemoveFormatting{Export, QLatin1String("RemoveFormatting")};
constexpr SettingKey ExportFilterTasks{Export, QLatin1String("FilterTasks")};
constexpr SettingKey ExportFontSize{Export, QLatin1String("FontSize"), QLatin1String("12")};
constexpr SettingKey ExportHeadingSize{Export, QLatin1String("HeadingSize"), QLatin1String("H2")};
constexpr SettingKey ExportLastDir{Export, QLatin1String("LastDir")};
constexpr SettingKey ExportLastFile{Export, QLatin1String("LastFile")};

// The day the program was first started, the earliest the cleaner offers.
constexpr SettingKey InstallYear{QLatin1String("TaskClean"), QLatin1String("InstallYear")};
constexpr SettingKey InstallMonth{QLatin1String("TaskClean"), QLatin1String("InstallMonth")};
constexpr SettingKey InstallDay{QLatin1String("TaskClean"), QLatin1String("InstallDay")};

// The database's stamp when the program last closed it.
constexpr SettingKey ClosedStamp{QLatin1String("Database"), QLatin1String("ClosedStamp")};

constexpr SettingKey SyncUrl{Sync, QLatin1String("Url")};
constexpr SettingKey SyncUser{Sync, QLatin1String("User")};
// "host:port sha256-hex" of a certificate the user accepted for that server.
constexpr SettingKey SyncPinnedCertificate{Sync, QLatin1String("PinnedCertificate")};
constexpr SettingKey SyncIntervalMinutes{Sync, QLatin1String("IntervalMinutes"), QLatin1String("15")};

// The task list's column widths in twips.
constexpr SettingKey ColumnWidths[] = {{QLatin1String("ColumnHeaders"), QLatin1String("Column1")},
                                       {QLatin1String("ColumnHeaders"), QLatin1String("Column2")}};

// Window placement: 1 once anything has been saved.
constexpr SettingKey PlacementFormat{QLatin1String("WindowPos"), QLatin1String("Format")};
constexpr SettingKey MainWasMaximized{QLatin1String("WindowPos"), QLatin1String("frmMainWasMaximized")};
constexpr WindowSettingKey WindowX{QLatin1String("WindowPos"), QLatin1String("X")};
constexpr WindowSettingKey WindowY{QLatin1String("WindowPos"), QLatin1String("Y")};
constexpr WindowSettingKey WindowWasMaximized{QLatin1String("WindowPos"), QLatin1String("WasMaximized")};
constexpr WindowSettingKey WindowWidth{QLatin1String("WindowSize"), QLatin1String("Width")};
constexpr WindowSettingKey WindowHeight{QLatin1String("WindowSize"), QLatin1String("Height")};

} // namespace setting

} // namespace tivomar
