// The settings that apply to windows: column widths, placement, list font,
// font script.
#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTreeView>
#include <QWidget>

#include "app/Application.h"
#include "base/Clock.h"
#include "base/FontScript.h"
#include "base/SettingsFile.h"
#include "base/WindowPlacement.h"
#include "desktop/frmPopUpMenu.h"
#include "mainwindow/frmMain.h"

namespace tivomar {

namespace {

double screenDpiX()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    // With no primary screen, 96 dots per inch is used.
    return s ? s->logicalDotsPerInchX() : 96.0;
}

double screenDpiY()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}

}  // namespace

// All conversions use the primary screen's logical DPI, so a width stored in twips comes back at
// the same physical size under another scaling.
int Application::PixelsToTwipsX(int pixels) const { return PixelsToTwips(pixels, screenDpiX()); }
int Application::PixelsToTwipsY(int pixels) const { return PixelsToTwips(pixels, screenDpiY()); }
int Application::TwipsToPixelsX(double twips) const { return TwipsToPixels(twips, screenDpiX()); }

void Application::LoadSettings()
{
    // A first start joins the user's session ("RunOnStartup" 1 by default);
    // the settings take it out again.
    if (!settings_->exists())
        settings_->CreateDefaultSettings(clock_->today());

    // main_ is used without a check, so this runs only once the main window exists.
    frmMain& f = *main_;
    for (int col = 0; col < 2; ++col) {
        const double w = settings_->ReadNumber(setting::ColumnWidths[col]);
        // A width of zero or less (not set) leaves the view's own column width.
        if (w > 0)
            f.taskList()->setColumnWidth(col, TwipsToPixelsX(w));
    }

    const double run = settings_->ReadNumber(setting::RunOnStartup);
    // Only 1 and 2 pass through; any other value, such as 3 or 1.5, becomes 0.
    ApplyAutostart(run == 1 ? 1 : run == 2 ? 2 : 0);

    // "RTFNotesHeight" is applied by the notes panel.
    const bool notes = settings_->ReadNumber(setting::ViewNotesPanel) == 1;
    f.notesPanelCommand()->setChecked(notes);
    f.ShowNotesPanel(notes);

    const double size = settings_->ReadNumber(setting::ListFontSize);
    // Only these point sizes are taken. A stored 13 or 7 leaves the list's font unchanged.
    for (int allowed : {8, 9, 10, 11, 12, 14}) {
        if (size == allowed) {
            QFont font = f.taskList()->font();
            font.setPointSize(allowed);
            f.taskList()->setFont(font);
        }
    }

    const double charset = settings_->ReadNumber(setting::FontScript);
    // Values above 0 up to 10 are rounded, so 2.6 gives 3. Zero, negative or larger values give 0.
    run_.FontScriptIndex = (charset > 0 && charset <= 10) ? qRound(charset) : 0;
}

void Application::SaveColumnWidths()
{
    if (!main_)
        return;
    for (int col = 0; col < 2; ++col) {
        settings_->WriteSetting(setting::ColumnWidths[col],
                                static_cast<long long>(PixelsToTwipsX(main_->taskList()->columnWidth(col))));
    }
}

void Application::RestoreWindowPlacement(QWidget* form)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, a 1024×768 area is assumed.
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The frame is known only once the window manager has framed the
    // window; the main window pulls itself back on screen after showing.
    const QSize frame = form->frameGeometry().size() - form->size();
    const WindowPlacementPlan plan =
        PlanWindowPlacement(*settings_, form->objectName(), form->size(), avail, frame);
    form->resize(plan.normalGeometry.size());
    form->move(plan.normalGeometry.topLeft());
    // The main window records its normal geometry and defers maximizing until it is shown. Other
    // forms get the maximized state at once.
    auto* main = qobject_cast<frmMain*>(form);
    if (main)
        main->SetNormalPlacement(plan.normalGeometry);
    if (plan.maximize && main)
        main->MaximizeWhenShown();
    else if (plan.maximize)
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
}

void Application::SaveWindowPlacement(QWidget* form, bool positionOnly)
{
    QRect normal(form->pos(), form->size());
    // For the main window its recorded normal position and size are saved rather than the current
    // geometry, so a maximized window keeps its restored size.
    if (auto* f = qobject_cast<frmMain*>(form))
        normal = QRect(f->normalPosition(), f->normalSize());
    StoreWindowPlacement(*settings_, form->objectName(), normal,
                         form->windowState() & Qt::WindowMaximized, positionOnly);
}

void Application::ApplyFontScript(QWidget* form)
{
    tivomar::ApplyFontScript(form, run_.FontScriptIndex);
}

void Application::ApplyFontScriptToMainWindows()
{
    // Other windows take the script when they are next opened.
    if (!main_)
        return;
    ApplyFontScript(main_.get());
    ApplyFontScript(popUp_.get());
    // The list's viewport is repainted so rows already drawn take the new font.
    main_->taskList()->viewport()->update();
}

}  // namespace tivomar
