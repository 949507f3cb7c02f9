#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace carplay {

// A media time as a count of ticks of a timescale; equal times compare equal whatever their scales.
struct MediaTime
{
    qint64 value = 0;
    qint32 timescale = 1;

    static MediaTime zero() { return {}; }
    static MediaTime fromSeconds(double seconds, qint32 preferredTimescale);
    double seconds() const { return timescale > 0 ? double(value) / timescale : 0; }

    friend bool operator==(const MediaTime &a, const MediaTime &b);
};

// How the car may present a list item's media and which action a tap on it offers.
enum class PlaybackPresentation { none = 0, audio = 1, video = 2 };
enum class PlaybackAction { none = 0, play = 1, pause = 2 };

struct PlaybackConfiguration
{
    PlaybackPresentation preferredPresentation = PlaybackPresentation::none;
    PlaybackAction playbackAction = PlaybackAction::none;
    MediaTime elapsedTime;
    MediaTime duration;

    friend bool operator==(const PlaybackConfiguration &, const PlaybackConfiguration &) = default;
};

enum class AccessoryType { none = 0, disclosureIndicator = 1, cloud = 2 };
enum class PlayingIndicatorLocation { leading = 0, trailing = 1 };

// One row of a car list. A tap runs the row's handler, and the car shows the row busy until the
// handler calls the completion it was given, which it may do much later. GUI thread only.
class ListItem : public QObject, public std::enable_shared_from_this<ListItem>
{
    Q_OBJECT

public:
    // Ends one tap. Copies share their state: the first call ends the busy state, a later one is
    // a fault of the handler that is counted and otherwise ignored.
    class Completion
    {
    public:
        void operator()() const;

    private:
        friend class ListItem;
        struct State;
        explicit Completion(std::shared_ptr<State> state) : m_state(std::move(state)) { }
        std::shared_ptr<State> m_state;
    };

    using Handler = std::function<void(ListItem &item, Completion completion)>;

    explicit ListItem(QString text, std::optional<QString> detailText = std::nullopt,
                      std::optional<QString> image = std::nullopt);
    ~ListItem() override;

    const QString &text() const { return m_text; }
    void setText(QString text);
    const std::optional<QString> &detailText() const { return m_detailText; }
    void setDetailText(std::optional<QString> detailText);
    // A symbol name, drawn in the car's colours.
    const std::optional<QString> &image() const { return m_image; }
    void setImage(std::optional<QString> symbol);
    AccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(AccessoryType type);
    bool isPlaying() const { return m_isPlaying; }
    void setPlaying(bool playing);
    PlayingIndicatorLocation playingIndicatorLocation() const { return m_playingIndicatorLocation; }
    void setPlayingIndicatorLocation(PlayingIndicatorLocation location);
    const QVariant &userInfo() const { return m_userInfo; }
    void setUserInfo(QVariant userInfo) { m_userInfo = std::move(userInfo); }
    const std::optional<PlaybackConfiguration> &playbackConfiguration() const { return m_playbackConfiguration; }
    void setPlaybackConfiguration(std::optional<PlaybackConfiguration> configuration);

    bool hasHandler() const { return bool(m_handler); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // True from a tap until its handler completes.
    bool isBusy() const { return m_busy; }
    // What the car does on a tap: a row without a handler, or still busy with the last tap, ignores it.
    void select();

    // Taps handed to the handler and completions it made, over the row's life; equal once every
    // tap has completed exactly once.
    int selectionCount() const { return m_selections; }
    int completionCount() const { return m_completions; }

Q_SIGNALS:
    // Something the car draws of this row changed, its busy state included.
    void changed();

private:
    void finishSelection(bool first);

    QString m_text;
    std::optional<QString> m_detailText;
    std::optional<QString> m_image;
    AccessoryType m_accessoryType = AccessoryType::none;
    bool m_isPlaying = false;
    PlayingIndicatorLocation m_playingIndicatorLocation = PlayingIndicatorLocation::leading;
    QVariant m_userInfo;
    std::optional<PlaybackConfiguration> m_playbackConfiguration;
    Handler m_handler;
    bool m_busy = false;
    int m_selections = 0;
    int m_completions = 0;
};

} // namespace carplay
