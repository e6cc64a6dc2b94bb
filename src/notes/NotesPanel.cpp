#include "notes/NotesPanel.h"

#include <QMenu>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/Application.h"

namespace tivomar {

NotesPanel::NotesPanel(Application& app, QWidget* parent) : QWidget(parent), app_(app)
{
    setObjectName(QStringLiteral("lblDesign"));
    ToolbarRTF = new QToolBar(this);
    ToolbarRTF->setObjectName(QStringLiteral("ToolbarRTF"));
    rtfNotes = new QTextEdit(this);
    rtfNotes->setObjectName(QStringLiteral("rtfNotes"));
    rtfNotes->setEnabled(false);
    mnuNotes = new QMenu(QStringLiteral("&Notes"), this);
    mnuNotes->setObjectName(QStringLiteral("mnuNotes"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(ToolbarRTF);
    column->addWidget(rtfNotes, 1);
}

NotesPanel::~NotesPanel() = default;

void NotesPanel::LoadNotes() {}

void NotesPanel::SaveNotes() {}

void NotesPanel::SetEditingEnabled(bool enabled)
{
    rtfNotes->setEnabled(enabled);
    ToolbarRTF->setEnabled(enabled);
}

void NotesPanel::UpdateFormatButtons() {}

}  // namespace tivomar
