#pragma once

#include <QWidget>

class QMenu;
class QTextEdit;
class QToolBar;

namespace tivomar {

class Application;

// The notes of the selected task below the main list: the formatting
// toolbar ToolbarRTF over the rich-text editor rtfNotes, and the "&Notes"
// menu that also serves as the editor's context menu. Every change is
// stored in the task's record at once.
class NotesPanel : public QWidget {
    Q_OBJECT
public:
    NotesPanel(Application& app, QWidget* parent);
    ~NotesPanel() override;

    // Fills the editor with the notes of the main list's one selected task;
    // empty with none or several selected.
    void LoadNotes();
    // Stores the editor's document into the selected task.
    void SaveNotes();
    // Editing follows the main window's single-selection commands.
    void SetEditingEnabled(bool enabled);
    void UpdateFormatButtons();

    QToolBar* ToolbarRTF = nullptr;
    QTextEdit* rtfNotes = nullptr;
    QMenu* mnuNotes = nullptr;

    bool NotesLoading = false;

private:
    Application& app_;
};

}  // namespace tivomar
