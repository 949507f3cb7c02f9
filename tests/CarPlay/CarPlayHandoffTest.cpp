// The playback slot changing hands between the phone player (real libVLC) and the car player
// (scripted platform player): starting one stops the other.
#include "CarPlay/CarPlayControllerFixture.h"
#include "CarPlay/FakePlatformPlayer.h"

#include "Playback/LibVlcEngine.h"
#include "Playback/VLCPlaybackController.h"
#include "Playback/VideoSurface.h"

#include "support/TestHttpServer.h"
#include "support/TestMedia.h"
#include "support/TestSupport.h"

using Kind = VLCPlaybackController::Phase::Kind;
using testsupport::waitUntil;

TEST(CarPlayHandoffTest, StartingEitherPlayerStopsTheOther)
{
    // The playback owner and the audio session are process-wide, so they are reset before and
    // after the test.
    resetSharedPlaybackState();
    testsupport::TestHttpServer server;
    testsupport::serveMedia(server);
    const WebURL film = webURL(server.url(QStringLiteral("/media/film.mp4")).toString());

    // The car controller's players come from this factory, so factory.last() is the scripted
    // player that car.start made.
    FakePlayerFactory factory;
    CarPlayVideoPlaybackController car;
    // "--aout=adummy" makes libVLC use its dummy audio output, so no sound device is needed.
    VLCPlaybackController phone(false, std::make_shared<LibVlcEngine>(QStringList{QStringLiteral("--aout=adummy")}));
    // Frames go to our own surface, so libVLC never opens a window of its own.
    VideoSurface view;
    view.resize(320, 240);
    phone.attach(&view);

    phone.start(film, QStringLiteral("Film"));
    ASSERT_TRUE(waitUntil([&] { return phone.phase().kind() == Kind::Playing; }, testsupport::kOpenMs));
    ASSERT_TRUE(PlaybackOwnership::owns(&phone));

    car.start(film, QStringLiteral("Film"));
    // The car taking over suspends the phone player within car.start itself.
    EXPECT_EQ(phone.phase().kind(), Kind::Suspended);
    EXPECT_TRUE(car.isPlaybackOwner());
    EXPECT_TRUE(car.hasPlayer());
    EXPECT_TRUE(platform::AudioSession::shared().isActive());
    EXPECT_EQ(platform::AudioSession::shared().mode(), platform::AudioSession::Mode::MoviePlayback);

    phone.start(film, QStringLiteral("Film"));
    EXPECT_TRUE(PlaybackOwnership::owns(&phone));
    EXPECT_FALSE(car.hasPlayer());
    EXPECT_FALSE(car.isPlaybackOwner());
    // Handing playback back to the phone removes the car player's item and clears its player. This
    // is not treated as a failure, so no error message is set.
    EXPECT_TRUE(factory.last()->itemRemoved);
    EXPECT_TRUE(factory.last()->player.isNull());
    EXPECT_FALSE(car.errorMessage().has_value());
    ASSERT_TRUE(waitUntil([&] { return phone.phase().kind() == Kind::Playing; }, testsupport::kOpenMs));

    // The phone player is shut down before the reset, so the reset finds no playback owner.
    phone.shutdown();
    resetSharedPlaybackState();
}
