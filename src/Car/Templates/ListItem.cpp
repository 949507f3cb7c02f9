/*
 * Implements list rows and their tap protocol. select marks the row busy, counts the tap, and
 * gives the handler a Completion that shares a small state. The first call of that completion
 * clears the busy state through finishSelection; later calls are only counted and logged with a
 * warning. MediaTime helpers turn seconds into ticks and compare times across timescales.
 */
#include "Car/Templates/ListItem.h"

#include <QPointer>
#include <QtGlobal>

#include <cmath>

namespace carplay {

MediaTime MediaTime::fromSeconds(double seconds, qint32 preferredTimescale)
{
    // NaN, infinities and a timescale of zero or less all yield zero(), which is 0/1. For example,
    // 1.5 seconds at timescale 600 gives 900/600.
    if (!std::isfinite(seconds) || preferredTimescale <= 0)
        return zero();
    return MediaTime{qRound64(seconds * preferredTimescale), preferredTimescale};
}

bool operator==(const MediaTime &a, const MediaTime &b)
{
    // Cross-multiplied, so 0/1 equals 0/600 and 600/600 equals 1/1.
    return a.value * qint64(b.timescale) == b.value * qint64(a.timescale);
}

struct ListItem::Completion::State
{
    // This is a QPointer, so a completion called after the row is destroyed changes nothing.
    QPointer<ListItem> item;
    bool done = false;
};

void ListItem::Completion::operator()() const
{
    if (!m_state)
        return;
    // done flips on the first call and stays set, and every copy of the Completion sees the same
    // flag.
    const bool first = !m_state->done;
    m_state->done = true;
    if (m_state->item)
        m_state->item->finishSelection(first);
}

ListItem::ListItem(QString text, std::optional<QString> detailText, std::optional<QString> image)
    : m_text(std::move(text)), m_detailText(std::move(detailText)), m_image(std::move(image))
{
}

ListItem::~ListItem() = default;

void ListItem::setText(QString text)
{
    m_text = std::move(text);
    Q_EMIT changed();
}

void ListItem::setDetailText(std::optional<QString> detailText)
{
    m_detailText = std::move(detailText);
    Q_EMIT changed();
}

void ListItem::setImage(std::optional<QString> symbol)
{
    m_image = std::move(symbol);
    Q_EMIT changed();
}

void ListItem::setAccessoryType(AccessoryType type)
{
    m_accessoryType = type;
    Q_EMIT changed();
}

void ListItem::setPlaying(bool playing)
{
    m_isPlaying = playing;
    Q_EMIT changed();
}

void ListItem::setPlayingIndicatorLocation(PlayingIndicatorLocation location)
{
    m_playingIndicatorLocation = location;
    Q_EMIT changed();
}

void ListItem::setPlaybackConfiguration(std::optional<PlaybackConfiguration> configuration)
{
    m_playbackConfiguration = std::move(configuration);
    Q_EMIT changed();
}

void ListItem::select()
{
    if (!m_handler || m_busy)
        return;
    // The handler may replace the list this row belongs to; keep the row alive until it returns.
    const std::shared_ptr<ListItem> keep = weak_from_this().lock();
    // Busy is set before the handler runs, so a handler that completes at once clears it before
    // select returns, and a tap from inside the handler is ignored.
    m_busy = true;
    ++m_selections;
    Q_EMIT changed();
    auto state = std::make_shared<Completion::State>();
    state->item = this;
    // The handler is run from a copy, so it may call setHandler on this row while it runs.
    const Handler handler = m_handler;
    handler(*this, Completion(std::move(state)));
}

void ListItem::finishSelection(bool first)
{
    // Every completion is counted, duplicates included, so the counts differ if a handler
    // completes twice.
    ++m_completions;
    if (!first) {
        qWarning("carplay: a list item's handler completed one tap more than once");
        return;
    }
    m_busy = false;
    Q_EMIT changed();
}

} // namespace carplay
