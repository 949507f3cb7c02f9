#pragma once

#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace platform {

// The process-wide audio session: how this program means to use audio and whether it is active.
// The desktop mixes freely, so the configuration is kept and reported rather than enforced; what
// matters is that players save, change and restore it in the right order, and that tests can make
// it refuse and can post the system's interruption and route-change events. GUI thread only.
class AudioSession : public QObject
{
    Q_OBJECT

public:
    enum class Category { Ambient, SoloAmbient, Playback, Record, PlayAndRecord, MultiRoute };
    enum class Mode { Default, MoviePlayback, SpokenAudio, VoiceChat, VideoChat, Measurement };
    enum class RouteSharingPolicy { Default = 0, LongFormAudio = 1, Independent = 2, LongFormVideo = 3 };
    enum class CategoryOption : unsigned {
        MixWithOthers = 0x1,
        DuckOthers = 0x2,
        AllowBluetooth = 0x4,
        DefaultToSpeaker = 0x8,
        InterruptSpokenAudioAndMixWithOthers = 0x11,
        AllowBluetoothA2DP = 0x20,
        AllowAirPlay = 0x40,
    };
    Q_DECLARE_FLAGS(CategoryOptions, CategoryOption)
    enum class SetActiveOption : unsigned { NotifyOthersOnDeactivation = 1 };
    Q_DECLARE_FLAGS(SetActiveOptions, SetActiveOption)

    enum class InterruptionType : unsigned { Ended = 0, Began = 1 };
    enum class RouteChangeReason : unsigned {
        Unknown = 0,
        NewDeviceAvailable = 1,
        OldDeviceUnavailable = 2,
        CategoryChange = 3,
        Override = 4,
        WakeFromSleep = 6,
        NoSuitableRouteForCategory = 7,
        RouteConfigurationChange = 8,
    };
    enum class PortType { BuiltInSpeaker, Headphones, BluetoothA2DP, HDMI, LineOut, USBAudio, CarAudio, AirPlay };

    // Keys of the user information that interruption and route-change notifications carry; the
    // values are unsigned integers of the enumerations above.
    static inline const QString kInterruptionTypeKey = QStringLiteral("AudioSessionInterruptionType");
    static inline const QString kRouteChangeReasonKey = QStringLiteral("AudioSessionRouteChangeReason");

    // What a refusing session refuses (test seam).
    enum class Refusal : unsigned { SetCategory = 0x1, Activate = 0x2, Deactivate = 0x4 };
    Q_DECLARE_FLAGS(Refusals, Refusal)

    static AudioSession &shared();

    Category category() const { return m_category; }
    Mode mode() const { return m_mode; }
    RouteSharingPolicy routeSharingPolicy() const { return m_policy; }
    CategoryOptions categoryOptions() const { return m_options; }
    bool isActive() const { return m_active; }
    QList<PortType> currentOutputs() const { return m_outputs; }
    // Whether the current route leaves through a car's audio system or an AirPlay receiver.
    bool routesToCarOrAirPlay() const;

    // A car's audio system joins the route while a car is connected and leaves it when the car goes,
    // each change announced as the system's route change (a new device, or the old one unavailable).
    void setCarAudioConnected(bool connected);

    // Each answers false, with a reason in `error` when given, when the session refuses.
    [[nodiscard]] bool setCategory(Category category, Mode mode, CategoryOptions options, QString *error = nullptr);
    [[nodiscard]] bool setCategory(Category category, Mode mode, RouteSharingPolicy policy, CategoryOptions options,
                                   QString *error = nullptr);
    [[nodiscard]] bool setActive(bool active, SetActiveOptions options = {}, QString *error = nullptr);

    // Test seams: refuse some calls from now on, post the system's notifications, and start afresh.
    void setRefusalsForTesting(Refusals refusals);
    void postInterruptionForTesting(const QVariantMap &userInfo);
    void postInterruptionForTesting(InterruptionType type);
    void postRouteChangeForTesting(RouteChangeReason reason, const QList<PortType> &outputsAfterwards);
    void postRouteChangeForTesting(const QVariantMap &userInfo);
    void resetForTesting();

Q_SIGNALS:
    // The system interrupted audio (began) or gave it back (ended); see kInterruptionTypeKey.
    void interruption(const QVariantMap &userInfo);
    // The output route changed; see kRouteChangeReasonKey. currentOutputs() is already the new route.
    void routeChange(const QVariantMap &userInfo);
    // Emitted after every successful change of the configuration or of the activation.
    void configurationChanged();
    // Emitted when another session should learn that this one let go (NotifyOthersOnDeactivation).
    void deactivatedNotifyingOthers();

private:
    AudioSession();

    Category m_category = Category::SoloAmbient;
    Mode m_mode = Mode::Default;
    RouteSharingPolicy m_policy = RouteSharingPolicy::Default;
    CategoryOptions m_options;
    bool m_active = false;
    QList<PortType> m_outputs{PortType::BuiltInSpeaker};
    Refusals m_refusals;
};

// Reads an unsigned value of a notification's user information as the system hands it over: a
// missing key, a negative number or a value of another type gives nothing.
std::optional<unsigned> unsignedUserInfoValue(const QVariantMap &userInfo, const QString &key);

} // namespace platform

Q_DECLARE_OPERATORS_FOR_FLAGS(platform::AudioSession::CategoryOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(platform::AudioSession::SetActiveOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(platform::AudioSession::Refusals)
