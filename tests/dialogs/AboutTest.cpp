/*
 * Tests the About dialog built on the fixture's services and main window. It checks the title,
 * labels, cursor and fixed size, and that clicks on the link labels reach the desktop services,
 * which record each URL opened.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "base/Product.h"
#include "common/AppFixture.h"
#include "widgets/DesktopServices.h"
#include "dialogs/frmAbout.h"

using namespace tivomar;

namespace {


}  // namespace

class About : public AppFixture {};

TEST_F(About, ShowsNameVersionAndAddresses)
{
    frmAbout d(app->services(), &win());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Tivomar"));
    EXPECT_EQ(d.lblTitle->text(), QStringLiteral("Tivomar"));
    EXPECT_EQ(d.lblVersion->text(), QStringLiteral("Version: ") + ProductVersion());
    EXPECT_EQ(d.lblWeb->text(), QStringLiteral("https://tivomar.org/"));
    EXPECT_EQ(d.lblEmail->text(), QStringLiteral("support@tivomar.org"));
    EXPECT_EQ(d.lblWeb->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
}

TEST_F(About, LinksOpenTheWebPageAndAMailWithTheProductAsSubject)
{
    // The opener always reports success, so nothing outside the test opens; the URLs are read back
    // from openedUrls.
    app->desktop().urlOpener = [](const QUrl&) { return true; };
    frmAbout d(app->services(), &win());
    QTest::mouseClick(d.lblWeb, Qt::LeftButton);
    QTest::mouseClick(d.lblEmail, Qt::LeftButton);
    // The version label is clicked too, but only two URLs are expected, so it must not act as a
    // link.
    QTest::mouseClick(d.lblVersion, Qt::LeftButton);
    const QList<QUrl>& opened = app->desktop().openedUrls;
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), QStringLiteral("https://tivomar.org/"));
    // Compared in fully encoded form; the mail link carries the product name as its subject.
    EXPECT_EQ(opened[1].toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:support@tivomar.org?subject=Tivomar"));
}
