#pragma once

// A scripted platform player for the car controller's exact-timing tests: the test sets the
// statuses and times the real player would report, and completes seeks when it chooses. What the
// player was told is kept in a record that outlives it, since the controller destroys its player.

#include "Platform/Media/PlatformPlayer.h"

#include <QList>
#include <QPointer>

#include <memory>

class FakePlatformPlayer;

struct FakePlayerState
{
    using Status = platform::PlayerItemStatus;
    using Control = platform::PlayerTimeControlStatus;

    platform::PlayerItem item;
    Status status = Status::unknown;
    Control control = Control::paused;
    double time = 0;
    double length = 0;
    bool external = false;
    int playCalls = 0;
    int pauseCalls = 0;
    bool itemRemoved = false;
    QList<double> seeks;
    QList<platform::PlatformPlayer::SeekCompletion> pendingSeeks;
    QPointer<FakePlatformPlayer> player; // null once the controller destroyed it

    void setItemStatus(Status value);
    void setTimeControlStatus(Control value);
    // Runs the oldest pending seek completion.
    void completeSeek(bool finished = true)
    {
        if (!pendingSeeks.isEmpty())
            pendingSeeks.takeFirst()(finished);
    }
    QVideoSink *videoOutput() const;
    bool allowsExternalPlayback() const;
    bool usesExternalPlaybackWhileExternalScreenIsActive() const;
};

class FakePlatformPlayer : public platform::PlatformPlayer
{
public:
    FakePlatformPlayer(const platform::PlayerItem &item, std::shared_ptr<FakePlayerState> state)
        : PlatformPlayer(item), m_state(std::move(state))
    {
        m_state->item = item;
        m_state->player = this;
    }

    void notifyItemStatus() { Q_EMIT itemStatusChanged(); }
    void notifyTimeControlStatus() { Q_EMIT timeControlStatusChanged(); }

    bool hasItem() const override { return !m_state->itemRemoved; }
    platform::PlayerItemStatus itemStatus() const override { return m_state->status; }
    platform::PlayerTimeControlStatus timeControlStatus() const override { return m_state->control; }
    double currentTime() const override { return m_state->time; }
    double duration() const override { return hasItem() ? m_state->length : 0; }
    bool isExternalPlaybackActive() const override { return m_state->external; }

    // Like the platform's player, play waits for data and pause stops the clock at once.
    void play() override
    {
        ++m_state->playCalls;
        m_state->setTimeControlStatus(FakePlayerState::Control::waitingToPlayAtSpecifiedRate);
    }
    void pause() override
    {
        ++m_state->pauseCalls;
        m_state->setTimeControlStatus(FakePlayerState::Control::paused);
    }
    void seek(double seconds, SeekCompletion completion) override
    {
        m_state->seeks.append(seconds);
        if (completion)
            m_state->pendingSeeks.append(std::move(completion));
    }
    void replaceCurrentItemWithNone() override { m_state->itemRemoved = true; }

private:
    std::shared_ptr<FakePlayerState> m_state;
};

inline void FakePlayerState::setItemStatus(Status value)
{
    status = value;
    if (player)
        player->notifyItemStatus();
}

inline void FakePlayerState::setTimeControlStatus(Control value)
{
    control = value;
    if (player)
        player->notifyTimeControlStatus();
}

inline QVideoSink *FakePlayerState::videoOutput() const
{
    return player ? player->videoOutput() : nullptr;
}

inline bool FakePlayerState::allowsExternalPlayback() const
{
    return player && player->allowsExternalPlayback();
}

inline bool FakePlayerState::usesExternalPlaybackWhileExternalScreenIsActive() const
{
    return player && player->usesExternalPlaybackWhileExternalScreenIsActive();
}

// Hands out fakes while it lives and keeps the record of each one it made.
class FakePlayerFactory
{
public:
    FakePlayerFactory()
    {
        platform::PlatformPlayer::setFactoryForTesting([this](const platform::PlayerItem &item) {
            made.append(std::make_shared<FakePlayerState>());
            return std::make_unique<FakePlatformPlayer>(item, made.last());
        });
    }
    ~FakePlayerFactory() { platform::PlatformPlayer::setFactoryForTesting({}); }

    FakePlayerState *last() const { return made.isEmpty() ? nullptr : made.last().get(); }

    QList<std::shared_ptr<FakePlayerState>> made;
};
