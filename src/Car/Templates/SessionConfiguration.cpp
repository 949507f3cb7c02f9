/*
 * Answers session questions from whichever car is connected at the moment of the call, not from a
 * value stored when the object was made.
 */
#include "Car/Templates/SessionConfiguration.h"

#include "Car/Templates/TemplateApplicationScene.h"

namespace carplay {

SessionConfiguration::SessionConfiguration(SessionConfigurationDelegate *delegate, QObject *parent)
    : QObject(parent), m_delegate(delegate)
{
}

SessionConfiguration::~SessionConfiguration() = default;

bool SessionConfiguration::supportsVideoPlayback() const
{
    // This is false when no car is connected.
    const std::optional<CarCapabilities> car = TemplateApplicationScene::connectedCar();
    return car && car->supportsVideoPlayback;
}

} // namespace carplay
