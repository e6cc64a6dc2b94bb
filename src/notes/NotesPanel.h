#pragma once

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QTextEdit>
#include <QUrl>
#include <QWidget>

class QAction;
class QActionGroup;
class QMenu;
class QMimeData;
class QToolBar;

class QTimer;

namespace tivomar {

class NotesPanel;
struct WindowServices;

// The rich-text editor of the notes: holds text and formatting only (no
// pictures), puts plain text and RTF on the clipboard, and hands its own
// keys, link double-clicks and context menu to the panel.
class NotesEdit : public QTextEdit {
    Q_OBJECT
public:
    NotesEdit(NotesPanel& panel, QWidget* parent);

    // The web or mail address under the viewport point, as a URL to open;
    // empty where there is none.
    QUrl LinkAt(const QPoint& viewportPos) const;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    NotesPanel& panel_;
};

// The notes of the selected task below the main list: the formatting
// toolbar ToolbarRTF over the rich-text editor rtfNotes, and the "&Notes"
// menu that also serves as the editor's context menu. Every change is
// stored in the task's record at once.
class NotesPanel : public QWidget {
    Q_OBJECT
public:
    NotesPanel(const WindowServices& services, QWidget* parent);
    ~NotesPanel() override;

    // Fills the editor with the notes of the task with this row key; empty
    // for 0 (none or several tasks selected).
    void LoadNotes(qint64 taskKey);
    // Stores the editor's document into the task it shows.
    void SaveNotes();
    // Typing stores the notes SaveDelayMs after the first unsaved key, not
    // at every key: serialising a long note per keystroke would slow the
    // echo, and a kill loses at most that much typing. Stores now what waits.
    void FlushNotes();
    bool savePending() const;
    static constexpr int SaveDelayMs = 40;
    // Editing follows the main window's single-selection commands.
    void SetEditingEnabled(bool enabled);
    void UpdateFormatButtons();

    // The commands of the menu and the toolbar.
    enum class Attribute { Bold, Italic, Underline, StrikeThru };
    void SetAttribute(Attribute what, bool on);
    void ToggleBullet();
    void SetAlignment(Qt::Alignment align);
    void ChooseColor();
    void ChooseFont();
    void Undo();

    // The clipboard form of a piece of notes: plain text and RTF.
    static QMimeData* MimeForSelection(const QTextCursor& selection);
    // Replaces the cursor's selection with the clipboard form: RTF when
    // there is some, else plain text; never pictures.
    static void InsertMime(QTextCursor& cursor, const QMimeData* source);

    // Web and mail addresses in text: start and length of each.
    struct LinkSpan {
        int start;
        int length;
        QString text;
    };
    static QList<LinkSpan> FindLinks(const QString& text);
    static QUrl LinkUrl(const QString& linkText);

    QToolBar* ToolbarRTF = nullptr;
    QTextEdit* rtfNotes = nullptr;
    QMenu* mnuNotes = nullptr;

    QAction* mnuUndo = nullptr;
    QAction* mnuCut = nullptr;
    QAction* mnuCopy = nullptr;
    QAction* mnuPaste = nullptr;
    QAction* mnuBold = nullptr;
    QAction* mnuItalic = nullptr;
    QAction* mnuUnderline = nullptr;
    QAction* mnuStrikeThru = nullptr;
    QAction* mnuBullet = nullptr;
    QAction* mnuColor = nullptr;
    QAction* mnuFont = nullptr;
    QAction* mnuLeftAlign = nullptr;
    QAction* mnuCenterAlign = nullptr;
    QAction* mnuRightAlign = nullptr;

    bool NotesLoading = false;
    // Notes stored longer than this (in characters of their RTF) are opened
    // only once the user says so: reading them, and storing them at every
    // keystroke, would hold the window for long.
    static qsizetype LargeNotesChars;
    // While typing, the addresses are underlined afresh at most this often.
    static constexpr int TypingLinkLookDelayMs = 150;

signals:
    // Ctrl+Left / Ctrl+Right in the editor: the day before or after.
    void stepDayRequested(int days);

public:
    // The toolbar button of a key ("BOLD", "UNDO", ...).
    QAction* Button(const QString& key) const { return buttons_.value(key); }

private:
    friend class NotesEdit;

    void buildToolbar();
    void buildMenu();
    void onTextChanged();
    void onSelectionChanged();
    void removeEmbeddedObjects();
    void updateLinkLook();
    // The look is drawn after delayMs (0: on the next turn of the events); a
    // shorter delay asked for meanwhile wins.
    void queueLinkLook(int delayMs = 0);
    // Notes where the document changed since the last check for pictures.
    void noteChange(int position, int removed, int added);
    void setUndoEnabled(bool on);
    // Whether the stored notes of taskKey may be shown: asked, with their
    // size, when they are large; false also when another load came first.
    bool mayOpen(qint64 taskKey, qsizetype size, int load);
    // Ctrl+Alt+D / T / G and Ctrl+Left / Right; true when the key was one.
    bool handleEditorKey(QKeyEvent* e);
    // The menu item whose shortcut the key is, or null.
    QAction* shortcutAction(QKeyEvent* e) const;

    const WindowServices& s_;
    qint64 key_ = 0;
    int loads_ = 0;             // LoadNotes calls so far, to see a later one
    QSet<qint64> openedLarge_;  // tasks whose large notes the user opened
    qint64 declinedLarge_ = 0;  // the task whose large notes stay closed
    bool closedNotes_ = false;  // the editor stands for notes not loaded
    QTimer* linkLookTimer_ = nullptr;
    QTimer* saveTimer_ = nullptr;
    // The span of the document changed since the last check for pictures
    // (changeFrom_ < 0: none), so a keystroke does not scan the whole note.
    int changeFrom_ = -1;
    int changeTo_ = -1;
    QHash<QString, QAction*> buttons_;
    QActionGroup* alignButtons_ = nullptr;
    QActionGroup* alignItems_ = nullptr;
    bool removingObjects_ = false;
};

}  // namespace tivomar
