#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QSize>

#include <array>

#include <functional>

#include "mainwindow/DropTarget.h"
#include "store/DayListOps.h"
#include "store/TaskRecord.h"

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;
class QModelIndex;
class QTreeView;
class QUrl;

namespace tivomar {

class DayListModel;
class IconButton;
class NotesPanel;
class SettingsHost;
class SyncHost;
class TaskDatabase;
struct DayChanges;
struct WindowServices;

// What the main window asks of the program around it.
class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;
    virtual void RequestExit() = 0;
    virtual bool TrayShown() const = 0;
    virtual void SaveWindowPlacement(QWidget* form, bool positionOnly) = 0;
    // Once a second: the reminder scan, then a second start's request.
    virtual void EverySecond() = 0;
    // What the settings dialog applies at once.
    virtual SettingsHost& settingsHost() = 0;
    // The running program's sync, for Options › Sync.
    virtual SyncHost& syncHost() = 0;
};

// The main window: the to-do list of the shown day and its commands.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // The toolbar's buttons, by their place in isbToolbar.
    enum ToolbarButton {
        ToolbarAdd, ToolbarEdit, ToolbarRemove, ToolbarYesterday, ToolbarTomorrow,
        ToolbarMoveUp, ToolbarMoveDown, ToolbarToday, ToolbarPrint
    };

    frmMain(MainWindowHost& host, const WindowServices& services);
    ~frmMain() override;

    // --- the day list ---
    QDate ShownDate() const;
    void SetShownDate(const QDate& date);  // sets dtDate without a rebuild
    // Fills the list with the shown day's tasks, the first one selected.
    void ShowDayList();
    // Rebuilds the list of the shown day, keeping the selected rows (by
    // their keys) and the keyboard's current row.
    void RefreshDayList();
    void UpdateListTitle();
    void UpdateCommandState();
    void EnableTaskCommands(bool singleSelection);
    void SetMainTopmost(bool onTop);
    static void SetTopmost(QWidget* form, bool onTop);

    QList<qint64> SelectedKeys() const;  // in list order
    void SelectOnly(const QList<qint64>& keys);
    int SelectedOrderId() const;
    int CountSelectedTasks() const;
    QList<int> SelectedOrderIds() const;  // in list order

    // --- commands ---
    enum class SortMode { ByTask, ByCategory, ByPriority };
    void SortDayList(SortMode mode, bool ask);
    void AddTask(const QString* prefill = nullptr);
    void EditTask();
    void PasteAsNewTask();
    void BatchCategory();
    void MoveToDayDialog();
    void OpenHelp();
    // Opens the find window, or brings it forward when it is open.
    void OpenFind();
    // Shows the day of the task with this key, the task alone selected;
    // false when there is no such task of a day (any more).
    bool ShowFoundTask(qint64 key);
    // Moves `window` off the task's row, above or below it, when it covers it.
    void UncoverTask(QWidget* window, qint64 key);
    // Opens a page or a mail through the desktop; says so when nothing can.
    void OpenOrSay(const QUrl& url);

    void AssignMenuIcons();
    void ToolbarClick(int index);
    void RemoveSelectedTasks();
    void MoveSelected(bool up, bool fromKeyboard);
    void MoveSelectedToDate(const QDate& target);
    void ApplyToSelectedTasks(TaskField what, int value);
    void GetUndoneTasksFromDayBefore();
    // Undoes (redoes) the last list change and shows a day it touched.
    void UndoChange(bool redo);
    // The undo and redo items name the change they would undo or redo.
    void UpdateUndoCommands();
    void CopySelectedSubject();
    void HideToSystemtray();
    void LoadNotes();

    // The normal-state frame position and client size: the current ones
    // in the normal state, else the last ones the normal state had.
    QPoint normalPosition() const;
    QSize normalSize() const;
    void SetNormalPlacement(const QRect& geometry);
    // Maximised once first shown: a window maximised before the window
    // manager has seen it in its normal place cannot be restored to it.
    void MaximizeWhenShown() { maximizeWhenShown_ = true; }
    bool maximizePending() const { return maximizeWhenShown_; }
    // Moves a frame that sticks out of the screen back onto it.
    void KeepOnScreen();

    // --- the notes panel's place ---
    void ShowNotesPanel(bool visible);
    // The notes editor's height (pixels) and its bounds: more than
    // NotesMinimum, at most the window's outer height less NotesMargin.
    static constexpr int NotesMinimum = 19;
    static constexpr int NotesMargin = 250;
    int NotesHeight() const;
    void SetNotesHeight(int editorHeight);
    void ApplyLayoutBounds();
    void ApplyStoredNotesHeight();
    void StoreNotesHeight();

    // --- what the program around it and the tests reach ---
    QTreeView* taskList() const { return lvTasks; }
    QDateEdit* dateField() const { return dtDate; }
    QLabel* listTitle() const { return lblPlanned; }
    NotesPanel* notes() const { return notesPanel; }
    QSplitter* notesSizer() const { return lblSizer; }
    IconButton* toolbarButton(int index) const { return isbToolbar.at(index); }
    QTimer* reminderTimer() const { return tmrReminder; }
    QTimer* dateCheckTimer() const { return tmrCheckDate; }
    // The list is being filled: its own change notifications mean nothing.
    bool rebuildingList() const { return RebuildingList; }
    // The commands the tray menu offers as well.
    enum class SharedCommand { AddTask, Settings, HelpFile, Sync };
    QAction* sharedCommand(SharedCommand which) const;
    // View › Notes Panel, which the settings set at start.
    QAction* notesPanelCommand() const { return mnuNotesPanel; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // --- controls, named as the user interface names them ---
    QTreeView* lvTasks = nullptr;
    QDateEdit* dtDate = nullptr;
    QLabel* lblPlanned = nullptr;
    std::array<IconButton*, 9> isbToolbar{};
    NotesPanel* notesPanel = nullptr;
    QSplitter* lblSizer = nullptr;  // between the list and the notes
    QLabel* imgDragArrow = nullptr;  // marks the gap a dragged task would land in
    bool RebuildingList = false;
    QTimer* tmrReminder = nullptr;
    QTimer* tmrCheckDate = nullptr;
    QMenu* mnuFileMenu = nullptr;
    QMenu* mnuViewMenu = nullptr;
    QMenu* mnuOptionsMenu = nullptr;
    QMenu* mnuToDoList = nullptr;
    QMenu* mnuBatchModifyMenu = nullptr;
    QMenu* mnuPriorityMenu = nullptr;
    QMenu* mnuHelpMenu = nullptr;
    QAction* mnuPrint = nullptr;
    QAction* mnuExportICalendar = nullptr;
    QAction* mnuImportICalendar = nullptr;
    QAction* mnuCleanOldTasks = nullptr;
    QAction* mnuHideToSystemtray = nullptr;
    QAction* mnuExit = nullptr;
    QAction* mnuNotesPanel = nullptr;
    QAction* mnuAlwaysOnTop = nullptr;
    QAction* mnuSettings = nullptr;
    QAction* mnuSync = nullptr;
    QAction* mnuEditCategories = nullptr;
    QAction* mnuRecurrentTasks = nullptr;
    QAction* mnuSortByPriority = nullptr;
    QAction* mnuSortByTask = nullptr;
    QAction* mnuSortByCategory = nullptr;
    QAction* mnuAddTask = nullptr;
    QAction* mnuEditTask = nullptr;
    QAction* mnuRemoveTask = nullptr;
    QAction* mnuMarkAsDone = nullptr;
    QAction* mnuMarkAsUndone = nullptr;
    QAction* mnuBatchModify = nullptr;
    QAction* mnuPriority = nullptr;
    QAction* mnuHighest = nullptr;
    QAction* mnuHigh = nullptr;
    QAction* mnuMedium = nullptr;
    QAction* mnuLow = nullptr;
    QAction* mnuLowest = nullptr;
    QAction* mnuCategory = nullptr;
    QAction* mnuMoveUp = nullptr;
    QAction* mnuMoveDown = nullptr;
    QAction* mnuMoveToNextDay = nullptr;
    QAction* mnuMoveToPreviousDay = nullptr;
    QAction* mnuMoveToDay = nullptr;
    QAction* mnuGetUnfinishedTasksFromYesterday = nullptr;
    QAction* mnuUndoChange = nullptr;
    QAction* mnuRedoChange = nullptr;
    QAction* mnuFind = nullptr;
    QAction* mnuHelpFile = nullptr;
    QAction* mnuSendEmail = nullptr;
    QAction* mnuWebsite = nullptr;
    QAction* mnuAbout = nullptr;
    QLabel* lblWaiting_ = nullptr;
    void buildMenus();
    void buildToolbar(QWidget* top);
    void buildLayout();
    void wireCommands();
    void wireDialogCommands();
    // The list's rows, in the order shown.
    QList<int> selectedRows() const;
    QModelIndex rowIndex(int row) const;
    void scrollToRow(int row);
    // The rows take the list's font and colours.
    void applyListLook();
    // The shown day's rows, the first one selected; the notes and the
    // commands' state are the caller's to show, once.
    void fillDayList();
    QString SortText(int row, SortMode mode) const;
    void ItemCheck(qint64 key, bool checked);
    void AfterTick(qint64 key);
    void onStoreChanged(const DayChanges& changes);
    // Runs a command; a database error is reported and the list shown
    // again as the store has it.
    void guarded(const std::function<void()>& command);
    void on(QAction* action, std::function<void()> command);
    void onSelectionChanged();
    bool handleListKey(QKeyEvent* key);
    void rememberNormalGeometry();

    // Drag and drop of one task within the list.
    void createDragArrow();
    void wireLayout();
    bool handleSizerEvent(QObject* watched, QEvent* event);
    int notesChrome() const;
    int outerHeight() const;
    bool handleDragEvent(QObject* watched, QEvent* event);
    void startTaskDrag();
    void dragOverList(int viewportY);
    void dropOnList();
    void autoScrollWhileDragging();
    void placeDragArrow(int listY);
    DropGeometry listDropGeometry() const;

    MainWindowHost& host_;
    const WindowServices& s_;
    DayListModel* dayModel_ = nullptr;
    QLabel* lblGrayOut_ = nullptr;
    QPoint normalPos_;
    QSize normalSize_;
    QTimer* placementSaver_ = nullptr;
    // A normal-state geometry is taken only once the window manager has
    // settled: a maximise moves the frame before it reports the state.
    QTimer* normalCapture_ = nullptr;
    QRect pendingNormal_;
    bool deferRefresh_ = false;
    bool quietSelection_ = false;  // set while the window itself selects rows
    bool refreshPending_ = false;
    // The row pressed with the left button, a possible drag's start.
    qint64 pressKey_ = 0;
    QPoint pressPos_;
    qint64 dragKey_ = 0;        // the task being dragged
    qint64 dropTargetKey_ = 0;  // the task it goes after; 0: at the top
    int dragY_ = -1;            // the pointer's last height in the viewport
    QTimer* dragScroll_ = nullptr;
    bool notesHeightApplied_ = false;
    bool keptOnScreen_ = false;
    bool maximizeWhenShown_ = false;
    QPointer<QWidget> findWindow_;
    bool clientLeaderUnnamed_ = false;
    bool notNormalState() const
    {
        return windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen);
    }
};

}  // namespace tivomar
