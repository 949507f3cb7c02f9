// Runs inside dbus-run-session (see area.cmake): a second bus client looks at the player the way a
// desktop's media controls do.
#include "support/ControllerFixture.h"

#include "Platform/Media/MprisService.h"
#include "Platform/Media/NowPlayingInfoCenter.h"
#include "Platform/Media/RemoteCommandCenter.h"

#include "support/TestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Opens its own named session-bus connection, so calls travel through the bus daemon as they would
// from a desktop's media controls; the destructor drops that name so a later instance can connect
// under it again.
class MprisClient
{
public:
    MprisClient() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second-client")))
    {
    }
    ~MprisClient() { QDBusConnection::disconnectFromBus(QStringLiteral("second-client")); }

    bool connected() const { return m_bus.isConnected(); }
    bool sees(const QString &name) const { return m_bus.interface()->isServiceRegistered(name); }

    // Calls org.freedesktop.DBus.Properties.Get on the Player interface and unwraps the
    // QDBusVariant from the reply; an error or a reply later than 3 s gives an invalid QVariant,
    // which reads as an empty string, false or 0.
    QVariant property(const QString &name)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(MprisService::kServiceName, MprisService::kObjectPath,
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.mpris.MediaPlayer2.Player") << name;
        // The player lives in this very thread: block with the event loop running so it can answer.
        const QDBusMessage reply = m_bus.call(call, QDBus::BlockWithGui, 3000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QVariantMap metadata()
    {
        QVariantMap map;
        // Metadata comes back as a{sv} still marshalled in a QDBusArgument; streaming it into the
        // map demarshals it, and a failed call leaves the map empty.
        property(QStringLiteral("Metadata")).value<QDBusArgument>() >> map;
        return map;
    }

    bool invoke(const QString &method)
    {
        const QDBusMessage call =
            QDBusMessage::createMethodCall(MprisService::kServiceName, MprisService::kObjectPath,
                                           QStringLiteral("org.mpris.MediaPlayer2.Player"), method);
        // True only when the service answered with a reply rather than an error; whether a handler
        // ran is checked separately.
        return m_bus.call(call, QDBus::BlockWithGui, 3000).type() == QDBusMessage::ReplyMessage;
    }

private:
    QDBusConnection m_bus;
};

TEST(SessionBusMpris, ASecondClientSeesStatusMetadataAndReachesTheCommands)
{
    RemoteCommandCenter &commands = RemoteCommandCenter::shared();
    NowPlayingInfoCenter &nowPlaying = NowPlayingInfoCenter::shared();
    ASSERT_TRUE(MprisService::shared().isExported());
    EXPECT_EQ(MprisService::shared().busName(), MprisService::kServiceName);

    MprisClient client;
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(client.sees(MprisService::kServiceName));
    // With no now-playing info published, the service reports Stopped and refuses to pause.
    EXPECT_EQ(client.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    EXPECT_FALSE(client.property(QStringLiteral("CanPause")).toBool());

    int toggles = 0;
    // The token is kept so the same handler can be removed near the end of the test.
    const auto token = commands.togglePlayPauseCommand()->addTarget([&](const RemoteCommandEvent &) {
        ++toggles;
        return RemoteCommandHandlerStatus::Success;
    });
    NowPlayingInfo info;
    info.title = QStringLiteral("Rai Radio 3");
    info.artist = QStringLiteral("Tolvarind IPTV");
    info.mediaType = NowPlayingMediaType::Audio;
    info.playbackRate = 1.0;
    info.playbackDuration = 5000.0;
    info.elapsedPlaybackTime = 12.0;
    // The duration of 5000 s becomes mpris:length 5'000'000'000 µs and the elapsed 12 s a Position
    // of at least 12'000'000 µs; the upper bound leaves room for the clock to move on between
    // publishing and reading while playbackRate is 1.0.
    nowPlaying.setNowPlayingInfo(info);

    EXPECT_EQ(client.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    EXPECT_TRUE(client.property(QStringLiteral("CanPause")).toBool());
    const QVariantMap metadata = client.metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Rai Radio 3"));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")).toStringList(),
              QStringList{QStringLiteral("Tolvarind IPTV")});
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 5'000'000'000LL);
    const qlonglong position = client.property(QStringLiteral("Position")).toLongLong();
    EXPECT_GE(position, 12'000'000LL);
    EXPECT_LT(position, 20'000'000LL);

    EXPECT_TRUE(client.invoke(QStringLiteral("PlayPause")));
    EXPECT_EQ(toggles, 1);

    // A rate of 0 reads as Paused; with duration and elapsed time cleared, mpris:length disappears
    // and Position reads 0.
    info.playbackRate = 0.0;
    info.playbackDuration.reset();
    info.elapsedPlaybackTime.reset();
    nowPlaying.setNowPlayingInfo(info);
    EXPECT_EQ(client.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
    EXPECT_FALSE(client.metadata().contains(QStringLiteral("mpris:length")));
    EXPECT_EQ(client.property(QStringLiteral("Position")).toLongLong(), 0);

    commands.togglePlayPauseCommand()->removeTarget(token);
    nowPlaying.setNowPlayingInfo(std::nullopt);
    // With the target removed and the info cleared, the call still gets a reply, but the counter
    // must stay at 1.
    EXPECT_TRUE(client.invoke(QStringLiteral("PlayPause")));
    EXPECT_EQ(toggles, 1) << "a command nobody handles is not delivered";
    EXPECT_EQ(client.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
}

using SessionBusMprisController = ControllerFixture;

TEST_F(SessionBusMprisController, PlayPauseReachesThePlayerOnlyWhileItOwnsTheSlotInAudioOnlyMode)
{
    MprisClient client;
    ASSERT_TRUE(client.connected());
    startPlaying(5'000'000);
    // The controller is playing video, which it does not publish, so the desktop still sees
    // Stopped.
    EXPECT_EQ(client.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"))
        << "video playback is not offered to the desktop";
    // PlayPause still gets a reply, but the phase must stay playing.
    EXPECT_TRUE(client.invoke(QStringLiteral("PlayPause")));
    settle();
    EXPECT_EQ(controller->phase(), Phase::playing());

    // Audio-only mode publishes the stream: the film's title and a localized artist line.
    controller->toggleAudioOnly();
    EXPECT_EQ(client.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    const QVariantMap metadata = client.metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Film"));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")).toStringList(),
              QStringList{L10n::tr(QStringLiteral("Tolvarind IPTV · Solo audio"))});
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 5'000'000'000LL);

    EXPECT_TRUE(client.invoke(QStringLiteral("PlayPause")));
    // The command reaches the controller asynchronously, so the test waits for the phase instead
    // of reading it at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->phase() == Phase::paused(); }, 2000));
    EXPECT_EQ(client.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
    EXPECT_TRUE(client.invoke(QStringLiteral("Play")));
    // Play from paused is expected to put the controller back into loading, not straight into
    // playing.
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->phase() == Phase::loading(); }, 2000));

    struct Car : PlaybackOwning
    {
        void stopForPlaybackHandoff() override { PlaybackOwnership::release(this); }
        void shutdown() override { PlaybackOwnership::release(this); }
    } car;
    // Car taking the slot suspends the controller before acquire returns, as the ASSERT right
    // after it requires; the service then reports Stopped.
    PlaybackOwnership::acquire(&car);
    ASSERT_EQ(controller->phase(), Phase::suspended());
    EXPECT_EQ(client.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    // The player count is taken so the test can show that PlayPause while suspended creates no new
    // engine player.
    const std::size_t players = engine->players.size();
    EXPECT_TRUE(client.invoke(QStringLiteral("PlayPause")));
    settle();
    EXPECT_EQ(engine->players.size(), players);
    EXPECT_EQ(controller->phase(), Phase::suspended());
    // Releasing here leaves the slot empty for the tests that follow.
    PlaybackOwnership::release(&car);
}

} // namespace
