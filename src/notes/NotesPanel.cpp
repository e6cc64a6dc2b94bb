/*
 * Builds the notes panel around one rich-text editor for the selected task, with a formatting
 * toolbar and a "&Notes" menu whose items are paired with buttons so both run the same command.
 * LoadNotes first flushes pending typing, then reads the new task's notes (text still waiting to
 * be written wins over the database), asks before opening large ones, and rebuilds the document
 * with a fresh undo history. Typing starts a single-shot save timer, and SaveNotes writes the
 * whole document as RTF through the task commands; FlushNotes runs before any other command. The
 * document's change notifications track the edited span so embedded objects are stripped only
 * there, and a second timer redraws the link look.
 */
#include "notes/NotesPanel.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTimer>
#include <QTreeWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/DateText.h"
#include "base/Prompter.h"
#include "base/RunState.h"
#include "widgets/WindowServices.h"
#include "base/Clock.h"
#include "widgets/Icons.h"
#include "widgets/MessageBoxes.h"
#include "notes/RtfReader.h"
#include "notes/RtfWriter.h"
#include "commands/TaskCommands.h"
#include "store/TaskDatabase.h"

#include <algorithm>

namespace tivomar {

namespace {

// One toolbar button: key is both the action's object name and its lookup key in buttons_, and
// separatorAfter puts a separator right after it.
struct ButtonDef {
    const char* key;
    const char* tip;
    const char* icon;
    bool checkable;
    bool separatorAfter;
};

// Listed in toolbar order; keys ending in "ALIGN" also join the exclusive alignment button group.
constexpr ButtonDef kButtons[] = {
    {"UNDO", "Undo", "UNDO", false, true},
    {"BOLD", "Bold", "BOLD", true, false},
    {"ITALIC", "Italic", "ITALIC", true, false},
    {"UNDERLINE", "Underline", "UNDERLINE", true, false},
    {"STRIKETHRU", "Strike Through", "STRIKETHRU", true, false},
    {"BULLET", "Bullet", "BULLET", true, true},
    {"FONTCOLOR", "Change font color", "FONTCOLOR", false, false},
    {"FONT", "Select font", "FONT", false, true},
    {"LEFTALIGN", "Left alignment", "LEFTALIGN", true, false},
    {"CENTERALIGN", "Center alignment", "CENTERALIGN", true, false},
    {"RIGHTALIGN", "Right alignment", "RIGHTALIGN", true, true},
    {"CUT", "Cut", "CUT", false, false},
    {"COPY", "Copy", "COPY", false, false},
    {"PASTE", "Paste", "PASTE", false, false},
};

}  // namespace

// buildMenu must run before buildToolbar, since buildToolbar copies button icons onto the menu
// items and connects them, which needs the mnu* actions to exist.
NotesPanel::NotesPanel(const WindowServices& services, QWidget* parent) : QWidget(parent), s_(services)
{
    setObjectName(QStringLiteral("lblDesign"));
    ToolbarRTF = new QToolBar(this);
    ToolbarRTF->setObjectName(QStringLiteral("ToolbarRTF"));
    ToolbarRTF->setIconSize(QSize(16, 16));
    auto* editor = new NotesEdit(*this, this);
    rtfNotes = editor;
    rtfNotes->setObjectName(QStringLiteral("rtfNotes"));
    // The editor stays disabled until SetEditingEnabled turns it on.
    rtfNotes->setEnabled(false);
    rtfNotes->setContextMenuPolicy(Qt::CustomContextMenu);
    mnuNotes = new QMenu(QStringLiteral("&Notes"), this);
    mnuNotes->setObjectName(QStringLiteral("mnuNotes"));
    buildMenu();
    buildToolbar();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(ToolbarRTF);
    column->addWidget(rtfNotes, 1);

    linkLookTimer_ = new QTimer(this);
    linkLookTimer_->setSingleShot(true);
    connect(linkLookTimer_, &QTimer::timeout, this, [this] { updateLinkLook(); });
    saveTimer_ = new QTimer(this);
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(SaveDelayMs);
    connect(saveTimer_, &QTimer::timeout, this, &NotesPanel::SaveNotes);
    // Every other change and read of the tasks sees the text typed so far.
    connect(&s_.commands, &TaskCommands::aboutToRun, this, &NotesPanel::FlushNotes);
    connect(rtfNotes->document(), &QTextDocument::contentsChange, this, &NotesPanel::noteChange);
    connect(rtfNotes, &QTextEdit::textChanged, this, &NotesPanel::onTextChanged);
    connect(rtfNotes, &QTextEdit::cursorPositionChanged, this, &NotesPanel::onSelectionChanged);
    connect(rtfNotes, &QTextEdit::selectionChanged, this, &NotesPanel::onSelectionChanged);
    connect(rtfNotes, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        mnuNotes->popup(rtfNotes->viewport()->mapToGlobal(p));
    });
    // Starts with undo off and, with no selection yet, cut and copy disabled.
    setUndoEnabled(false);
    onSelectionChanged();
}

NotesPanel::~NotesPanel() = default;

void NotesPanel::buildMenu()
{
    // Creates one menu action; a shortcut also registers the action on the editor so its keys work
    // while typing there.
    auto item = [this](const char* name, const QString& caption, bool checkable,
                       const QKeySequence& shortcut = {}) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(checkable);
        if (!shortcut.isEmpty()) {
            // Only while the editor has the focus: the main window's keys stay theirs.
            a->setShortcut(shortcut);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            rtfNotes->addAction(a);
        }
        mnuNotes->addAction(a);
        return a;
    };
    mnuUndo = item("mnuUndo", QStringLiteral("&Undo"), false);
    mnuNotes->addSeparator();
    mnuCut = item("mnuCut", QStringLiteral("Cu&t"), false);
    mnuCopy = item("mnuCopy", QStringLiteral("&Copy"), false);
    mnuPaste = item("mnuPaste", QStringLiteral("&Paste"), false);
    mnuNotes->addSeparator();
    mnuBold = item("mnuBold", QStringLiteral("&Bold"), true, QKeySequence(Qt::CTRL | Qt::Key_B));
    mnuItalic = item("mnuItalic", QStringLiteral("&Italic"), true, QKeySequence(Qt::CTRL | Qt::Key_I));
    mnuUnderline = item("mnuUnderline", QStringLiteral("&Underline"), true,
                        QKeySequence(Qt::CTRL | Qt::Key_U));
    mnuStrikeThru = item("mnuStrikeThru", QStringLiteral("&Strike Through"), true,
                         QKeySequence(Qt::CTRL | Qt::Key_K));
    mnuBullet = item("mnuBullet", QStringLiteral("Bull&et"), true);
    mnuNotes->addSeparator();
    mnuColor = item("mnuColor", QStringLiteral("&Color"), false);
    mnuFont = item("mnuFont", QStringLiteral("&Font"), false, QKeySequence(Qt::CTRL | Qt::Key_F));
    mnuNotes->addSeparator();
    mnuLeftAlign = item("mnuLeftAlign", QStringLiteral("&Left Alignment"), true);
    mnuCenterAlign = item("mnuCenterAlign", QStringLiteral("Center &Alignment"), true);
    mnuRightAlign = item("mnuRightAlign", QStringLiteral("&Right Alignment"), true);
    // The menu's alignment items form their own exclusive group, separate from the toolbar's
    // alignment buttons.
    alignItems_ = new QActionGroup(this);
    alignItems_->setExclusive(true);
    for (QAction* a : {mnuLeftAlign, mnuCenterAlign, mnuRightAlign})
        alignItems_->addAction(a);
}

void NotesPanel::buildToolbar()
{
    alignButtons_ = new QActionGroup(this);
    alignButtons_->setExclusive(true);
    for (const ButtonDef& d : kButtons) {
        const QString key = QLatin1String(d.key);
        auto* a = new QAction(CommandIcon(QLatin1String(d.icon)), QLatin1String(d.tip), ToolbarRTF);
        a->setObjectName(key);
        a->setToolTip(QLatin1String(d.tip));
        a->setCheckable(d.checkable);
        ToolbarRTF->addAction(a);
        if (d.separatorAfter)
            ToolbarRTF->addSeparator();
        buttons_.insert(key, a);
        if (key.endsWith(QLatin1String("ALIGN")))
            alignButtons_->addAction(a);
    }

    // Menu item and toolbar button run the same command.
    const std::pair<const char*, QAction*> twins[] = {
        {"UNDO", mnuUndo},           {"BOLD", mnuBold},           {"ITALIC", mnuItalic},
        {"UNDERLINE", mnuUnderline}, {"STRIKETHRU", mnuStrikeThru}, {"BULLET", mnuBullet},
        {"FONTCOLOR", mnuColor},     {"FONT", mnuFont},           {"LEFTALIGN", mnuLeftAlign},
        {"CENTERALIGN", mnuCenterAlign}, {"RIGHTALIGN", mnuRightAlign}, {"CUT", mnuCut},
        {"COPY", mnuCopy},           {"PASTE", mnuPaste},
    };
    // Each menu item takes the icon of the button that has the same key.
    for (const auto& [key, item] : twins) {
        QAction* button = buttons_.value(QLatin1String(key));
        item->setIcon(button->icon());
    }
    // Undo is connected directly rather than through on, because Undo refreshes the format buttons
    // itself.
    for (QAction* a : {mnuUndo, Button(QStringLiteral("UNDO"))})
        connect(a, &QAction::triggered, this, &NotesPanel::Undo);
    // Wraps a command so the format buttons are refreshed after every run, from menu or toolbar
    // alike.
    auto on = [this](QAction* a, auto fn) {
        connect(a, &QAction::triggered, this, [this, fn](bool checked) {
            fn(checked);
            UpdateFormatButtons();
        });
    };
    const std::pair<Attribute, std::pair<QAction*, QAction*>> attributes[] = {
        {Attribute::Bold, {mnuBold, Button(QStringLiteral("BOLD"))}},
        {Attribute::Italic, {mnuItalic, Button(QStringLiteral("ITALIC"))}},
        {Attribute::Underline, {mnuUnderline, Button(QStringLiteral("UNDERLINE"))}},
        {Attribute::StrikeThru, {mnuStrikeThru, Button(QStringLiteral("STRIKETHRU"))}},
    };
    for (const auto& [what, pair] : attributes) {
        // A plain copy is captured, since a lambda cannot capture a structured binding before
        // C++20.
        const Attribute w = what;
        for (QAction* a : {pair.first, pair.second})
            on(a, [this, w](bool checked) { SetAttribute(w, checked); });
    }
    for (QAction* a : {mnuBullet, Button(QStringLiteral("BULLET"))})
        on(a, [this](bool) { ToggleBullet(); });
    const std::pair<Qt::Alignment, std::pair<QAction*, QAction*>> aligns[] = {
        {Qt::AlignLeft, {mnuLeftAlign, Button(QStringLiteral("LEFTALIGN"))}},
        {Qt::AlignHCenter, {mnuCenterAlign, Button(QStringLiteral("CENTERALIGN"))}},
        {Qt::AlignRight, {mnuRightAlign, Button(QStringLiteral("RIGHTALIGN"))}},
    };
    for (const auto& [align, pair] : aligns) {
        const Qt::Alignment al = align;
        for (QAction* a : {pair.first, pair.second})
            on(a, [this, al](bool) { SetAlignment(al); });
    }
    for (QAction* a : {mnuColor, Button(QStringLiteral("FONTCOLOR"))})
        on(a, [this](bool) { ChooseColor(); });
    for (QAction* a : {mnuFont, Button(QStringLiteral("FONT"))})
        on(a, [this](bool) { ChooseFont(); });
    for (QAction* a : {mnuCut, Button(QStringLiteral("CUT"))})
        on(a, [this](bool) { rtfNotes->cut(); });
    for (QAction* a : {mnuCopy, Button(QStringLiteral("COPY"))})
        on(a, [this](bool) { rtfNotes->copy(); });
    for (QAction* a : {mnuPaste, Button(QStringLiteral("PASTE"))})
        on(a, [this](bool) { rtfNotes->paste(); });
}

// Not const, so the threshold can be changed at run time.
qsizetype NotesPanel::LargeNotesChars = 2'000'000;

// Small notes, or a task already opened in this panel's lifetime, pass without a question, and the
// declined task fails without one. Example: a 3,000,000-character note asks; "yes" adds the key to
// openedLarge_ so later loads of that task skip the question.
bool NotesPanel::mayOpen(qint64 taskKey, qsizetype size, int load)
{
    if (size <= LargeNotesChars || openedLarge_.contains(taskKey))
        return true;
    if (taskKey == declinedLarge_)
        return false;
    const QString question =
        QStringLiteral("The notes of this task are %1. Opening them can keep Tivomar busy for a while. "
                       "Open them now?")
            .arg(QLocale().formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat));
    const bool open = s_.prompts.ask(question);
    // Another task may have been loaded while the question was open.
    if (load != loads_)
        return false;
    if (open)
        openedLarge_.insert(taskKey);
    else
        declinedLarge_ = taskKey;
    return open;
}

void NotesPanel::LoadNotes(qint64 taskKey)
{
    // What was typed belongs to the task shown so far.
    FlushNotes();
    // Numbers this load, so a later call made while the large-notes question is open can be told
    // apart.
    const int load = ++loads_;
    // A question is asked before anything changes, so the editor stays as
    // it is until the answer; the notes are read again after it.
    // Text still waiting for the file is newer than what it holds.
    const auto read = [this](qint64 key) {
        std::optional<QString> text = s_.commands.waitingNotes(key);
        return text ? text : s_.db.TaskNotesByKey(key);
    };
    // A key of 0 or below reads nothing and leaves the editor empty.
    std::optional<QString> stored = taskKey > 0 ? read(taskKey) : std::nullopt;
    bool closed = false;
    // A "no" holds while the same task stays selected (refreshes included);
    // once another task was shown, it is asked once more.
    if (taskKey > 0 && taskKey != declinedLarge_)
        declinedLarge_ = 0;
    if (stored && stored->size() > LargeNotesChars) {
        closed = !mayOpen(taskKey, stored->size(), load);
        if (load != loads_)
            return;
        // Read again after the answer rather than reusing the first read.
        stored = closed ? std::nullopt : read(taskKey);
    }

    // NotesLoading keeps onTextChanged and SaveNotes from treating the rebuild as typing.
    NotesLoading = true;
    key_ = taskKey;
    QTextDocument* doc = rtfNotes->document();
    doc->clear();
    // A fresh caret: no bullet, left aligned, no character attributes.
    QTextCursor caret(doc);
    // Clearing the document alone would leave the caret's block and character formats in place for
    // the first keystroke.
    caret.setBlockFormat(QTextBlockFormat());
    caret.setBlockCharFormat(QTextCharFormat());
    rtfNotes->setTextCursor(caret);
    rtfNotes->setCurrentCharFormat(QTextCharFormat());
    // Notes left closed are not shown, and nothing typed may replace them.
    closedNotes_ = closed;
    rtfNotes->setReadOnly(closed);
    rtfNotes->setPlaceholderText(closed ? QStringLiteral("These notes are large and were not opened. Select the "
                                                         "task again to open them.")
                                        : QString());

    if (stored) {
        LoadNotesText(*stored, doc);
        rtfNotes->moveCursor(QTextCursor::Start);
    }
    // Undo must not reach back into another task's notes.
    doc->clearUndoRedoStacks();
    setUndoEnabled(false);
    queueLinkLook();
    onSelectionChanged();
    // Drops the change span gathered while the document was rebuilt.
    changeFrom_ = -1;
    NotesLoading = false;
}

// Only a running timer means unsaved typing; otherwise there is nothing to store.
void NotesPanel::FlushNotes()
{
    if (!saveTimer_->isActive())
        return;
    saveTimer_->stop();
    SaveNotes();
}

bool NotesPanel::savePending() const
{
    return saveTimer_->isActive();
}

void NotesPanel::SaveNotes()
{
    saveTimer_->stop();
    // Nothing is written while loading, with no task, or when the editor stands for notes left
    // closed, so an empty editor never overwrites them.
    if (NotesLoading || key_ <= 0 || closedNotes_)
        return;
    // The whole document in one write: SQLite has no 64000-character limit.
    // A file another program holds keeps the text waiting, never drops it.
    s_.commands.SaveNotes(key_, DocumentToRtf(*rtfNotes->document()));
}

void NotesPanel::SetEditingEnabled(bool enabled)
{
    rtfNotes->setEnabled(enabled);
    ToolbarRTF->setEnabled(enabled);
    mnuNotes->setEnabled(enabled);
}

// Example: 120 ms left and 150 asked keeps the running timer; 0 asked restarts it at 0.
void NotesPanel::queueLinkLook(int delayMs)
{
    // Never from inside the document's own edit (its change notification):
    // the editor's selections may not change until the edit is finished.
    if (linkLookTimer_->isActive() && linkLookTimer_->remainingTime() <= delayMs)
        return;
    linkLookTimer_->start(delayMs);
}

// Grows one span over all changes since the last scan. Example: span 10..15, 3 characters inserted
// at 12 give changeTo_ max(15, 15+3) = 18 and changeFrom_ stays 10.
void NotesPanel::noteChange(int position, int removed, int added)
{
    if (changeFrom_ < 0) {
        changeFrom_ = position;
        changeTo_ = position + added;
        return;
    }
    // The span so far moves with a change made before its end.
    changeTo_ = position < changeTo_ ? std::max(position + added, changeTo_ + added - removed)
                                     : position + added;
    changeFrom_ = std::min(changeFrom_, position);
}

void NotesPanel::onTextChanged()
{
    // Removing objects changes the text again; this guard stops that change from re-entering the
    // handler.
    if (removingObjects_)
        return;
    // Drawn at most every so often while typing: redrawing every address of
    // a long note at each keystroke would cost more than storing it.
    queueLinkLook(TypingLinkLookDelayMs);
    // Startup and loading changes neither save nor mark undo, and the span they produced is
    // discarded.
    if (s_.run.StartingUp || NotesLoading) {
        changeFrom_ = -1;
        return;
    }
    // Objects are stripped before the save is scheduled, so the stored RTF never holds them.
    removeEmbeddedObjects();
    setUndoEnabled(true);
    // Started only when idle: the first unsaved key sets the deadline and later keys do not push
    // it back.
    if (!saveTimer_->isActive())
        saveTimer_->start();
}

void NotesPanel::removeEmbeddedObjects()
{
    QTextDocument* doc = rtfNotes->document();
    // Only the span that changed can hold a new picture.
    const int from = std::max(0, changeFrom_);
    const int to = changeFrom_ < 0 ? doc->characterCount() : std::min(changeTo_, doc->characterCount());
    changeFrom_ = -1;
    QList<int> objects;  // positions of object characters
    // Visits only blocks reaching into the span and skips fragments wholly outside it.
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.position() + f.length() <= from || f.position() >= to)
                continue;
            const QString text = f.text();
            for (int i = 0; i < text.size(); ++i) {
                if (text.at(i) == QChar::ObjectReplacementCharacter)
                    objects.append(f.position() + i);
            }
        }
    }
    if (objects.isEmpty())
        return;
    removingObjects_ = true;
    QTextCursor c(doc);
    // Part of the change that brought them in, so one undo takes back both.
    c.joinPreviousEditBlock();
    // Removed back to front, so each removal leaves the earlier collected positions valid.
    for (auto it = objects.crbegin(); it != objects.crend(); ++it) {
        c.setPosition(*it);
        c.setPosition(*it + 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    c.endEditBlock();
    removingObjects_ = false;
    queueLinkLook();
    // Focus returns to the editor after the objects are taken out.
    rtfNotes->setFocus();
}

void NotesPanel::setUndoEnabled(bool on)
{
    mnuUndo->setEnabled(on);
    Button(QStringLiteral("UNDO"))->setEnabled(on);
}

void NotesPanel::Undo()
{
    // Posted, so the change the undo makes arrives after the command is
    // disabled and enables it again.
    QTimer::singleShot(0, rtfNotes, [this] { rtfNotes->undo(); });
    // Disabled at once; the posted undo's own change enables it again through onTextChanged.
    setUndoEnabled(false);
    UpdateFormatButtons();
}

void NotesPanel::onSelectionChanged()
{
    UpdateFormatButtons();
    // Cut and copy make sense only with a selection, in both menu and toolbar.
    const bool any = rtfNotes->textCursor().hasSelection();
    for (QAction* a : {mnuCut, mnuCopy, Button(QStringLiteral("CUT")), Button(QStringLiteral("COPY"))})
        a->setEnabled(any);
}

bool NotesPanel::handleEditorKey(QKeyEvent* e)
{
    // Masked to the four modifiers so that keypad and similar flags do not break the comparisons
    // below.
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    // Exactly Ctrl with Left or Right asks for the previous (-1) or next (+1) day instead of
    // moving by word.
    if (mods == Qt::ControlModifier && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)) {
        emit stepDayRequested(e->key() == Qt::Key_Left ? -1 : 1);
        return true;
    }
    // Only exactly Ctrl+Alt goes on to the date and time keys; anything else is left to the
    // editor.
    if (mods != (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const QDateTime now = s_.clock.now();
    const QLocale locale;
    const QString date = DateText(now.date(), locale);
    const QString time = TimeText(now.time(), locale);
    QString text;
    switch (e->key()) {
    case Qt::Key_D: text = date; break;
    case Qt::Key_T: text = time; break;
    // G inserts the time, a space, then the date, both from the clock in the current locale.
    case Qt::Key_G: text = time + QLatin1Char(' ') + date; break;
    // Other Ctrl+Alt keys return false so the editor handles them as usual.
    default: return false;
    }
    rtfNotes->textCursor().insertText(text);
    return true;
}

// Finds the editor action whose shortcut equals the pressed key; only menu items given a shortcut
// in buildMenu are added to the editor.
QAction* NotesPanel::shortcutAction(QKeyEvent* e) const
{
    const QKeySequence pressed(e->keyCombination());
    for (QAction* a : rtfNotes->actions()) {
        if (!a->shortcut().isEmpty() && a->shortcut() == pressed)
            return a;
    }
    return nullptr;
}

}  // namespace tivomar
