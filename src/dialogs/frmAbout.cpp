/*
 * The about box shows a banner with the product name and icon, the version, and two link-styled
 * labels for the web page and the support mail address. The dialog filters the labels' events and
 * opens the matching URL through OpenOrSay on a left click. OpenOrSay reports to the user when the
 * desktop cannot open the URL.
 */
#include "dialogs/frmAbout.h"

#include "widgets/DialogBanner.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/RunState.h"
#include "widgets/WindowServices.h"
#include "widgets/MessageBoxes.h"
#include "base/Product.h"
#include "widgets/Fonts.h"
#include "widgets/Icons.h"

namespace tivomar {

namespace {

QLabel* linkLabel(QWidget* parent, const char* name, const QString& text)
{
    // Styled like a link with blue text and a hand cursor, but it is plain text; clicks reach the
    // dialog through the event filter installed in the constructor.
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setCursor(Qt::PointingHandCursor);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(p);
    return l;
}

}  // namespace

QUrl frmAbout::WebPageUrl()
{
    return QUrl(WebPageAddress());
}

QUrl frmAbout::SupportMailUrl()
{
    // The product name is percent-encoded so that spaces and other characters in it survive as the
    // mail subject.
    return QUrl(QStringLiteral("mailto:") + SupportAddress() + QStringLiteral("?subject=")
                + QString::fromLatin1(QUrl::toPercentEncoding(ProductName())));
}

bool frmAbout::OpenWebPage()
{
    return OpenOrSay(services_, WebPageUrl());
}

bool frmAbout::OpenSupportMail()
{
    return OpenOrSay(services_, SupportMailUrl());
}

frmAbout::frmAbout(const WindowServices& services, QWidget* owner)
    : TivomarDialog(services, owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(ProductName());

    // Banner: white strip, product name with its shadow, program icon.
    const DialogBanner made =
        MakeDialogBanner(this, ProductName(), "lblTitle", "lblTitleShaddow", AppIcon(), "imgIcon");
    QWidget* banner = made.strip;
    lblTitle = made.title;
    lblTitleShaddow = made.shadow;
    imgIcon = made.picture;

    lblVersion = new QLabel(QStringLiteral("Version: ") + ProductVersion(), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblWebTitle = new QLabel(QStringLiteral("Web:"), this);
    lblWebTitle->setObjectName(QStringLiteral("lblWebTitle"));
    lblWeb = linkLabel(this, "lblWeb", WebPageAddress());
    lblEmailTitle = new QLabel(QStringLiteral("Email:"), this);
    lblEmailTitle->setObjectName(QStringLiteral("lblEmailTitle"));
    lblEmail = linkLabel(this, "lblEmail", SupportAddress());
    lblWeb->installEventFilter(this);
    lblEmail->installEventFilter(this);

    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setDefault(true);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(8);
    grid->addWidget(lblVersion, 0, 0, 1, 2);
    // An empty 12-pixel row separates the version line from the two links.
    grid->setRowMinimumHeight(1, 12);
    grid->addWidget(lblWebTitle, 2, 0);
    grid->addWidget(lblWeb, 2, 1);
    grid->addWidget(lblEmailTitle, 3, 0);
    grid->addWidget(lblEmail, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    grid->addLayout(buttons, 5, 0, 1, 2);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(banner);
    column->addLayout(grid, 1);

    // Load.
    setFixedSize(sizeHint().expandedTo(QSize(312, 213)));
    setWindowIcon(AppIcon());
    FinishLoad();
}

frmAbout::~frmAbout() = default;

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == lblWeb || watched == lblEmail) && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* label = static_cast<QLabel*>(watched);
        // Only a release inside the label counts, so pressing and then dragging off it does
        // nothing, as with a button.
        if (mouse->button() == Qt::LeftButton && label->rect().contains(mouse->position().toPoint())) {
            if (label == lblWeb)
                OpenWebPage();
            else
                OpenSupportMail();
            // Returning true consumes the release; every other event goes on to the default
            // filter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tivomar
