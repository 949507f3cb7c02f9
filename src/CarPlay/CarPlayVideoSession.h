#pragma once

#include "Core/Channel.h"
#include "Platform/Web/WebURL.h"
#include "Playback/CarPlayVideoPlaybackController.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The car's playback front: plays a catalog entry on the car screen through its own player, stops
// it, and publishes the entry last started and the last failure text. One per process, GUI thread.
class CarPlayVideoSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::optional<Channel> channel READ channel NOTIFY channelChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    // Where the catalog was downloaded from, none for a file import; by default the catalog state's
    // address, read at every play.
    using SourceURLProvider = std::function<std::optional<WebURL>()>;

    static CarPlayVideoSession &shared();

    CarPlayVideoPlaybackController &playback() const { return *m_playback; }
    const std::optional<Channel> &channel() const { return m_channel; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    void setSourceURLProvider(SourceURLProvider provider) { m_sourceURL = std::move(provider); }

    void play(const Channel &channel);
    void stop();

Q_SIGNALS:
    void channelChanged(const std::optional<Channel> &channel);
    // Emitted on every write, also of the same text, so a second failed tap alerts again.
    void errorMessageChanged(const std::optional<QString> &errorMessage);

private:
    CarPlayVideoSession();

    void setChannel(std::optional<Channel> value);
    void setErrorMessage(std::optional<QString> value);

    CarPlayVideoPlaybackController *m_playback;
    std::optional<Channel> m_channel;
    std::optional<QString> m_errorMessage;
    SourceURLProvider m_sourceURL;
};
