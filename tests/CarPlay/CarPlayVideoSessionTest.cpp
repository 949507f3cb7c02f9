// The car's playback front on the scripted platform player.
#include "CarPlay/CarPlayVideoSession.h"
#include "CarPlay/CarPlayStreamResolver.h"

#include "CarPlay/CarPlayControllerFixture.h"
#include "CarPlay/FakePlatformPlayer.h"

#include <QSignalSpy>

namespace {

Channel entry(const char *name, MediaKind kind, const char *address)
{
    Channel channel;
    channel.name = QString::fromUtf8(name);
    channel.kind = kind;
    channel.url = webURL(QString::fromUtf8(address));
    channel.id = channelIdentifier(channel.url);
    return channel;
}

class CarPlayVideoSessionTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        resetSharedPlaybackState();
        session.setSourceURLProvider([] { return WebURL::fromString(kSource); });
        session.stop();
    }

    void TearDown() override
    {
        session.stop();
        session.setSourceURLProvider({});
        resetSharedPlaybackState();
    }

    static inline const QString kSource =
        QStringLiteral("http://127.0.0.1:9/get.php?username=mario&password=s3cret&type=m3u_plus");

    FakePlayerFactory factory;
    CarPlayVideoSession &session = CarPlayVideoSession::shared();
    const Channel news = entry("Notizie", MediaKind::live, "http://127.0.0.1:9/mario/s3cret/101.ts");
    const Channel film = entry("Film", MediaKind::movie, "http://127.0.0.1:9/movie/film.mp4");
    const Channel mkv = entry("Serie", MediaKind::series, "http://127.0.0.1:9/series/mario/s3cret/7.mkv");
};

} // namespace

TEST_F(CarPlayVideoSessionTest, PlaysTheResolvedAddressWithTheEntrysName)
{
    QSignalSpy channels(&session, &CarPlayVideoSession::channelChanged);
    QSignalSpy messages(&session, &CarPlayVideoSession::errorMessageChanged);

    session.play(news);
    ASSERT_EQ(factory.made.size(), 1);
    EXPECT_EQ(factory.last()->item.url, QUrl(QStringLiteral("http://127.0.0.1:9/live/mario/s3cret/101.m3u8")));
    EXPECT_EQ(factory.last()->item.title, QStringLiteral("Notizie"));
    EXPECT_EQ(session.channel(), news);
    EXPECT_FALSE(session.errorMessage().has_value());
    EXPECT_EQ(channels.count(), 1);
    EXPECT_GE(messages.count(), 1);

    // A second entry replaces the first.
    FakePlayerState *first = factory.last();
    session.play(film);
    EXPECT_TRUE(first->itemRemoved);
    EXPECT_EQ(factory.last()->item.url, QUrl(QStringLiteral("http://127.0.0.1:9/movie/film.mp4")));
    EXPECT_EQ(session.channel(), film);
    EXPECT_TRUE(session.playback().isPlaybackOwner());
}

TEST_F(CarPlayVideoSessionTest, UnplayableEntryLeavesTheRunningVideoAndPublishesEveryTime)
{
    session.play(film);
    FakePlayerState *running = factory.last();
    QSignalSpy messages(&session, &CarPlayVideoSession::errorMessageChanged);

    const auto container =
        CarPlayStreamResolver::ResolutionError(CarPlayStreamResolver::ResolutionError::Kind::unsupportedContainer)
            .errorDescription();
    session.play(mkv);
    session.play(mkv);
    EXPECT_EQ(messages.count(), 2);
    EXPECT_EQ(session.errorMessage(), container);
    EXPECT_EQ(session.channel(), film);
    EXPECT_EQ(factory.made.size(), 1);
    EXPECT_FALSE(running->itemRemoved);
    EXPECT_TRUE(session.playback().hasPlayer());

    // Without the provider's playlist the three-segment live address cannot be rewritten.
    session.setSourceURLProvider({});
    session.play(news);
    EXPECT_EQ(session.errorMessage(), container);
    EXPECT_EQ(session.channel(), film);
}

TEST_F(CarPlayVideoSessionTest, MirrorsThePlayersFailureAndStopClearsBoth)
{
    session.play(film);
    factory.last()->setItemStatus(FakePlayerState::Status::failed);
    runPostedTasks();
    EXPECT_EQ(session.errorMessage(), text(kCompatibilityText));
    EXPECT_EQ(session.channel(), film);
    EXPECT_FALSE(session.playback().hasPlayer());

    QSignalSpy messages(&session, &CarPlayVideoSession::errorMessageChanged);
    session.stop();
    EXPECT_FALSE(session.channel().has_value());
    EXPECT_FALSE(session.errorMessage().has_value());
    EXPECT_EQ(messages.count(), 1); // the player keeps its text, so the mirror sent nothing
    EXPECT_EQ(session.playback().errorMessage(), text(kCompatibilityText));

    // The next start clears the player's text, and the mirror publishes that too.
    session.play(news);
    EXPECT_FALSE(session.playback().errorMessage().has_value());
    EXPECT_FALSE(session.errorMessage().has_value());
    EXPECT_GE(messages.count(), 3);
}

TEST_F(CarPlayVideoSessionTest, StopWhileIdleOnlyClearsTheFields)
{
    session.stop();
    EXPECT_FALSE(session.channel().has_value());
    EXPECT_FALSE(session.errorMessage().has_value());
    EXPECT_FALSE(session.playback().hasPlayer());
    EXPECT_TRUE(factory.made.isEmpty());
    expectIdleAndRestored(session.playback());
}
