#pragma once

#include "Car/Display/CarScreen.h"
#include "Car/Templates/TemplateApplicationScene.h"

#include <QWidget>

namespace carplay {

class CarSettingsPanel;

// The car on the desktop: its screen, drawing what the app shows in the car, and its settings
// beside it, to plug the car in and out and to choose what the next car can do. The window is the
// car: it owns the scene that the app's scene delegate is connected to. The delegate must outlive it.
class CarDisplayWindow : public QWidget
{
    Q_OBJECT

public:
    CarDisplayWindow(TemplateApplicationSceneDelegate &delegate, CarScreen::VideoOutput videoOutput,
                     QWidget *parent = nullptr);
    // Disconnects a connected car first, so the app hears of it.
    ~CarDisplayWindow() override;

    TemplateApplicationScene &scene() { return *m_scene; }
    CarScreen *carScreen() const { return m_screen; }
    CarSettingsPanel *settings() const { return m_settings; }

    // What the settings say the next car can do.
    CarCapabilities nextCarCapabilities() const;
    void setNextCarCapabilities(const CarCapabilities &capabilities);

    // The same as the panel's button.
    void connectCar();
    void disconnectCar();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    TemplateApplicationScene *m_scene = nullptr;
    CarScreen *m_screen = nullptr;
    CarSettingsPanel *m_settings = nullptr;
};

} // namespace carplay
