#pragma once

// A scripted platform player for the car controller's exact-timing tests: the test sets the
// statuses and times the real player would report, and completes seeks when it chooses.

#include "Platform/PlatformPlayer.h"

#include <QList>
#include <QPointer>

#include <memory>

class FakePlatformPlayer : public platform::PlatformPlayer
{
public:
    using Status = platform::PlayerItemStatus;
    using Control = platform::PlayerTimeControlStatus;

    explicit FakePlatformPlayer(const platform::PlayerItem &item) : PlatformPlayer(item) { }

    void setItemStatus(Status status)
    {
        m_status = status;
        Q_EMIT itemStatusChanged();
    }
    void setTimeControlStatus(Control control)
    {
        m_control = control;
        Q_EMIT timeControlStatusChanged();
    }

    bool hasItem() const override { return !itemRemoved; }
    Status itemStatus() const override { return m_status; }
    Control timeControlStatus() const override { return m_control; }
    double currentTime() const override { return time; }
    double duration() const override { return hasItem() ? length : 0; }
    bool isExternalPlaybackActive() const override { return external; }

    // Like the platform's player, play waits for data and pause stops the clock at once.
    void play() override
    {
        ++playCalls;
        setTimeControlStatus(Control::waitingToPlayAtSpecifiedRate);
    }
    void pause() override
    {
        ++pauseCalls;
        setTimeControlStatus(Control::paused);
    }
    void seek(double seconds, SeekCompletion completion) override
    {
        seeks.append(seconds);
        if (completion)
            pendingSeeks.append(std::move(completion));
    }
    void replaceCurrentItemWithNone() override { itemRemoved = true; }

    // Runs the oldest pending seek completion.
    void completeSeek(bool finished = true)
    {
        if (!pendingSeeks.isEmpty())
            pendingSeeks.takeFirst()(finished);
    }

    double time = 0;
    double length = 0;
    bool external = false;
    int playCalls = 0;
    int pauseCalls = 0;
    bool itemRemoved = false;
    QList<double> seeks;
    QList<SeekCompletion> pendingSeeks;

private:
    Status m_status = Status::unknown;
    Control m_control = Control::paused;
};

// Hands out fakes while it lives and remembers each one it made.
class FakePlayerFactory
{
public:
    FakePlayerFactory()
    {
        platform::PlatformPlayer::setFactoryForTesting([this](const platform::PlayerItem &item) {
            auto player = std::make_unique<FakePlatformPlayer>(item);
            made.append(player.get());
            return player;
        });
    }
    ~FakePlayerFactory() { platform::PlatformPlayer::setFactoryForTesting({}); }

    FakePlatformPlayer *last() const { return made.isEmpty() ? nullptr : made.last().data(); }

    QList<QPointer<FakePlatformPlayer>> made;
};
