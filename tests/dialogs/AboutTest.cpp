#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "common/AppFixture.h"
#include "dialogs/frmAbout.h"

using namespace tivomar;

namespace {

// Catches the URLs the about box would hand to the desktop.
class UrlRecorder {
public:
    UrlRecorder()
    {
        frmAbout::UrlOpener = [this](const QUrl& url) {
            urls.append(url);
            return true;
        };
    }
    ~UrlRecorder() { frmAbout::UrlOpener = saved_; }
    QList<QUrl> urls;

private:
    std::function<bool(const QUrl&)> saved_ = frmAbout::UrlOpener;
};

}  // namespace

class About : public AppFixture {};

TEST_F(About, ShowsNameVersionAndAddresses)
{
    frmAbout d(*app, &win());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Tivomar"));
    EXPECT_EQ(d.lblTitle->text(), QStringLiteral("Tivomar"));
    EXPECT_EQ(d.lblVersion->text(), QStringLiteral("Version: 2.33"));
    EXPECT_EQ(d.lblWeb->text(), QStringLiteral("https://tivomar.org/"));
    EXPECT_EQ(d.lblEmail->text(), QStringLiteral("support@tivomar.org"));
    EXPECT_EQ(d.lblWeb->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
}

TEST_F(About, LinksOpenTheWebPageAndAMailWithTheProductAsSubject)
{
    UrlRecorder opened;
    frmAbout d(*app, &win());
    QTest::mouseClick(d.lblWeb, Qt::LeftButton);
    QTest::mouseClick(d.lblEmail, Qt::LeftButton);
    QTest::mouseClick(d.lblVersion, Qt::LeftButton);
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(opened.urls[0].toString(QUrl::FullyEncoded), QStringLiteral("https://tivomar.org/"));
    EXPECT_EQ(opened.urls[1].toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:support@tivomar.org?subject=Tivomar"));
}
