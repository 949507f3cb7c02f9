#pragma once

// A scripted engine for deterministic state-machine tests of the playback controller. Each player
// shares its state with the test, which reads what the controller asked for and plays the engine's
// part: raising notifications, answering queries, completing jumps.

#include "Playback/Engine.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct FakePlayerState
{
    // What the controller asked, in order: "play", "pause", "stop", "mute", "time 1234", "jump 500",
    // "select audio 2", "deselect video", "render none" / "render surface".
    QStringList calls;
    std::shared_ptr<EngineDelegate> delegate;
    VideoSurface *renderTarget = nullptr;
    QStringList mediaOptions;
    QStringList instanceOptions;
    bool destroyed = false;

    EngineState state = EngineState::Other;
    bool playing = false;
    bool canPause = true;
    bool seekable = true;
    // The source says it is live (as an HLS playlist without an end does).
    bool live = false;
    // The caller told the media it is a live broadcast.
    bool knownLive = false;
    bool muted = false;
    int volume = 100;
    // A picture or a sound has come out; a source of bytes that decode to nothing never gets there.
    bool presented = true;
    bool hasMedia = true;
    qint32 timeMs = 0;
    qint32 lengthMs = 0;
    double position = 0;
    QList<EngineTrack> audio;
    QList<EngineTrack> text;
    QList<EngineTrack> video;

    // How the engine answers play, pause and jumps; by default at once and exactly.
    bool playTakesEffect = true;
    bool pauseTakesEffect = true;
    bool acceptJumps = true;
    bool completeJumps = true;
    // A jump back completes without moving, as on a server that will not send the film again.
    bool refusesJumpsBack = false;
    bool lastJumpRefused = false;
    // Added to every landing (milliseconds): a target the engine does not quite reach.
    std::vector<qint32> landingErrors;
    // As libVLC 3's own clock does: from the jump until its completion the time reads the requested
    // target, and the landing (target plus its error) shows only when the completion runs.
    bool echoesRequestedTime = false;
    std::vector<std::function<void()>> pendingCompletions;
    int jumpCount = 0;

    // The engine's notifications, as libVLC's threads would raise them.
    void raiseState(EngineState code);
    void raiseBuffering(float fill);
    void completePendingJumps();

    // The audio output module's devices and the one in use; a device change is recorded in
    // `calls` as "audio device <id>".
    QList<EngineAudioDevice> audioDevices;
    QString audioDevice;
};

class FakeEngine : public Engine
{
public:
    std::unique_ptr<EngineMedia> makeMedia(const WebURL &url) override;
    std::unique_ptr<EnginePlayer> makePlayer(const QStringList &instanceOptions) override;

    // Addresses for which no media can be made.
    QStringList refusedAddresses;
    // Applied to every new player's state before the controller sees it.
    std::function<void(FakePlayerState &)> configure;
    std::vector<std::shared_ptr<FakePlayerState>> players;

    std::shared_ptr<FakePlayerState> last() const { return players.empty() ? nullptr : players.back(); }

private:
    QStringList m_pendingOptions;
};
