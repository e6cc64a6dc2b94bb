// The show and quick add shortcuts through the desktop portal, against a
// test implementation of its GlobalShortcuts interface on a private bus.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "common/PrivateSessionBus.h"
#include "desktop/PortalGlobalShortcuts.h"

using namespace tivomar;

namespace {

// One private session bus serves the whole suite, and each test starts a fresh copy of the test
// portal on it, so recorded calls and sessions do not carry over between tests.
class PortalShortcut : public ::testing::Test {
protected:
    // An empty skip_ means the bus started and the test portal's Python module is present.
    static void SetUpTestSuite()
    {
        bus_ = new PrivateSessionBus;
        skip_ = bus_->start();
        if (skip_.isEmpty() && !PrivateSessionBus::pythonHas("dbus.service"))
            skip_ = QStringLiteral("python3-dbus is not installed");
    }

    static void TearDownTestSuite()
    {
        delete bus_;
        bus_ = nullptr;
    }

    void SetUp() override
    {
        if (!skip_.isEmpty())
            GTEST_SKIP() << skip_.toStdString();
        portal_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        portal_.start(QLatin1String(PrivateSessionBus::Python),
                      {QStringLiteral(TIVOMAR_TEST_SOURCE_DIR "/desktop/fake_global_shortcuts_portal.py")});
        // The test portal is taken as ready once it writes its first output.
        ASSERT_TRUE(portal_.waitForReadyRead(10000)) << "the test portal did not come up";
    }

    void TearDown() override
    {
        portal_.kill();
        portal_.waitForFinished(3000);
        // The named control connection is dropped so that the next test's control() connects
        // afresh to its own portal.
        QDBusConnection::disconnectFromBus(QStringLiteral("test-control"));
    }

    static QDBusConnection control()
    {
        return QDBusConnection::connectToBus(QString::fromLatin1(bus_->address()), QStringLiteral("test-control"));
    }

    // Calls the test-only interface that the test portal offers next to the portal interface on
    // the same object.
    static QDBusMessage controlCall(const char* method, const QVariantList& args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.tivomar.Test.FakePortal"), QLatin1String(method));
        m.setArguments(args);
        return control().call(m);
    }

    // The process's session bus is fixed at its first use: name this one.
    static QString address() { return QString::fromLatin1(bus_->address()); }
    // calls() lists every request the portal has received, as text. press() gives the number the
    // portal reports for a press: 1 while a session holds the id, 0 once none does.
    static QStringList calls() { return controlCall("Calls").arguments().value(0).toStringList(); }
    static uint press(const QString& id) { return controlCall("Press", {id}).arguments().value(0).toUInt(); }

    static inline PrivateSessionBus* bus_ = nullptr;
    static inline QString skip_;
    QProcess portal_;
};

TEST_F(PortalShortcut, IsBoundAsTheApplicationAndEachPressReachesOnlyItsOwnShortcut)
{
    ASSERT_TRUE(PortalGlobalShortcuts::IsOffered(address()));
    PortalGlobalShortcuts show(QStringLiteral("show"), QStringLiteral("Show Tivomar"), nullptr, address());
    PortalGlobalShortcuts quickAdd(QStringLiteral("quick-add"), QStringLiteral("Quick add"), nullptr, address());
    QSignalSpy shown(&show, &GlobalHotkey::activated);
    QSignalSpy added(&quickAdd, &GlobalHotkey::activated);

    // 'N' is key code 78 and ends up as "n" in the trigger. Register returns as soon as it has
    // asked, and the binding completes later, so the test polls isRegistered.
    EXPECT_TRUE(show.Register(3, 68));
    EXPECT_TRUE(quickAdd.Register(3, 'N'));
    QTRY_VERIFY_WITH_TIMEOUT(show.isRegistered() && quickAdd.isRegistered(), 5000);
    const QStringList asked = calls();
    // The application names itself before its first session.
    EXPECT_EQ(asked.value(0), QLatin1String("Register org.tivomar.Tivomar")) << asked.join('\n').toStdString();
    EXPECT_TRUE(asked.contains(QLatin1String("CreateSession app=org.tivomar.Tivomar")));
    EXPECT_TRUE(asked.contains(QLatin1String("BindShortcuts show=CTRL+ALT+d")));
    EXPECT_TRUE(asked.contains(QLatin1String("BindShortcuts quick-add=CTRL+ALT+n")));

    // The variable is cleared so that the check below can only see a token set by this press.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_EQ(press(QStringLiteral("show")), 1u);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 5000);
    EXPECT_EQ(added.count(), 0);
    // The portal's token goes on to the window that comes forward.
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("fake-token"));
    // It is cleared again so that the token does not reach later tests in this process.
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

TEST_F(PortalShortcut, ANewChoiceReplacesTheSessionAndLettingGoClosesIt)
{
    PortalGlobalShortcuts show(QStringLiteral("show"), QStringLiteral("Show Tivomar"), nullptr, address());
    QSignalSpy shown(&show, &GlobalHotkey::activated);
    ASSERT_TRUE(show.Register(3, 68));
    QTRY_VERIFY_WITH_TIMEOUT(show.isRegistered(), 5000);
    // Registering a second pair while bound must close the old session, so exactly one Close is
    // recorded and the press reaches only the new binding.
    ASSERT_TRUE(show.Register(2 | 4, 112));
    QTRY_VERIFY_WITH_TIMEOUT(show.isRegistered(), 5000);
    QStringList asked = calls();
    EXPECT_TRUE(asked.contains(QLatin1String("BindShortcuts show=CTRL+SHIFT+F1")));
    EXPECT_EQ(asked.filter(QStringLiteral("Close ")).size(), 1);
    EXPECT_EQ(press(QStringLiteral("show")), 1u);  // only the new session holds it
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 5000);

    // isRegistered turns false at once, while the Close request reaches the portal later, which is
    // why the test waits for the second Close.
    show.Unregister();
    EXPECT_FALSE(show.isRegistered());
    QTRY_COMPARE_WITH_TIMEOUT(calls().filter(QStringLiteral("Close ")).size(), 2, 5000);
    EXPECT_EQ(press(QStringLiteral("show")), 0u);
}

TEST_F(PortalShortcut, ARefusalIsSaidAndARefusedPairIsNotAsked)
{
    // With answer 1, the portal's reply to the binding is a refusal, so Register still returns
    // true and the refusal arrives later as a signal.
    controlCall("SetAnswer", {QVariant::fromValue(1u)});
    PortalGlobalShortcuts show(QStringLiteral("show"), QStringLiteral("Show Tivomar"), nullptr, address());
    QSignalSpy refused(&show, &GlobalHotkey::refused);
    ASSERT_TRUE(show.Register(3, 68));
    QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, 5000);
    EXPECT_FALSE(show.isRegistered());

    const int before = calls().size();
    // Modifier 0 has no trigger, so Register fails without sending any request, and the call count
    // stays the same.
    EXPECT_FALSE(show.Register(0, 68));  // no modifier: nothing to offer
    EXPECT_EQ(calls().size(), before);
}

TEST_F(PortalShortcut, NoPortalOnTheBusIsNoneOffered)
{
    portal_.kill();
    portal_.waitForFinished(3000);
    // After the kill, the test waits until the portal's name has left the bus before asking
    // IsOffered.
    QTRY_VERIFY_WITH_TIMEOUT(!control().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")).value(), 5000);
    EXPECT_FALSE(PortalGlobalShortcuts::IsOffered(address()));
}

}  // namespace
