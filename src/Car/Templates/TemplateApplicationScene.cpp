/*
 * Tracks the one car connected across the whole process. A scene that connects a car takes over
 * the process-wide pointer, builds an interface controller sized by the car's push depth, routes
 * audio to the car and then tells its delegate. Disconnecting tells the delegate first and then
 * undoes the rest. connectedCar reads the capabilities through that pointer, so templates see the
 * current car's limits.
 */
#include "Car/Templates/TemplateApplicationScene.h"

#include "Car/Templates/InterfaceController.h"
#include "Platform/Media/AudioSession.h"

namespace carplay {

namespace {

// One car at a time, for the whole process.
QPointer<TemplateApplicationScene> &connectedScene()
{
    // A QPointer, so a destroyed scene reads here as none.
    static QPointer<TemplateApplicationScene> scene;
    return scene;
}

} // namespace

TemplateApplicationScene::TemplateApplicationScene(TemplateApplicationSceneDelegate &delegate, QObject *parent)
    : QObject(parent), m_delegate(delegate)
{
}

TemplateApplicationScene::~TemplateApplicationScene()
{
    disconnectCar();
}

std::optional<CarCapabilities> TemplateApplicationScene::connectedCar()
{
    if (const TemplateApplicationScene *scene = connectedScene(); scene && scene->isConnected())
        return scene->capabilities();
    return std::nullopt;
}

void TemplateApplicationScene::connectCar(CarCapabilities capabilities)
{
    if (TemplateApplicationScene *other = connectedScene())
        other->disconnectCar();
    // Capabilities and the process-wide pointer are set before the delegate hears, so connectedCar
    // already answers with this car inside its callback.
    m_capabilities = capabilities;
    m_interfaceController = new InterfaceController(capabilities.maximumPushDepth, this);
    connectedScene() = this;
    // The car's speakers join the route before the app hears of the car, as they do when a cable goes in.
    platform::AudioSession::shared().setCarAudioConnected(true);
    m_delegate.templateApplicationSceneDidConnect(*this, *m_interfaceController);
    Q_EMIT connectionChanged(true);
}

void TemplateApplicationScene::disconnectCar()
{
    InterfaceController *controller = m_interfaceController;
    if (!controller)
        return;
    // The delegate hears while the controller still exists and isConnected is still true.
    m_delegate.templateApplicationSceneDidDisconnect(*this, *controller);
    m_interfaceController = nullptr;
    if (connectedScene() == this)
        connectedScene() = nullptr;
    controller->retire();
    // Deleted on a later turn of the event loop, not inside this call.
    controller->deleteLater();
    platform::AudioSession::shared().setCarAudioConnected(false);
    Q_EMIT connectionChanged(false);
}

} // namespace carplay
