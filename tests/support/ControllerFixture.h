/*
 * Gives each controller state-machine test a fresh scripted engine and a controller with short
 * timings, and resets the process-wide audio session, idle timer and playback ownership before and
 * after. A test starts playback with startPlaying, drives the engine through player(), and calls
 * settle so the controller can react to the notifications it raised.
 */
#pragma once

// Shared set-up of the controller's state-machine tests on the scripted engine.

#include "support/FakeEngine.h"

#include "Localization/L10n.h"
#include "Platform/Media/AudioSession.h"
#include "Platform/Media/IdleTimer.h"
#include "Playback/PlaybackOwnership.h"
#include "Playback/VLCPlaybackController.h"

#include "support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print a phase in failed expectations as its Kind's enum key, followed by the message
// in parentheses when there is one.
inline void PrintTo(const VLCPlaybackController::Phase &phase, std::ostream *out)
{
    *out << QMetaEnum::fromType<VLCPlaybackController::Phase::Kind>().valueToKey(int(phase.kind()));
    if (!phase.message().isEmpty())
        *out << "(" << phase.message().toStdString() << ")";
}

// Builds the failed phase expected from the controller, with `key` passed through L10n::tr; the k*
// constants below are the keys used.
inline VLCPlaybackController::Phase failedWith(const char *key)
{
    return VLCPlaybackController::Phase::failed(L10n::tr(QString::fromUtf8(key)));
}

inline constexpr auto kInterrupted = "La trasmissione si è interrotta. Puoi riprovare ad aprirla.";
inline constexpr auto kUnavailable =
    "Lo stream non è disponibile. Controlla la connessione o prova un altro contenuto.";
inline constexpr auto kNoAnswer = "Il server non risponde da 30 secondi. Controlla la connessione e riprova.";
inline constexpr auto kSeekFailed =
    "Non riesco a raggiungere il punto richiesto. Puoi riprovare ad aprire il contenuto.";
inline constexpr auto kNoAudio = "Non riesco ad attivare l’audio. Chiudi le altre riproduzioni e riprova.";

class ControllerFixture : public ::testing::Test
{
public:
    using Phase = VLCPlaybackController::Phase;

    // The shared singletons are reset before the controller exists. The shortened timings keep
    // loading and seek time-outs within 150 ms, so tests that wait for them finish quickly.
    void SetUp() override
    {
        platform::AudioSession::shared().resetForTesting();
        platform::IdleTimer::shared().setDisabled(false);
        engine = std::make_shared<FakeEngine>();
        controller = std::make_unique<VLCPlaybackController>(false, engine);
        VLCPlaybackController::Timing timing;
        timing.loadingTimeout = std::chrono::milliseconds(150);
        timing.progressInterval = std::chrono::hours(1); // refreshed by the events the tests raise
        timing.seekPollInterval = std::chrono::milliseconds(1);
        timing.seekWaitDeadline = std::chrono::milliseconds(150);
        controller->setTimingForTesting(timing);
    }

    void TearDown() override
    {
        // The controller is shut down before it is destroyed. Ownership and the singletons are
        // then reset so the next test does not inherit this test's state.
        controller->shutdown();
        controller.reset();
        PlaybackOwnership::stopCurrent();
        platform::AudioSession::shared().resetForTesting();
        platform::IdleTimer::shared().setDisabled(false);
    }

    static WebURL address(const char *text = "http://127.0.0.1:9/film.mp4") { return *WebURL::fromString(text); }

    // Valid only after the controller has asked the engine for a player; before that, last() is
    // null.
    FakePlayerState &player() { return *engine->last(); }

    // Starts a film of `lengthMs` (0: a live stream) and lets the engine report playing.
    void startPlaying(qint32 lengthMs = 5'000'000, bool seekable = true, bool canPause = true)
    {
        // makePlayer applies configure before the controller sees the new player, so it must be
        // set before start.
        engine->configure = [=](FakePlayerState &s) {
            s.lengthMs = lengthMs;
            s.seekable = seekable;
            s.canPause = canPause;
        };
        controller->start(address(), QStringLiteral("Film"));
        // Opening then Playing, as the engine reports them; settle lets the controller react to
        // both.
        player().raiseState(EngineState::Opening);
        player().raiseState(EngineState::Playing);
        settle();
    }

    // Lets the posted engine notifications and zero-delay tasks run.
    static void settle()
    {
        // Three rounds let work posted by handlers of an earlier round run too; longer chains need
        // more rounds.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    }

    bool waitForSeekToEnd(int ms = 2000)
    {
        return testsupport::waitUntil([&] { return !controller->isSeekRunningForTesting(); }, ms);
    }

    std::shared_ptr<FakeEngine> engine;
    std::unique_ptr<VLCPlaybackController> controller;
};
