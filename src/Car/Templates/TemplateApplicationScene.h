#pragma once

#include "Car/Templates/InterfaceController.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace carplay {

class TemplateApplicationScene;

// What a car offers an app for one connection. A car keeps its capabilities until it disconnects.
struct CarCapabilities
{
    bool supportsVideoPlayback = true;
    int maximumTabCount = 4;
    int maximumItemCount = 24;
    // Templates the app may push above the root.
    int maximumPushDepth = 4;

    friend bool operator==(const CarCapabilities &, const CarCapabilities &) = default;
};

// The app's side of the car scene: told when a car connects, with the interface controller of that
// connection, and when it disconnects.
class TemplateApplicationSceneDelegate
{
public:
    virtual ~TemplateApplicationSceneDelegate() = default;
    virtual void templateApplicationSceneDidConnect(TemplateApplicationScene &scene,
                                                    InterfaceController &interfaceController) = 0;
    virtual void templateApplicationSceneDidDisconnect(TemplateApplicationScene &scene,
                                                       InterfaceController &interfaceController) = 0;
};

// The car end of the app: one car at a time connects to it and goes again. While a car is
// connected its audio system is an output of the audio session and its capabilities are what the
// templates read their limits from. GUI thread only.
class TemplateApplicationScene : public QObject
{
    Q_OBJECT

public:
    explicit TemplateApplicationScene(TemplateApplicationSceneDelegate &delegate, QObject *parent = nullptr);
    // A connected car is disconnected first, so the delegate always hears of it.
    ~TemplateApplicationScene() override;

    // The car connected to any scene now, none while no car is.
    static std::optional<CarCapabilities> connectedCar();

    bool isConnected() const { return m_interfaceController != nullptr; }
    const CarCapabilities &capabilities() const { return m_capabilities; }
    InterfaceController *interfaceController() const { return m_interfaceController; }

    // A car plugged in with these capabilities; a car connected to any scene is disconnected first.
    void connectCar(CarCapabilities capabilities);
    // Nothing when no car is connected.
    void disconnectCar();

Q_SIGNALS:
    // After the delegate has heard of it.
    void connectionChanged(bool connected);

private:
    TemplateApplicationSceneDelegate &m_delegate;
    CarCapabilities m_capabilities;
    QPointer<InterfaceController> m_interfaceController;
};

} // namespace carplay
