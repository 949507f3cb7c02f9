/*
 * Runs car playback. Each play first resolves the entry's address against the catalog's download
 * address. Only a resolved address replaces the channel and reaches the player; a refusal becomes
 * the published error text instead.
 */
#include "CarPlay/CarPlayVideoSession.h"

#include "CarPlay/CarPlayStreamResolver.h"
#include "Library/LibraryModel.h"

CarPlayVideoSession &CarPlayVideoSession::shared()
{
    // Never released: the car player must outlive every screen and the catalog's removal.
    static auto *session = new CarPlayVideoSession;
    return *session;
}

CarPlayVideoSession::CarPlayVideoSession()
    : m_playback(new CarPlayVideoPlaybackController(this)),
      m_sourceURL([] { return LibraryModel::shared().sourceURL(); })
{
    connect(m_playback, &CarPlayVideoPlaybackController::errorMessageChanged, this,
            [this](const std::optional<QString> &message) { setErrorMessage(message); });
    // Copies whatever error the player already holds, since the connection only reports later
    // writes.
    setErrorMessage(m_playback->errorMessage());
}

void CarPlayVideoSession::play(const Channel &channel)
{
    const std::optional<WebURL> sourceURL = m_sourceURL ? m_sourceURL() : std::nullopt;
    WebURL address;
    try {
        address = CarPlayStreamResolver::videoURL(channel, sourceURL);
    } catch (const CarPlayStreamResolver::ResolutionError &error) {
        // Whatever already plays on the car screen goes on playing.
        setErrorMessage(error.errorDescription());
        return;
    }
    setChannel(channel);
    setErrorMessage(std::nullopt);
    m_playback->start(address, channel.name);
}

void CarPlayVideoSession::stop()
{
    m_playback->shutdown();
    setChannel(std::nullopt);
    setErrorMessage(std::nullopt);
}

void CarPlayVideoSession::setChannel(std::optional<Channel> value)
{
    m_channel = std::move(value);
    // Emits on every write, even when the entry is the same.
    Q_EMIT channelChanged(m_channel);
}

void CarPlayVideoSession::setErrorMessage(std::optional<QString> value)
{
    m_errorMessage = std::move(value);
    Q_EMIT errorMessageChanged(m_errorMessage);
}
