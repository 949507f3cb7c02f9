#pragma once

// Shared set-up of the car controller's tests: a clean audio session, slot and now-playing
// information around each test, and the texts the driver may see.

#include "Localization/L10n.h"
#include "Platform/Media/AudioSession.h"
#include "Platform/Media/NowPlayingInfoCenter.h"
#include "Playback/CarPlayVideoPlaybackController.h"
#include "Playback/PlaybackOwnership.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

inline constexpr auto kAudioText = "Non riesco ad attivare l’uscita video e audio. Riprova dalla schermata di CarPlay.";
inline constexpr auto kCompatibilityText = "Il video non è compatibile o il server non fornisce lo stream HLS "
                                           "richiesto. Prova un contenuto HLS/MP4 oppure usa il player su iPhone.";
inline constexpr auto kTimeoutText =
    "Il video non risponde da 30 secondi. Verifica che il provider offra una sorgente HLS/MP4 disponibile.";

inline std::optional<QString> text(const char *key)
{
    return L10n::tr(QString::fromUtf8(key));
}

inline WebURL webURL(const QString &text)
{
    return WebURL::fromString(text).value_or(WebURL());
}

// Brings the session back to what a fresh process has, with a configuration of its own so a
// restore is visible.
inline void resetSharedPlaybackState()
{
    PlaybackOwnership::stopCurrent();
    auto &session = platform::AudioSession::shared();
    session.resetForTesting();
    static_cast<void>(session.setCategory(platform::AudioSession::Category::Ambient,
                                          platform::AudioSession::Mode::SpokenAudio,
                                          platform::AudioSession::RouteSharingPolicy::LongFormAudio,
                                          platform::AudioSession::CategoryOption::MixWithOthers));
    platform::NowPlayingInfoCenter::shared().setNowPlayingInfo(std::nullopt);
}

// Runs every task already queued for the GUI thread, and the ones those queue in turn.
inline void runPostedTasks()
{
    for (int round = 0; round < 5; ++round)
        QCoreApplication::sendPostedEvents();
}

inline void expectIdleAndRestored(const CarPlayVideoPlaybackController &controller)
{
    const auto &session = platform::AudioSession::shared();
    EXPECT_FALSE(controller.hasPlayer());
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_FALSE(controller.isPlaybackOwner());
    EXPECT_EQ(controller.videoLayer(), nullptr);
    EXPECT_FALSE(session.isActive());
    EXPECT_EQ(session.category(), platform::AudioSession::Category::Ambient);
    EXPECT_EQ(session.mode(), platform::AudioSession::Mode::SpokenAudio);
    EXPECT_EQ(session.routeSharingPolicy(), platform::AudioSession::RouteSharingPolicy::LongFormAudio);
    EXPECT_EQ(session.categoryOptions(),
              platform::AudioSession::CategoryOptions(platform::AudioSession::CategoryOption::MixWithOthers));
    EXPECT_FALSE(platform::NowPlayingInfoCenter::shared().nowPlayingInfo().has_value());
}
