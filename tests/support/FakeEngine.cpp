/*
 * A scripted engine in which every player forwards each call to a FakePlayerState it shares with
 * the test. Commands are appended to `calls` and change the state's fields, and queries read those
 * fields back. The state's raise methods deliver notifications to the delegate the controller
 * installed. FakeEngine makes media unless the address is refused, and makes players whose state
 * it runs through `configure` and keeps in `players`.
 */
#include "support/FakeEngine.h"

#include "Platform/Web/WebURL.h"

namespace {

// Names used in the `calls` log, as in "select audio 2".
QString kindName(EngineTrackKind kind)
{
    switch (kind) {
    case EngineTrackKind::Audio:
        return QStringLiteral("audio");
    case EngineTrackKind::Text:
        return QStringLiteral("text");
    case EngineTrackKind::Video:
        return QStringLiteral("video");
    }
    return {};
}

class FakeMedia : public EngineMedia
{
public:
    void addOption(const QString &option) override { options << option; }
    void setKnownLive() override { knownLive = true; }
    QStringList options;
    bool knownLive = false;
};

// On destruction it marks the state destroyed, so a test can check that the controller released
// the player.
class FakePlayer : public EnginePlayer
{
public:
    explicit FakePlayer(std::shared_ptr<FakePlayerState> state) : m_s(std::move(state)) { }
    ~FakePlayer() override { m_s->destroyed = true; }

    void setDelegate(std::shared_ptr<EngineDelegate> delegate) override { m_s->delegate = std::move(delegate); }
    void setRenderTarget(VideoSurface *surface) override
    {
        m_s->renderTarget = surface;
        m_s->calls << (surface ? QStringLiteral("render surface") : QStringLiteral("render none"));
    }
    VideoSurface *renderTarget() const override { return m_s->renderTarget; }
    // Only a FakeMedia passes on its options and live flag; other media leave those fields
    // unchanged.
    void setMedia(std::unique_ptr<EngineMedia> media) override
    {
        if (auto *fake = dynamic_cast<FakeMedia *>(media.get())) {
            m_s->mediaOptions = fake->options;
            m_s->knownLive = fake->knownLive;
        }
    }
    void setVideoScaleFactor(double factor) override { m_s->calls << QStringLiteral("scale %1").arg(factor); }
    // Play only turns Paused into Playing, and only when playTakesEffect; otherwise it is merely
    // recorded, which lets a test act as an engine that ignores it.
    void play() override
    {
        m_s->calls << QStringLiteral("play");
        if (m_s->playTakesEffect && m_s->state == EngineState::Paused) {
            m_s->state = EngineState::Playing;
            m_s->playing = true;
        }
    }
    void pause() override
    {
        m_s->calls << QStringLiteral("pause");
        if (m_s->pauseTakesEffect && m_s->state == EngineState::Playing) {
            m_s->state = EngineState::Paused;
            m_s->playing = false;
        }
    }
    void stop() override
    {
        m_s->calls << QStringLiteral("stop");
        m_s->state = EngineState::Stopped;
        m_s->playing = false;
    }
    bool canPause() const override { return m_s->canPause; }
    bool isPlaying() const override { return m_s->playing; }
    EngineState state() const override { return m_s->state; }
    qint32 time() const override { return m_s->timeMs; }
    // The time is truncated to whole milliseconds: 1234.7 logs "time 1234" and sets timeMs to
    // 1234.
    void setTime(double milliseconds) override
    {
        m_s->calls << QStringLiteral("time %1").arg(qint64(milliseconds));
        m_s->timeMs = qint32(milliseconds);
    }
    // Example: with timeMs 10000, offset -3000 and landingErrors {200}, the first jump requests
    // 7000 and lands at 7200. If refusesJumpsBack is set, it stays at 10000. If
    // echoesRequestedTime is set, the time reads 7000 until the completion runs. Jumps past the
    // end of landingErrors get no error. The target is clamped at 0.
    bool jump(qint32 offset, std::function<void()> completion) override
    {
        m_s->calls << QStringLiteral("jump %1").arg(offset);
        // A refused jump is logged but not counted, and its completion is never run.
        if (!m_s->acceptJumps)
            return false;
        const qint32 error =
            m_s->jumpCount < qint32(m_s->landingErrors.size()) ? m_s->landingErrors[m_s->jumpCount] : 0;
        ++m_s->jumpCount;
        const qint32 requested = std::max(0, m_s->timeMs + offset);
        m_s->lastJumpRefused = m_s->refusesJumpsBack && offset < 0;
        const qint32 landed = m_s->lastJumpRefused ? m_s->timeMs : std::max(0, requested + error);
        if (m_s->echoesRequestedTime) {
            m_s->timeMs = requested;
            completion = [state = m_s, landed, completion = std::move(completion)] {
                state->timeMs = landed;
                completion();
            };
        } else {
            m_s->timeMs = landed;
        }
        // With completeJumps off, completions wait for completePendingJumps.
        if (m_s->completeJumps)
            completion();
        else
            m_s->pendingCompletions.push_back(std::move(completion));
        return true;
    }
    qint32 length() const override { return m_s->lengthMs; }
    bool hasMedia() const override { return m_s->hasMedia; }
    double position() const override { return m_s->position; }
    bool isSeekable() const override { return m_s->seekable; }
    bool jumpRefused() const override { return m_s->lastJumpRefused; }
    bool isLive() const override { return m_s->live; }
    bool hasPresented() const override { return m_s->presented; }
    void setMuted(bool muted) override
    {
        // Only muting is logged; unmuting just clears the flag.
        if (muted)
            m_s->calls << QStringLiteral("mute");
        m_s->muted = muted;
    }
    bool isMuted() const override { return m_s->muted; }
    void setVolume(int percent) override { m_s->volume = percent; }
    QList<EngineTrack> tracks(EngineTrackKind kind) const override
    {
        switch (kind) {
        case EngineTrackKind::Audio:
            return m_s->audio;
        case EngineTrackKind::Text:
            return m_s->text;
        case EngineTrackKind::Video:
            return m_s->video;
        }
        return {};
    }
    void selectTrack(EngineTrackKind kind, const QString &id) override
    {
        m_s->calls << QStringLiteral("select %1 %2").arg(kindName(kind), id);
        // Only the track with a matching id stays selected; an unknown id leaves none selected.
        for (EngineTrack &track : list(kind))
            track.isSelected = track.id == id;
    }
    void deselectAllTracks(EngineTrackKind kind) override
    {
        m_s->calls << QStringLiteral("deselect %1").arg(kindName(kind));
        for (EngineTrack &track : list(kind))
            track.isSelected = false;
    }

private:
    // Any kind other than Audio or Text maps to the video list.
    QList<EngineTrack> &list(EngineTrackKind kind)
    {
        return kind == EngineTrackKind::Audio ? m_s->audio : kind == EngineTrackKind::Text ? m_s->text : m_s->video;
    }
    std::shared_ptr<FakePlayerState> m_s;

public:
    QList<EngineAudioDevice> audioOutputDevices() const override { return m_s->audioDevices; }
    QString audioOutputDevice() const override { return m_s->audioDevice; }
    void setAudioOutputDevice(const QString &id) override
    {
        m_s->calls << QStringLiteral("audio device %1").arg(id);
        m_s->audioDevice = id;
    }
};

} // namespace

void FakePlayerState::raiseState(EngineState code)
{
    // State and `playing` are set before the delegate is called, so queries made inside the
    // callback see the new state.
    state = code;
    playing = code == EngineState::Playing;
    if (delegate)
        delegate->stateChanged(int(code));
}

void FakePlayerState::raiseBuffering(float fill)
{
    if (delegate)
        delegate->bufferingChanged(fill);
}

void FakePlayerState::completePendingJumps()
{
    // The list is emptied first, so jumps started by a completion queue into a fresh list and do
    // not run in this pass.
    auto completions = std::exchange(pendingCompletions, {});
    for (auto &completion : completions)
        completion();
}

std::unique_ptr<EngineMedia> FakeEngine::makeMedia(const WebURL &url)
{
    // A null media is how the controller learns that the address cannot be opened.
    if (refusedAddresses.contains(url.absoluteString()))
        return nullptr;
    return std::make_unique<FakeMedia>();
}

std::unique_ptr<EnginePlayer> FakeEngine::makePlayer(const QStringList &instanceOptions)
{
    auto state = std::make_shared<FakePlayerState>();
    state->instanceOptions = instanceOptions;
    if (configure)
        configure(*state);
    // Kept here so that last() and player() reach the state of the newest player.
    players.push_back(state);
    return std::make_unique<FakePlayer>(state);
}
