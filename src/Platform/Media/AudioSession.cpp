/*
 * Holds the session's configuration as plain fields and reports changes through signals rather
 * than driving an audio device. Each setter first checks the refusal flags; on a refusal it fills
 * error and leaves every field untouched. Route and interruption notices are signals carrying a
 * map keyed by the class constants, and unsignedUserInfoValue reads those values back.
 */
#include "Platform/Media/AudioSession.h"

#include <QMetaType>

#include <limits>

namespace platform {

AudioSession &AudioSession::shared()
{
    static AudioSession *instance = new AudioSession();
    return *instance;
}

AudioSession::AudioSession() = default;

bool AudioSession::routesToCarOrAirPlay() const
{
    return m_outputs.contains(PortType::CarAudio) || m_outputs.contains(PortType::AirPlay);
}

void AudioSession::setCarAudioConnected(bool connected)
{
    // Returns early when the car state already matches, so no route change is announced twice.
    if (m_outputs.contains(PortType::CarAudio) == connected)
        return;
    if (connected)
        m_outputs.append(PortType::CarAudio);
    else
        m_outputs.removeAll(PortType::CarAudio);
    const RouteChangeReason reason =
        connected ? RouteChangeReason::NewDeviceAvailable : RouteChangeReason::OldDeviceUnavailable;
    Q_EMIT routeChange(QVariantMap{{kRouteChangeReasonKey, static_cast<unsigned>(reason)}});
}

bool AudioSession::setCategory(Category category, Mode mode, CategoryOptions options, QString *error)
{
    // Passes the stored policy, so this overload keeps any policy set earlier.
    return setCategory(category, mode, m_policy, options, error);
}

bool AudioSession::setCategory(Category category, Mode mode, RouteSharingPolicy policy, CategoryOptions options,
                               QString *error)
{
    if (m_refusals.testFlag(Refusal::SetCategory)) {
        if (error)
            *error = QStringLiteral("the audio session refused the category");
        return false;
    }
    m_category = category;
    m_mode = mode;
    m_policy = policy;
    m_options = options;
    // Emitted on every accepted call, even when the new values equal the stored ones.
    Q_EMIT configurationChanged();
    return true;
}

bool AudioSession::setActive(bool active, SetActiveOptions options, QString *error)
{
    if (m_refusals.testFlag(active ? Refusal::Activate : Refusal::Deactivate)) {
        if (error)
            *error = active ? QStringLiteral("the audio session refused to activate")
                            : QStringLiteral("the audio session refused to deactivate");
        return false;
    }
    // Activating a session that is already active still succeeds, but emits nothing.
    const bool changed = m_active != active;
    m_active = active;
    if (changed)
        Q_EMIT configurationChanged();
    // Notifying others needs a real change to inactive; deactivating a session that is already
    // inactive emits nothing, even with the option.
    if (!active && changed && options.testFlag(SetActiveOption::NotifyOthersOnDeactivation))
        Q_EMIT deactivatedNotifyingOthers();
    return true;
}

void AudioSession::setRefusalsForTesting(Refusals refusals)
{
    m_refusals = refusals;
}

void AudioSession::postInterruptionForTesting(const QVariantMap &userInfo)
{
    Q_EMIT interruption(userInfo);
}

void AudioSession::postInterruptionForTesting(InterruptionType type)
{
    postInterruptionForTesting(QVariantMap{{kInterruptionTypeKey, static_cast<unsigned>(type)}});
}

void AudioSession::postRouteChangeForTesting(RouteChangeReason reason, const QList<PortType> &outputsAfterwards)
{
    // The outputs are replaced before the signal, so handlers read the new route from
    // currentOutputs().
    m_outputs = outputsAfterwards;
    postRouteChangeForTesting(QVariantMap{{kRouteChangeReasonKey, static_cast<unsigned>(reason)}});
}

void AudioSession::postRouteChangeForTesting(const QVariantMap &userInfo)
{
    Q_EMIT routeChange(userInfo);
}

void AudioSession::resetForTesting()
{
    m_category = Category::SoloAmbient;
    m_mode = Mode::Default;
    m_policy = RouteSharingPolicy::Default;
    m_options = {};
    m_active = false;
    // These match the members' initial values, so a reset session behaves like a new one.
    m_outputs = {PortType::BuiltInSpeaker};
    m_refusals = {};
}

std::optional<unsigned> unsignedUserInfoValue(const QVariantMap &userInfo, const QString &key)
{
    const auto found = userInfo.constFind(key);
    if (found == userInfo.constEnd())
        return std::nullopt;
    const QVariant &value = *found;
    switch (value.typeId()) {
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort: {
        const qulonglong number = value.toULongLong();
        // A wider value, for example 2^32 held as ULongLong when unsigned is 32 bits, gives
        // nothing rather than a truncated number.
        if (number > std::numeric_limits<unsigned>::max())
            return std::nullopt;
        return static_cast<unsigned>(number);
    }
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short: {
        const qlonglong number = value.toLongLong();
        if (number < 0 || number > std::numeric_limits<unsigned>::max())
            return std::nullopt;
        return static_cast<unsigned>(number);
    }
    default:
        // Any other type gives nothing, including doubles, booleans and numeric strings that
        // QVariant could convert.
        return std::nullopt;
    }
}

} // namespace platform
