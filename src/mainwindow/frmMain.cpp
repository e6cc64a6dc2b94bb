/*
 * Builds the main window: menus, a row of icon buttons around a date field, and the day's task
 * list above the notes panel in a splitter. Commands run through guarded, which passes them to the
 * shared TaskCommands guard and reloads the list from the store when one fails. The window listens
 * to store changes from construction on, and the destructor removes both the store and undo
 * listeners. Closing hides the window unless the program is exiting. Resize, move and state events
 * keep the last normal geometry and, after a short pause, ask the host to save the placement.
 */
#include "mainwindow/frmMain.h"
#include "commands/TaskCommands.h"
#include "mainwindow/DayListModel.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QMenuBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>

#include "base/RunState.h"
#include "widgets/WindowServices.h"
#include "store/TaskDatabase.h"
#include "widgets/MessageBoxes.h"
#include "base/SettingsFile.h"
#include "base/SingleInstance.h"
#include "widgets/Fonts.h"
#include "widgets/IconButton.h"
#include "widgets/Icons.h"
#include "notes/NotesPanel.h"
#include "store/UndoHistory.h"

namespace tivomar {

namespace {

QAction* addItem(QMenu* menu, const char* name, const QString& caption,
                 const QKeySequence& shortcut = {})
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        // WindowShortcut makes the key work anywhere in this window, not only while the menu is
        // open.
        a->setShortcutContext(Qt::WindowShortcut);
    }
    return a;
}

QFrame* separatorLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

frmMain::frmMain(MainWindowHost& host, const WindowServices& services)
    : QMainWindow(nullptr), host_(host), s_(services)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tivomar"));
    setWindowIcon(AppIcon());
    // The window may not be made smaller than this.
    setMinimumSize(379, 380);
    resize(470, 560);

    // Menus come before the layout, because buildLayout inserts the notes panel's menu before
    // mnuHelpMenu.
    buildMenus();
    buildLayout();
    wireCommands();

    // Hidden label whose colour is the grey of done rows.
    lblGrayOut_ = new QLabel(this);
    lblGrayOut_->setObjectName(QStringLiteral("lblGrayOut"));
    lblGrayOut_->hide();

    tmrReminder = new QTimer(this);
    tmrReminder->setObjectName(QStringLiteral("tmrReminder"));
    tmrReminder->setInterval(1000);
    // Once a second, the host's EverySecond runs.
    connect(tmrReminder, &QTimer::timeout, this, [this] { host_.EverySecond(); });

    tmrCheckDate = new QTimer(this);
    tmrCheckDate->setObjectName(QStringLiteral("tmrCheckDate"));
    tmrCheckDate->setInterval(1000);

    // Each resize or state change restarts this single-shot timer. A drag therefore saves the
    // placement once, 250 ms after it pauses, and not while the window is hidden, minimised or the
    // program is exiting.
    placementSaver_ = new QTimer(this);
    placementSaver_->setSingleShot(true);
    placementSaver_->setInterval(250);
    connect(placementSaver_, &QTimer::timeout, this, [this] {
        if (isVisible() && !isMinimized() && !s_.run.Exiting)
            host_.SaveWindowPlacement(this, false);
    });

    // Load handler: tooltips of the toolbar buttons, then "Always On Top".
    static const char* const tips[9] = {
        "Add task", "Edit task", "Remove task", "View day before to-do list",
        "View next day to-do list", "Move task up", "Move task down",
        "View present day to-do list", "Print or export"};
    // The tips are in command-index order, not screen order: index 3 is the day-before button,
    // which sits after the date field.
    for (int i = 0; i < 9; ++i)
        isbToolbar[i]->setToolTip(QLatin1String(tips[i]));
    // The topmost state itself is applied once the window exists (showEvent).
    if (s_.settings.ReadFlag(setting::AlwaysOnTop)) {
        // The item is checked without emitting its signals, so nothing connected to it runs before
        // the window exists.
        const QSignalBlocker quiet(mnuAlwaysOnTop);
        mnuAlwaysOnTop->setChecked(true);
    }

    rememberNormalGeometry();
    // The listener captures this; the destructor removes it so the store never calls a deleted
    // window.
    s_.db.setChangeListener([this](const DayChanges& changes) { onStoreChanged(changes); });
    // The keys act on the list: the date field would take them as a date.
    lvTasks->setFocus();
}

frmMain::~frmMain()
{
    s_.db.setChangeListener(nullptr);
    s_.undo.setChangeListener(nullptr);
}

void frmMain::guarded(const std::function<void()>& command)
{
    // Guard answers true when the command succeeded.
    if (s_.commands.Guard(command))
        return;
    // What the list shows must be what the store kept after the rollback.
    if (!s_.commands.Guard([this] { RefreshDayList(); })) {
        dayModel_->clear();
        UpdateCommandState();
    }
}

QAction* frmMain::sharedCommand(SharedCommand which) const
{
    switch (which) {
    case SharedCommand::AddTask: return mnuAddTask;
    case SharedCommand::Settings: return mnuSettings;
    case SharedCommand::HelpFile: return mnuHelpFile;
    case SharedCommand::Sync: return mnuSync;
    }
    // Reached only for a value outside the four named ones.
    return nullptr;
}

void frmMain::on(QAction* action, std::function<void()> command)
{
    // The command is moved into the connection, and every trigger runs it through guarded.
    connect(action, &QAction::triggered, this, [this, command = std::move(command)] { guarded(command); });
}

void frmMain::buildMenus()
{
    QMenuBar* bar = menuBar();

    mnuFileMenu = bar->addMenu(QStringLiteral("&File"));
    mnuFileMenu->setObjectName(QStringLiteral("mnuFile"));
    mnuPrint = addItem(mnuFileMenu, "mnuPrint", QStringLiteral("&Print / Export.."), QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuExportICalendar = addItem(mnuFileMenu, "mnuExportICalendar", QStringLiteral("Export to iCalendar..."));
    mnuImportICalendar = addItem(mnuFileMenu, "mnuImportICalendar", QStringLiteral("&Import from iCalendar..."));
    mnuCleanOldTasks = addItem(mnuFileMenu, "mnuCleanOldTasks", QStringLiteral("&Clean Tasks.."));
    mnuFileMenu->addSeparator();
    mnuHideToSystemtray = addItem(mnuFileMenu, "mnuHideToSystemtray", QStringLiteral("&Hide To Systemtray"));
    mnuExit = addItem(mnuFileMenu, "mnuExit", QStringLiteral("E&xit"));

    mnuViewMenu = bar->addMenu(QStringLiteral("&View"));
    mnuViewMenu->setObjectName(QStringLiteral("mnuView"));
    mnuNotesPanel = addItem(mnuViewMenu, "mnuNotesPanel", QStringLiteral("&Notes Panel"));
    mnuNotesPanel->setCheckable(true);
    mnuNotesPanel->setChecked(true);
    mnuViewMenu->addSeparator();
    mnuAlwaysOnTop = addItem(mnuViewMenu, "mnuAlwaysOnTop", QStringLiteral("&Always On Top"));
    mnuAlwaysOnTop->setCheckable(true);

    mnuOptionsMenu = bar->addMenu(QStringLiteral("&Options"));
    mnuOptionsMenu->setObjectName(QStringLiteral("mnuOptions"));
    mnuSettings = addItem(mnuOptionsMenu, "mnuSettings", QStringLiteral("&Settings.."), QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuSync = addItem(mnuOptionsMenu, "mnuSync", QStringLiteral("S&ync..."));
    mnuEditCategories = addItem(mnuOptionsMenu, "mnuEditCategories", QStringLiteral("&Edit Categories.."), QKeySequence(Qt::CTRL | Qt::Key_G));
    mnuRecurrentTasks = addItem(mnuOptionsMenu, "mnuRecurrentTasks", QStringLiteral("&Recurrent Tasks.."), QKeySequence(Qt::CTRL | Qt::Key_W));
    mnuOptionsMenu->addSeparator();
    mnuSortByPriority = addItem(mnuOptionsMenu, "mnuSortByPriority", QStringLiteral("Sort By &Priority"));
    mnuSortByTask = addItem(mnuOptionsMenu, "mnuSortByTask", QStringLiteral("Sort By &Task"));
    mnuSortByCategory = addItem(mnuOptionsMenu, "mnuSortByCategory", QStringLiteral("Sort By &Category"));

    mnuToDoList = bar->addMenu(QStringLiteral("&To-Do List"));
    mnuToDoList->setObjectName(QStringLiteral("mnuToDoList"));
    mnuAddTask = addItem(mnuToDoList, "mnuAddTask", QStringLiteral("&Add Task.."), QKeySequence(Qt::CTRL | Qt::Key_T));
    mnuEditTask = addItem(mnuToDoList, "mnuEditTask", QStringLiteral("&Edit Task.."), QKeySequence(Qt::CTRL | Qt::Key_E));
    mnuRemoveTask = addItem(mnuToDoList, "mnuRemoveTask", QStringLiteral("&Remove Task"));
    mnuToDoList->addSeparator();
    mnuMarkAsDone = addItem(mnuToDoList, "mnuMarkAsDone", QStringLiteral("Mark As &Done"));
    mnuMarkAsUndone = addItem(mnuToDoList, "mnuMarkAsUndone", QStringLiteral("Mark As &Undone"));
    mnuBatchModifyMenu = mnuToDoList->addMenu(QStringLiteral("&Batch Modify"));
    mnuBatchModifyMenu->setObjectName(QStringLiteral("mnuBatchModifyMenu"));
    // The submenu's own action gets a name of its own, like the items.
    mnuBatchModify = mnuBatchModifyMenu->menuAction();
    mnuBatchModify->setObjectName(QStringLiteral("mnuBatchModify"));
    mnuPriorityMenu = mnuBatchModifyMenu->addMenu(QStringLiteral("&Priority"));
    mnuPriorityMenu->setObjectName(QStringLiteral("mnuPriorityMenu"));
    mnuPriority = mnuPriorityMenu->menuAction();
    mnuPriority->setObjectName(QStringLiteral("mnuPriority"));
    mnuHighest = addItem(mnuPriorityMenu, "mnuHighest", QStringLiteral("&Highest"));
    mnuHigh = addItem(mnuPriorityMenu, "mnuHigh", QStringLiteral("H&igh"));
    mnuMedium = addItem(mnuPriorityMenu, "mnuMedium", QStringLiteral("&Medium"));
    mnuLow = addItem(mnuPriorityMenu, "mnuLow", QStringLiteral("&Low"));
    mnuLowest = addItem(mnuPriorityMenu, "mnuLowest", QStringLiteral("L&owest"));
    mnuCategory = addItem(mnuBatchModifyMenu, "mnuCategory", QStringLiteral("&Category.."));
    mnuToDoList->addSeparator();
    mnuMoveUp = addItem(mnuToDoList, "mnuMoveUp", QStringLiteral("&Move Task Up"), QKeySequence(Qt::CTRL | Qt::Key_H));
    mnuMoveDown = addItem(mnuToDoList, "mnuMoveDown", QStringLiteral("&Move Task Down"), QKeySequence(Qt::CTRL | Qt::Key_D));
    mnuToDoList->addSeparator();
    mnuMoveToNextDay = addItem(mnuToDoList, "mnuMoveToNextDay", QStringLiteral("&Move Task(s) To Next Day"), QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuMoveToPreviousDay = addItem(mnuToDoList, "mnuMoveToPreviousDay", QStringLiteral("&Move Task(s) To Previous Day"), QKeySequence(Qt::CTRL | Qt::Key_R));
    mnuMoveToDay = addItem(mnuToDoList, "mnuMoveToDay", QStringLiteral("&Move Task(s) To Day .."));
    mnuToDoList->addSeparator();
    mnuGetUnfinishedTasksFromYesterday = addItem(mnuToDoList, "mnuGetUnfinishedTasksFromYesterday", QStringLiteral("&Get Undone Tasks From Day Before"));
    mnuToDoList->addSeparator();
    mnuUndoChange = addItem(mnuToDoList, "mnuUndoChange", QStringLiteral("U&ndo"));
    mnuRedoChange = addItem(mnuToDoList, "mnuRedoChange", QStringLiteral("Red&o"));
    mnuToDoList->addSeparator();
    // Ctrl+F stays the notes' font command.
    mnuFind = addItem(mnuToDoList, "mnuFind", QStringLiteral("Find..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));

    // The "&Notes" menu belongs to the notes panel; it is added in buildLayout.
    mnuHelpMenu = bar->addMenu(QStringLiteral("&Help"));
    mnuHelpMenu->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpFile = addItem(mnuHelpMenu, "mnuHelpFile", QStringLiteral("&Help"), QKeySequence(Qt::Key_F1));
    mnuSendEmail = addItem(mnuHelpMenu, "mnuSendEmail", QStringLiteral("&Send Email To Support"));
    mnuWebsite = addItem(mnuHelpMenu, "mnuWebsite", QStringLiteral("&Visit Website"));
    mnuHelpMenu->addSeparator();
    mnuAbout = addItem(mnuHelpMenu, "mnuAbout", QStringLiteral("&About"));
}

void frmMain::buildToolbar(QWidget* top)
{
    struct ToolbarSlot {
        int index;
        const char* tag;
        int iconSize;
    };
    // In their order on screen.
    static const ToolbarSlot order[] = {{0, "ADD", 32},      {1, "EDIT", 32},      {2, "REMOVE", 32},
                                 {5, "MOVEUP", 16},   {6, "MOVEDOWN", 16},  {7, "TODAY", 20},
                                 {3, "YESTERDAY", 20}, {4, "TOMORROW", 20}, {8, "PRINT", 32}};
    for (const ToolbarSlot& s : order) {
        auto* b = new IconButton(top);
        b->setObjectName(QStringLiteral("isbToolbar(%1)").arg(s.index));
        b->setTag(QLatin1String(s.tag));
        b->setIcon(CommandIcon(QLatin1String(s.tag)));
        b->setIconSize(QSize(s.iconSize, s.iconSize));
        isbToolbar[s.index] = b;
        // The index is captured per button, and a click runs ToolbarClick through guarded.
        connect(b, &QToolButton::clicked, this, [this, i = s.index] { guarded([this, i] { ToolbarClick(i); }); });
    }

    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(4, 4, 4, 0);
    row->setSpacing(2);
    row->addWidget(isbToolbar[0]);
    row->addWidget(isbToolbar[1]);
    row->addWidget(isbToolbar[2]);
    row->addWidget(separatorLine(top));
    // Move up and move down are stacked in one column.
    auto* upDown = new QVBoxLayout;
    upDown->setSpacing(0);
    upDown->addWidget(isbToolbar[5]);
    upDown->addWidget(isbToolbar[6]);
    row->addLayout(upDown);
    row->addWidget(separatorLine(top));
    row->addWidget(isbToolbar[7]);
    dtDate = new QDateEdit(top);
    dtDate->setObjectName(QStringLiteral("dtDate"));
    dtDate->setCalendarPopup(true);
    dtDate->setMinimumWidth(110);
    row->addWidget(dtDate);
    row->addWidget(isbToolbar[3]);
    row->addWidget(isbToolbar[4]);
    row->addWidget(separatorLine(top));
    row->addWidget(isbToolbar[8]);
    row->addStretch(1);
}

void frmMain::buildLayout()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("frmMainClient"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(4);

    auto* top = new QWidget(central);
    top->setObjectName(QStringLiteral("toolbarRow"));
    buildToolbar(top);
    column->addWidget(top);

    lblPlanned = new QLabel(central);
    lblPlanned->setObjectName(QStringLiteral("lblPlanned"));
    lblPlanned->setFont(TitleFont(9));
    lblPlanned->setContentsMargins(4, 0, 4, 0);
    column->addWidget(lblPlanned);

    lvTasks = new QTreeView(central);
    lvTasks->setObjectName(QStringLiteral("lvTasks"));
    // The model is owned by the window, not by the view.
    dayModel_ = new DayListModel(this);
    lvTasks->setModel(dayModel_);
    lvTasks->setRootIsDecorated(false);
    lvTasks->setItemsExpandable(false);
    lvTasks->setUniformRowHeights(true);
    // The keyboard's place must show even when the selection hides the
    // current row's own focus mark.
    lvTasks->setStyleSheet(QStringLiteral("QTreeView { border: 1px solid palette(mid); }"
                                          "QTreeView:focus { border: 1px solid palette(highlight); }"));
    lvTasks->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
    // In-place editing of the subject is off. The tick box still works, because flags marks the
    // subject column checkable.
    lvTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTasks->setContextMenuPolicy(Qt::CustomContextMenu);
    lvTasks->header()->setStretchLastSection(false);
    lvTasks->header()->setSectionsMovable(false);
    lvTasks->setColumnWidth(0, 300);
    lvTasks->setColumnWidth(1, 120);
    lvTasks->installEventFilter(this);
    // Both the view, which gets the keys, and its viewport, which gets the mouse, pass their
    // events through this window's filter.
    lvTasks->viewport()->installEventFilter(this);
    notesPanel = new NotesPanel(s_, central);
    connect(notesPanel, &NotesPanel::stepDayRequested, this, [this](int days) {
        // A negative step goes to the day before; zero or more goes to the next day.
        guarded([this, days] { ToolbarClick(days < 0 ? ToolbarYesterday : ToolbarTomorrow); });
    });
    lblSizer = new QSplitter(Qt::Vertical, central);
    lblSizer->setObjectName(QStringLiteral("lblSizer"));
    // Neither the list nor the notes can be dragged down to nothing.
    lblSizer->setChildrenCollapsible(false);
    lblSizer->addWidget(lvTasks);
    lblSizer->addWidget(notesPanel);
    auto* listRow = new QHBoxLayout;
    listRow->setContentsMargins(4, 0, 4, 0);
    listRow->addWidget(lblSizer);
    column->addLayout(listRow, 1);

    // Shown only while another program holds the file and changes wait.
    lblWaiting_ = new QLabel(QStringLiteral("Another program is using the task database: your changes are "
                                            "kept and will be saved as soon as it is free."),
                             central);
    lblWaiting_->setObjectName(QStringLiteral("lblWaiting"));
    lblWaiting_->setWordWrap(true);
    lblWaiting_->setContentsMargins(4, 0, 4, 0);
    lblWaiting_->hide();
    column->addWidget(lblWaiting_);
    // The label's visibility follows the commands' waiting state directly.
    connect(&s_.commands, &TaskCommands::waitingChanged, lblWaiting_, &QWidget::setVisible);

    setCentralWidget(central);
    menuBar()->insertMenu(mnuHelpMenu->menuAction(), notesPanel->mnuNotes);
    createDragArrow();
    wireLayout();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (s_.run.Exiting) {
        event->accept();
        return;
    }
    // The close box keeps the program running.
    event->ignore();
    HideToSystemtray();
}

namespace {

bool notNormal(Qt::WindowStates state)
{
    // Maximised, minimised or full screen counts as not normal.
    return state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen);
}

}  // namespace

void frmMain::rememberNormalGeometry()
{
    // The timer is made on the first call, which comes from the constructor.
    if (!normalCapture_) {
        normalCapture_ = new QTimer(this);
        normalCapture_->setSingleShot(true);
        normalCapture_->setInterval(400);
        connect(normalCapture_, &QTimer::timeout, this, [this] {
            if (!notNormal(windowState()) && pendingNormal_.isValid())
                SetNormalPlacement(pendingNormal_);
        });
    }
    if (notNormal(windowState())) {
        // In a maximised, minimised or full-screen state, the pending geometry is dropped so it
        // never becomes the normal one.
        pendingNormal_ = QRect();
        normalCapture_->stop();
        return;
    }
    pendingNormal_ = QRect(pos(), size());
    // The geometry is stored 400 ms later, and only if the window is still normal by then.
    normalCapture_->start();
}

void frmMain::SetNormalPlacement(const QRect& geometry)
{
    normalPos_ = geometry.topLeft();
    normalSize_ = geometry.size();
}

QPoint frmMain::normalPosition() const
{
    // In a non-normal state, the position remembered from the last normal state is returned;
    // otherwise the current one.
    return notNormal(windowState()) ? normalPos_ : pos();
}

QSize frmMain::normalSize() const
{
    return notNormal(windowState()) ? normalSize_ : size();
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    ApplyLayoutBounds();
    rememberNormalGeometry();
    // A resize also restarts the placement saver; a move only records the normal geometry.
    if (isVisible() && !isMinimized() && !s_.run.Exiting)
        placementSaver_->start();
}

void frmMain::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    rememberNormalGeometry();
}

void frmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        rememberNormalGeometry();
    // A state change, such as leaving the maximised state, also saves the placement once the
    // window is visible and not minimised.
    if (event->type() == QEvent::WindowStateChange && isVisible() && !isMinimized()
        && !s_.run.Exiting)
        placementSaver_->start();
}

}  // namespace tivomar
