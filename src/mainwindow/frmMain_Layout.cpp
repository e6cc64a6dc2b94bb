// The main window's layout: the splitter between the list and the notes,
// the notes panel switch and the topmost state.
#include <QAction>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeView>
#include <QWindow>

#include "base/SettingsFile.h"
#include "base/WindowPlacement.h"
#include "mainwindow/frmMain.h"
#include "notes/NotesPanel.h"
#include "widgets/WindowServices.h"
#include "widgets/X11Windows.h"

namespace tivomar {

namespace {

double dpiY(const QWidget* w)
{
    const QScreen* s = w->screen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}

}  // namespace

int frmMain::notesChrome() const
{
    // What the panel holds besides the editor: its toolbar and frame.
    return qMax(0, notesPanel->sizeHint().height() - notesPanel->rtfNotes->sizeHint().height());
}

int frmMain::outerHeight() const
{
    return frameGeometry().height();
}

int frmMain::NotesHeight() const
{
    return notesPanel->rtfNotes->height();
}

void frmMain::SetNotesHeight(int editorHeight)
{
    const QList<int> sizes = lblSizer->sizes();
    if (sizes.size() != 2)
        return;
    const int total = sizes[0] + sizes[1];
    const int panel = editorHeight + (notesPanel->height() - notesPanel->rtfNotes->height());
    lblSizer->setSizes({total - panel, panel});
}

void frmMain::ApplyLayoutBounds()
{
    // The editor stays between 19 pixels and the window's height less 250.
    const int chrome = notesPanel->isVisible() && notesPanel->rtfNotes->height() > 0
                           ? notesPanel->height() - notesPanel->rtfNotes->height()
                           : notesChrome();
    const int most = qMax(NotesMinimum, outerHeight() - NotesMargin);
    notesPanel->rtfNotes->setMinimumHeight(NotesMinimum);
    notesPanel->setMinimumHeight(NotesMinimum + chrome);
    notesPanel->setMaximumHeight(most + chrome);
    // The splitter does not hand out again what a lowered bound takes
    // from the editor: the list gets it.
    const QList<int> sizes = lblSizer->sizes();
    if (notesPanel->isVisible() && sizes.size() == 2 && sizes[1] > most + chrome) {
        const int total = sizes[0] + sizes[1];
        lblSizer->setSizes({total - (most + chrome), most + chrome});
    }
}

void frmMain::ApplyStoredNotesHeight()
{
    const double twips = s_.settings.ReadNumber(setting::NotesHeight);
    const int px = TwipsToPixels(twips, dpiY(this));
    // Only a height strictly inside the splitter's bounds is taken.
    if (px > NotesMinimum && px < outerHeight() - NotesMargin)
        SetNotesHeight(px);
}

void frmMain::StoreNotesHeight()
{
    s_.settings.WriteSetting(setting::NotesHeight,
                             static_cast<long long>(PixelsToTwips(NotesHeight(), dpiY(this))));
}

void frmMain::wireLayout()
{
    lblSizer->setStretchFactor(0, 1);
    lblSizer->setStretchFactor(1, 0);
    lblSizer->handle(1)->installEventFilter(this);
    lblSizer->handle(1)->setObjectName(QStringLiteral("lblSizerHandle"));
}

bool frmMain::handleSizerEvent(QObject* watched, QEvent* event)
{
    if (watched != lblSizer->handle(1) || event->type() != QEvent::MouseButtonRelease)
        return false;
    StoreNotesHeight();
    return false;
}

void frmMain::ShowNotesPanel(bool visible)
{
    notesPanel->setVisible(visible);
    ApplyLayoutBounds();
}

void frmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) {
        // Not mapped yet. Mapped with "above" already set, the window comes
        // back from hiding lower by the window manager's frame (and is saved
        // there); it is mapped plain and put on top once mapped, below.
        if (QWindow* w = windowHandle())
            w->setFlag(Qt::WindowStaysOnTopHint, false);
        if (!clientLeaderUnnamed_)
            clientLeaderUnnamed_ = UnnameClientLeader();
    }
    ApplyLayoutBounds();
    if (!notesHeightApplied_) {
        notesHeightApplied_ = true;
        ApplyStoredNotesHeight();
    }
    if (!keptOnScreen_) {
        keptOnScreen_ = true;
        // Once the window manager has put its frame around the window.
        QTimer::singleShot(500, this, [this] { KeepOnScreen(); });
    }
    // Once the window is mapped: a state set on the unmapped window is
    // one the window manager does not give up again later.
    QTimer::singleShot(0, this, [this] { SetTopmost(this, mnuAlwaysOnTop->isChecked()); });
    // Shown again from the tray or the hotkey: back to the list.
    if (!event->spontaneous())
        lvTasks->setFocus();
    if (maximizeWhenShown_ && !isMinimized()) {
        QTimer::singleShot(0, this, [this] {
            if (!maximizeWhenShown_)
                return;
            maximizeWhenShown_ = false;
            setWindowState(windowState() | Qt::WindowMaximized);
        });
    }
}

void frmMain::KeepOnScreen()
{
    if (!isVisible() || notNormalState())
        return;
    const QScreen* s = screen();
    if (!s)
        return;
    const QRect frame = frameGeometry();
    const QPoint corner = PullOntoScreen(frame, s->availableGeometry());
    if (corner != frame.topLeft())
        move(corner);
}

void frmMain::SetMainTopmost(bool onTop)
{
    if (mnuAlwaysOnTop->isChecked())
        SetTopmost(this, onTop);
}

void frmMain::SetTopmost(QWidget* form, bool onTop)
{
    if (!form)
        return;
    // The widget's own flags follow, without re-creating (and so hiding)
    // the window; every show puts the window on top again once mapped.
    Qt::WindowFlags flags = form->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    form->overrideWindowFlags(flags);
    // A mapped window is asked through the window manager, so that the
    // platform window keeps its flags (and the window its place); other
    // platforms, and a window not mapped yet, take the flag.
    if (RequestKeptAbove(form, onTop))
        return;
    if (QWindow* w = form->windowHandle())
        w->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

}  // namespace tivomar
