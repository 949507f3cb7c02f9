// Runs inside dbus-run-session (see area.cmake) with a screen saver of the test's own on the bus.
#include "Platform/Media/IdleTimer.h"

#include "support/TestSupport.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

using platform::IdleTimer;

namespace {

class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList calls;

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &)
    {
        calls << QStringLiteral("Inhibit ") + application;
        return 77;
    }
    void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
};

TEST(SessionBusIdleTimer, DisablingInhibitsTheScreenSaverAndEnablingLiftsIt)
{
    IdleTimer &timer = IdleTimer::shared();
    // Without a screen saver on the bus the flag still works.
    timer.setDisabled(true);
    EXPECT_TRUE(timer.isDisabled());
    QTest::qWait(100);
    EXPECT_FALSE(timer.holdsInhibition());
    timer.setDisabled(false);

    FakeScreenSaver saver;
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("screensaver"));
    ASSERT_TRUE(
        bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    timer.setDisabled(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return timer.holdsInhibition(); }, 3000));
    timer.setDisabled(false);
    EXPECT_FALSE(timer.isDisabled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return saver.calls.size() == 2; }, 3000));
    EXPECT_EQ(saver.calls,
              (QStringList{QStringLiteral("Inhibit ") + QCoreApplication::applicationName(),
                           QStringLiteral("UnInhibit 77")}));

    // Enabled again before the screen saver answered: the inhibition is lifted as soon as it arrives.
    timer.setDisabled(true);
    timer.setDisabled(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return saver.calls.size() == 4; }, 3000));
    EXPECT_FALSE(timer.holdsInhibition());
    QDBusConnection::disconnectFromBus(QStringLiteral("screensaver"));
}

} // namespace

#include "SessionBusIdleTimerTest.moc"
