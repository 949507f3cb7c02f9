/*
 * Tests the shared audio session singleton, which the fixture resets before and after each test so
 * that a category, a policy or an injected refusal never carries over into the next one. The first
 * test sets a configuration, then injects refusals to make setActive or setCategory fail, and
 * checks that a refused call changes no state while the other calls still work. The second posts
 * route changes and reads the reason back from the signal's user info map. The last table checks
 * that unsignedUserInfoValue reads only integer variants that are not negative.
 */
#include "Platform/Media/AudioSession.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using platform::AudioSession;

namespace {

class AudioSessionTest : public ::testing::Test
{
protected:
    void SetUp() override { AudioSession::shared().resetForTesting(); }
    void TearDown() override { AudioSession::shared().resetForTesting(); }
};

TEST_F(AudioSessionTest, KeepsTheConfigurationAndRefusesOnlyWhatItIsToldTo)
{
    AudioSession &session = AudioSession::shared();
    // The empty last argument means no category options; this first call sets the LongFormVideo
    // policy that the next call has to keep.
    ASSERT_TRUE(session.setCategory(AudioSession::Category::Playback, AudioSession::Mode::MoviePlayback,
                                    AudioSession::RouteSharingPolicy::LongFormVideo, {}));
    // The setter without a policy keeps the policy.
    ASSERT_TRUE(session.setCategory(AudioSession::Category::Playback, AudioSession::Mode::MoviePlayback,
                                    AudioSession::CategoryOption::MixWithOthers));
    EXPECT_EQ(session.routeSharingPolicy(), AudioSession::RouteSharingPolicy::LongFormVideo);
    EXPECT_EQ(session.categoryOptions(), AudioSession::CategoryOptions(AudioSession::CategoryOption::MixWithOthers));

    // With activation refused, setActive must return false, write a non-empty message into the
    // error out-parameter and leave the session inactive.
    session.setRefusalsForTesting(AudioSession::Refusal::Activate);
    QString error;
    EXPECT_FALSE(session.setActive(true, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(session.isActive());

    // Setting refusals replaces the earlier set, not adds to it: only SetCategory is refused now,
    // so the Ambient category is rejected, Playback stays, and activation succeeds again.
    session.setRefusalsForTesting(AudioSession::Refusal::SetCategory);
    EXPECT_FALSE(session.setCategory(AudioSession::Category::Ambient, AudioSession::Mode::Default, {}));
    EXPECT_EQ(session.category(), AudioSession::Category::Playback);
    EXPECT_TRUE(session.setActive(true));

    QSignalSpy notified(&session, &AudioSession::deactivatedNotifyingOthers);
    // Only deactivation with the NotifyOthersOnDeactivation option is expected to emit
    // deactivatedNotifyingOthers, exactly once here.
    EXPECT_TRUE(session.setActive(false, AudioSession::SetActiveOption::NotifyOthersOnDeactivation));
    EXPECT_EQ(notified.count(), 1);
}

TEST_F(AudioSessionTest, PostedRouteChangeCarriesTheReasonAndTheNewRoute)
{
    AudioSession &session = AudioSession::shared();
    QSignalSpy changes(&session, &AudioSession::routeChange);
    session.postRouteChangeForTesting(AudioSession::RouteChangeReason::OldDeviceUnavailable,
                                      {AudioSession::PortType::CarAudio});
    ASSERT_EQ(changes.count(), 1);
    // The reason arrives as an unsigned number under kRouteChangeReasonKey; OldDeviceUnavailable
    // is expected to read back as 2.
    EXPECT_EQ(platform::unsignedUserInfoValue(changes.at(0).at(0).toMap(), AudioSession::kRouteChangeReasonKey), 2u);
    // A CarAudio port in the new route counts as car or AirPlay; a later route of only the
    // built-in speaker clears it.
    EXPECT_TRUE(session.routesToCarOrAirPlay());
    session.postRouteChangeForTesting(AudioSession::RouteChangeReason::OldDeviceUnavailable,
                                      {AudioSession::PortType::BuiltInSpeaker});
    EXPECT_FALSE(session.routesToCarOrAirPlay());
}

// Unsigned and qulonglong values are read, and so is a plain int of 1; a negative int, a numeric
// string, a double of 1.0, a different key and an empty map all give nullopt.
TEST(AudioSessionUserInfo, ReadsOnlyUnsignedNumbers)
{
    const QString key = AudioSession::kInterruptionTypeKey;
    const struct
    {
        QVariantMap userInfo;
        std::optional<unsigned> expected;
    } cases[] = {
        {{{key, 1u}}, 1u},
        {{{key, qulonglong(2)}}, 2u},
        {{{key, 1}}, 1u},
        {{{key, -1}}, std::nullopt},
        {{{key, QStringLiteral("1")}}, std::nullopt},
        {{{key, 1.0}}, std::nullopt},
        {{{QStringLiteral("other"), 1u}}, std::nullopt},
        {{}, std::nullopt},
    };
    // On failure the stored variant's type name is printed, since the cases differ mainly by type.
    for (const auto &c : cases)
        EXPECT_EQ(platform::unsignedUserInfoValue(c.userInfo, key), c.expected) << c.userInfo.value(key).typeName();
}

} // namespace
