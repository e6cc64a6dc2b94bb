#include "dialogs/frmBatch.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>

#include "app/Application.h"
#include "app/Clock.h"
#include "mainwindow/frmMain.h"

namespace tivomar {

namespace {

// Geometry in twips, at 15 twips to the pixel.
QRect twips(int x, int y, int w, int h)
{
    return QRect(x / 15, y / 15, w / 15, h / 15);
}

}  // namespace

frmBatch::frmBatch(Application& app, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), app_(app)
{
    setObjectName(QStringLiteral("frmBatch"));
    setFixedSize(twips(0, 0, 4590, 1065).size());

    // No title bar: a single line border on the tooltip colour instead.
    border_ = new QFrame(this);
    border_->setObjectName(QStringLiteral("border"));
    border_->setFrameShape(QFrame::Box);
    border_->setFrameShadow(QFrame::Plain);
    border_->setGeometry(rect());
    border_->setAutoFillBackground(true);
    QPalette tip = border_->palette();
    tip.setColor(QPalette::Window, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::WindowText, tip.color(QPalette::ToolTipText));
    border_->setPalette(tip);

    cmbCategory = new QComboBox(this);
    cmbCategory->setObjectName(QStringLiteral("cmbCategory"));
    cmbCategory->setGeometry(twips(90, 120, 4395, 390));
    cmbCategory->hide();

    dtPicker = new QDateEdit(this);
    dtPicker->setObjectName(QStringLiteral("dtPicker"));
    dtPicker->setCalendarPopup(true);
    dtPicker->setGeometry(twips(90, 120, 4365, 375));
    dtPicker->hide();

    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twips(2010, 600, 1215, 375));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(twips(3300, 600, 1215, 375));
    connect(cmdOK, &QPushButton::clicked, this, &frmBatch::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Load.
    app_.ApplyFontScript(this);
    frmMain::FillCategoryCombo(cmbCategory, app_.database());
    dtPicker->setDate(app_.clock().today());
    if (frmMain* main = app_.mainForm())
        main->SetMainTopmost(false);
}

frmBatch::~frmBatch() = default;

void frmBatch::cmdOK_Click()
{
    frmMain* main = app_.mainForm();
    if (main && cmbCategory->isVisibleTo(this)) {
        if (cmbCategory->currentIndex() >= 0)
            main->ApplyToSelectedTasks(2, cmbCategory->currentData().toInt());
    } else if (main) {
        main->MoveSelectedToDate(dtPicker->date());
    }
    accept();
}

void frmBatch::done(int result)
{
    if (!closed_) {
        closed_ = true;
        if (frmMain* main = app_.mainForm())
            main->SetMainTopmost(true);
    }
    QDialog::done(result);
}

void frmBatch::keyPressEvent(QKeyEvent* event)
{
    // Only the Cancel button cancels; Escape does nothing here.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tivomar
