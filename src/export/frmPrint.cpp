/*
 * Builds the print dialog and acts as the host of its PrintExport driver. A button click goes
 * through runAction, which checks the dates, marks the pending preview or print request and starts
 * the driver. The driver then calls back into the dialog for the save path, the file to open,
 * preview and print, and the start and end of writing. The choices are loaded from the settings
 * file when the dialog is built and written back once, when it closes. Closing or the
 * application's exit during a long write becomes an ExportStopped throw from keepResponsive.
 */
#include "export/frmPrint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

#include "base/Clock.h"
#include "base/RunState.h"
#include "base/SettingsFile.h"
#include "store/TaskDatabase.h"
#include "widgets/DesktopServices.h"
#include "widgets/DialogBanner.h"
#include "widgets/Icons.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Named.h"

namespace tivomar {

namespace {

const QString kHtmlFilter = QStringLiteral("HTML files (*.html *.htm)");
// The least time between two passes of the event loop while a document is written; calls in
// between only check whether to stop.
constexpr int kEventsEveryMs = 50;

// A push button with name as its object name and a bold copy of its own font.
QPushButton* boldButton(const QString& text, const char* name, QWidget* parent)
{
    auto* b = named(new QPushButton(text, parent), name);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

}  // namespace

frmPrint::frmPrint(const WindowServices& services, QWidget* owner)
    : TivomarDialog(services, owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                         | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(QStringLiteral("Print"));
    buildControls();

    // The host is this dialog's private base, reachable from inside a member. The driver is made
    // after the controls exist and before the options are loaded.
    PrintExportHost& host = *this;
    exporter_ = std::make_unique<PrintExport>(services_.db, services_.settings, services_.clock,
                                              services_.prompts, host);

    // Load.
    LoadPrintOptions();
    // Both pickers start at today, so the range is a single day until changed.
    const QDate today = services_.clock.today();
    dtDate->setDate(today);
    dtDate2->setDate(today);
    FinishLoad();
}

frmPrint::~frmPrint() = default;

void frmPrint::buildControls()
{
    const DialogBanner banner = MakeDialogBanner(this, QStringLiteral("Print"), "lblAdvancedExport",
                                                 "lblAdvancedExportShaddow", CommandIcon(QStringLiteral("PRINT")),
                                                 "imgPrintIconBig");
    lblDesign = banner.strip;
    lblDesign->setObjectName(QStringLiteral("lblDesign"));
    lblAdvancedExport = banner.title;
    lblAdvancedExportShaddow = banner.shadow;
    imgPrintIconBig = banner.picture;
    lnDesign = named(new QFrame(this), "lnDesign(2)");
    lnDesign->setFrameShape(QFrame::HLine);
    lnDesign->setFrameShadow(QFrame::Sunken);

    // What to print.
    fraOutput = named(new QGroupBox(QStringLiteral("What to print"), this), "fraOutput");
    optTodayToDoList = named(new QRadioButton(QStringLiteral("&Today To-Do List"), fraOutput), "optTodayToDoList");
    optRange = named(new QRadioButton(QStringLiteral("&Range"), fraOutput), "optRange");
    // The choice between today and a range is not among the loaded settings, so each opening
    // starts on today's list.
    optTodayToDoList->setChecked(true);
    auto picker = [this](const char* name) {
        auto* p = named(new QDateEdit(fraOutput), name);
        p->setCalendarPopup(true);
        return p;
    };
    dtDate = picker("dtDate");
    lblTo = named(new QLabel(QStringLiteral("to"), fraOutput), "lblTo");
    dtDate2 = picker("dtDate2");
    auto* outputLayout = new QVBoxLayout(fraOutput);
    outputLayout->addWidget(optTodayToDoList);
    outputLayout->addWidget(optRange);
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(dtDate);
    rangeRow->addWidget(lblTo);
    rangeRow->addWidget(dtDate2);
    outputLayout->addLayout(rangeRow);

    // Filter.
    fraFilter = named(new QGroupBox(QStringLiteral("Filter"), this), "fraFilter");
    cmbFilterDoneUndone = named(new QComboBox(fraFilter), "cmbFilterDoneUndone");
    // The item order is the stored filter value and options.filter: 0 all, 1 undone, 2 done.
    cmbFilterDoneUndone->addItems({QStringLiteral("All tasks"), QStringLiteral("Only undone tasks"),
                                   QStringLiteral("Only done tasks")});
    (new QVBoxLayout(fraFilter))->addWidget(cmbFilterDoneUndone);

    // Columns.
    fraColumns = named(new QGroupBox(QStringLiteral("Columns"), this), "fraColumns");
    chkCheckbox = named(new QCheckBox(QStringLiteral("&Done/undone checkbox"), fraColumns), "chkCheckbox");
    chkPriority = named(new QCheckBox(QStringLiteral("&Priority"), fraColumns), "chkPriority");
    chkType = named(new QCheckBox(QStringLiteral("&Category"), fraColumns), "chkType");
    auto* columnsLayout = new QVBoxLayout(fraColumns);
    for (QCheckBox* c : {chkCheckbox, chkPriority, chkType})
        columnsLayout->addWidget(c);

    // Options.
    fraOptions = named(new QGroupBox(QStringLiteral("Options"), this), "fraOptions");
    lblFontSize = named(new QLabel(QStringLiteral("Font size:"), fraOptions), "lblFontSize");
    cmbFontSize = named(new QComboBox(fraOptions), "cmbFontSize");
    lblHeadingSize = named(new QLabel(QStringLiteral("Headings size:"), fraOptions), "lblHeadingSize");
    cmbHeadingSize = named(new QComboBox(fraOptions), "cmbHeadingSize");
    lblFontSize->setBuddy(cmbFontSize);
    lblHeadingSize->setBuddy(cmbHeadingSize);
    chkNotes = named(new QCheckBox(QStringLiteral("&Include task notes"), fraOptions), "chkNotes");
    chkStripFormatting =
        named(new QCheckBox(QStringLiteral("&Remove Notes Formatting"), fraOptions), "chkStripFormatting");
    auto* optionsLayout = new QGridLayout(fraOptions);
    optionsLayout->addWidget(lblFontSize, 0, 0);
    optionsLayout->addWidget(cmbFontSize, 0, 1);
    optionsLayout->addWidget(lblHeadingSize, 1, 0);
    optionsLayout->addWidget(cmbHeadingSize, 1, 1);
    optionsLayout->addWidget(chkNotes, 2, 0, 1, 2);
    optionsLayout->addWidget(chkStripFormatting, 3, 0, 1, 2);

    // Print.
    fraPrint = named(new QGroupBox(QStringLiteral("Print"), this), "fraPrint");
    cmdPreview = boldButton(QStringLiteral("Pre&view"), "cmdPreview", fraPrint);
    cmdPrint = boldButton(QStringLiteral("&Print"), "cmdPrint", fraPrint);
    cmdSaveToHtml = boldButton(QStringLiteral("&Save to HTML"), "cmdSaveToHtml", fraPrint);
    auto* printLayout = new QVBoxLayout(fraPrint);
    for (QPushButton* b : {cmdPreview, cmdPrint, cmdSaveToHtml})
        printLayout->addWidget(b);
    cmdClose = named(new QPushButton(QStringLiteral("&Close"), this), "cmdClose");
    cmdPrint->setDefault(true);

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(fraOutput);
    left->addWidget(fraFilter);
    left->addWidget(fraColumns);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(fraOptions);
    right->addWidget(fraPrint);
    right->addStretch();
    right->addWidget(cmdClose, 0, Qt::AlignRight);
    columns->addLayout(left);
    columns->addLayout(right);
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 10);
    body->setSpacing(0);
    body->addWidget(lblDesign);
    body->addWidget(lnDesign);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(10, 10, 10, 0);
    inner->addLayout(columns);
    body->addLayout(inner);
    // The dialog takes the size its layout asks for and cannot be resized.
    body->setSizeConstraint(QLayout::SetFixedSize);

    // Clicks and, through the event filter, keys both run ApplyOptionRule, which enables the date
    // pickers only for a range.
    connect(optTodayToDoList, &QRadioButton::clicked, this, &frmPrint::ApplyOptionRule);
    connect(optRange, &QRadioButton::clicked, this, &frmPrint::ApplyOptionRule);
    optTodayToDoList->installEventFilter(this);
    optRange->installEventFilter(this);
    connect(chkNotes, &QCheckBox::toggled, this, &frmPrint::ApplyNotesRule);
    connect(cmdPreview, &QPushButton::clicked, this, &frmPrint::cmdPreview_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmPrint::cmdPrint_Click);
    connect(cmdSaveToHtml, &QPushButton::clicked, this, &frmPrint::cmdSaveToHtml_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

void frmPrint::LoadPrintOptions()
{
    // The texts are parsed as numbers when loading and by chosenOptions, so each must stay a plain
    // integer.
    cmbFontSize->addItems({QStringLiteral("16"), QStringLiteral("12"), QStringLiteral("10"), QStringLiteral("9"),
                           QStringLiteral("8")});
    cmbHeadingSize->addItems({QStringLiteral("H1"), QStringLiteral("H2"), QStringLiteral("H3"),
                              QStringLiteral("H4"), QStringLiteral("H5"), QStringLiteral("H6")});

    SettingsFile& settings = services_.settings;
    // The column settings are stored inverted: 0 shows a column, and any other number hides it.
    chkCheckbox->setChecked(settings.ReadNumber(setting::ExportNoColDone) == 0);
    chkPriority->setChecked(settings.ReadNumber(setting::ExportNoColPriority) == 0);
    chkType->setChecked(settings.ReadNumber(setting::ExportNoColType) == 0);
    chkNotes->setChecked(settings.ReadFlag(setting::ExportIncludeNotes));
    chkStripFormatting->setChecked(settings.ReadFlag(setting::ExportRemoveFormatting));
    // setChecked emits toggled only on a change, so the rule is applied here for a box that stays
    // unchecked.
    ApplyNotesRule();

    // Halves go to the even neighbour: 1.5 is entry 2.
    const double filter = settings.ReadNumber(setting::ExportFilterTasks);
    // Out of range falls back to entry 0: a stored 0.5 gives entry 0, 2.4 gives 2, and 3 or -1
    // gives 0.
    cmbFilterDoneUndone->setCurrentIndex(filter >= 0 && filter <= 2 ? int(std::nearbyint(filter)) : 0);

    const double fontSize = settings.ReadNumber(setting::ExportFontSize);
    // A stored size matching no entry keeps 12: a stored 10 selects the "10" entry, while 11 stays
    // on 12. Numbers are compared, so a stored 9.0 matches "9".
    int fontIndex = cmbFontSize->findText(QStringLiteral("12"));
    for (int i = 0; i < cmbFontSize->count(); ++i) {
        if (cmbFontSize->itemText(i).toDouble() == fontSize)
            fontIndex = i;
    }
    cmbFontSize->setCurrentIndex(fontIndex);

    const QString heading = settings.ReadSetting(setting::ExportHeadingSize);
    // An empty or unmatched heading falls back to H2, so a stored "h3" also gives H2.
    const int headingIndex = heading.isEmpty() ? -1 : cmbHeadingSize->findText(heading);  // case matters
    cmbHeadingSize->setCurrentIndex(headingIndex >= 0 ? headingIndex
                                                      : cmbHeadingSize->findText(QStringLiteral("H2")));
}

void frmPrint::SavePrintOptions()
{
    SettingsFile& settings = services_.settings;
    // The inverse of the loading: a shown column writes "0", a hidden one "1".
    const auto noColumn = [](const QCheckBox* c) { return c->isChecked() ? QStringLiteral("0") : QStringLiteral("1"); };
    const auto flag = [](const QCheckBox* c) { return c->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
    settings.WriteSetting(setting::ExportNoColDone, noColumn(chkCheckbox));
    settings.WriteSetting(setting::ExportNoColPriority, noColumn(chkPriority));
    settings.WriteSetting(setting::ExportNoColType, noColumn(chkType));
    settings.WriteSetting(setting::ExportIncludeNotes, flag(chkNotes));
    settings.WriteSetting(setting::ExportRemoveFormatting, flag(chkStripFormatting));
    // The filter is stored as the item index and the sizes as the item text, the forms
    // LoadPrintOptions reads back.
    settings.WriteSetting(setting::ExportFilterTasks, QString::number(cmbFilterDoneUndone->currentIndex()));
    settings.WriteSetting(setting::ExportFontSize, cmbFontSize->currentText());
    settings.WriteSetting(setting::ExportHeadingSize, cmbHeadingSize->currentText());
}

void frmPrint::ApplyOptionRule()
{
    const bool range = optRange->isChecked();
    dtDate->setEnabled(range);
    dtDate2->setEnabled(range);
}

void frmPrint::ApplyNotesRule()
{
    chkStripFormatting->setEnabled(chkNotes->isChecked());
}

bool frmPrint::eventFilter(QObject* watched, QEvent* event)
{
    // A key on either option (an arrow moves the choice) applies the rule
    // once the key has done its work.
    if (event->type() == QEvent::KeyPress && (watched == optTodayToDoList || watched == optRange))
        QMetaObject::invokeMethod(this, &frmPrint::ApplyOptionRule, Qt::QueuedConnection);
    return TivomarDialog::eventFilter(watched, event);
}

void frmPrint::cmdPreview_Click() { runAction(Action::Preview); }
void frmPrint::cmdPrint_Click() { runAction(Action::Print); }
void frmPrint::cmdSaveToHtml_Click() { runAction(Action::Save); }

// A snapshot of the controls for one action; the dates are read even when today's list is chosen.
ExportOptions frmPrint::chosenOptions() const
{
    ExportOptions o;
    o.rangeMode = optRange->isChecked();
    o.from = dtDate->date();
    o.to = dtDate2->date();
    o.doneColumn = chkCheckbox->isChecked();
    o.priorityColumn = chkPriority->isChecked();
    o.categoryColumn = chkType->isChecked();
    o.includeNotes = chkNotes->isChecked();
    o.removeFormatting = chkStripFormatting->isChecked();
    o.filter = cmbFilterDoneUndone->currentIndex();
    o.headingSize = cmbHeadingSize->currentText();
    o.fontSize = cmbFontSize->currentText().toInt();
    return o;
}

void frmPrint::runAction(Action action)
{
    // Ignored while a document is being written, after the dialog has closed, or during exit, so a
    // second click cannot start another action.
    if (writing_ || exporter_->running() || closed_ || services_.run.Exiting)
        return;
    // daysTo is negative only when 'from' is after 'to'; equal dates print one day. Dates are not
    // checked for today's list.
    if (optRange->isChecked() && dtDate->date().daysTo(dtDate2->date()) < 0) {
        services_.prompts.inform(QStringLiteral("Invalid dates. The 'from' date has to be before 'to' date."),
                                 MsgIcon::Warning);
        return;
    }
    // The request is set before the driver runs; printDocument reads and clears it once the
    // document is built. Save sets none and runs with forPrinting false.
    if (action == Action::Preview)
        exporter_->requests.PreviewRequested = true;
    else if (action == Action::Print)
        exporter_->requests.PrintRequested = true;
    exporter_->RunPrintExport(chosenOptions(), action != Action::Save);
}

void frmPrint::done(int result)
{
    // closed_ keeps this to the first call, so the options are saved once. stopWriting_ is seen by
    // the next keepResponsive, which throws ExportStopped; a Close clicked during writing can
    // itself arrive from inside that call's event processing.
    if (!closed_) {
        closed_ = true;
        // A document still being written is given up; nothing half-written stays.
        stopWriting_ = true;
        SavePrintOptions();
    }
    TivomarDialog::done(result);
}

QString frmPrint::chooseSaveFile(const QString& startPath)
{
    // A quit answers No to the overwrite question; no dialog comes back then.
    if (closed_ || services_.run.Exiting)
        return {};
    return services_.desktop.chooseSaveFile(this, QString(), startPath, kHtmlFilter);
}

void frmPrint::openFile(const QString& path)
{
    OpenOrSay(services_, QUrl::fromLocalFile(path));
}

void frmPrint::printDocument(QTextDocument& doc)
{
    PrintRequests& pending = exporter_->requests;
    const auto quitting = [this] { return closed_ || services_.run.Exiting; };
    // Preview runs before print when both are pending. Each flag is cleared before its dialog
    // opens so it is not run twice; during a quit it is cleared without showing anything.
    if (pending.PreviewRequested) {
        pending.PreviewRequested = false;
        if (!quitting())
            services_.desktop.previewDocument(doc, this);
    }
    if (pending.PrintRequested) {
        pending.PrintRequested = false;
        if (!quitting())
            services_.desktop.printDocument(doc, this);
    }
}

void frmPrint::writing(bool started)
{
    writing_ = started;
    for (QPushButton* b : {cmdPreview, cmdPrint, cmdSaveToHtml})
        b->setEnabled(!started);
    if (started) {
        // The wait cursor set here is removed by the matching call with false; the three action
        // buttons stay disabled in between.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        sinceEvents_.invalidate();  // the first call lets events through at once
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

void frmPrint::keepResponsive()
{
    // Events are processed at most once every kEventsEveryMs: with a call every 10 ms, about one
    // call in five runs the event loop.
    if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= kEventsEveryMs) {
        QCoreApplication::processEvents();
        sinceEvents_.start();
    }
    // Checked after the events are processed, so a close handled just now stops the write at this
    // very call.
    if (stopWriting_ || services_.run.Exiting)
        throw ExportStopped{};
}

}  // namespace tivomar
