/*
 * Hosts the car scene, the screen that draws it and the settings panel side by side in one window.
 * The scene is built first from the delegate, and the screen draws that scene with the given video
 * output. The panel's connect and disconnect requests go through the window to the scene, and the
 * scene's connection changes flow back to the panel. The title follows the interface language
 * through changeEvent.
 */
#include "Car/Display/CarDisplayWindow.h"

#include "Car/Display/CarSettingsPanel.h"
#include "Localization/L10n.h"
#include "Look/Theme.h"

#include <QEvent>
#include <QHBoxLayout>

namespace carplay {

CarDisplayWindow::CarDisplayWindow(TemplateApplicationSceneDelegate &delegate, CarScreen::VideoOutput videoOutput,
                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("carDisplay"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::background());
    setPalette(palette);

    // Built first, because the screen is constructed over it.
    m_scene = new TemplateApplicationScene(delegate, this);
    m_screen = new CarScreen(*m_scene, std::move(videoOutput), this);
    m_settings = new CarSettingsPanel(this);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1 gives the screen all the width the panel does not need.
    layout->addWidget(m_screen, 1);
    layout->addWidget(m_settings);

    connect(m_settings, &CarSettingsPanel::connectRequested, this, &CarDisplayWindow::connectCar);
    connect(m_settings, &CarSettingsPanel::disconnectRequested, this, &CarDisplayWindow::disconnectCar);
    connect(m_scene, &TemplateApplicationScene::connectionChanged, m_settings, &CarSettingsPanel::setConnected);
    resize(1180, 560);
    retranslate();
}

CarDisplayWindow::~CarDisplayWindow()
{
    // Child objects are deleted only after this body runs, so the scene is still alive here.
    m_scene->disconnectCar();
}

CarCapabilities CarDisplayWindow::nextCarCapabilities() const
{
    return m_settings->capabilities();
}

void CarDisplayWindow::setNextCarCapabilities(const CarCapabilities &capabilities)
{
    m_settings->setCapabilities(capabilities);
}

void CarDisplayWindow::connectCar()
{
    // A request while a car is already connected is ignored, so the car does not reconnect with
    // new capabilities.
    if (!m_scene->isConnected())
        m_scene->connectCar(m_settings->capabilities());
}

void CarDisplayWindow::disconnectCar()
{
    m_scene->disconnectCar();
}

void CarDisplayWindow::retranslate()
{
    setWindowTitle(L10n::tr(QStringLiteral("Schermo dell’auto")));
}

void CarDisplayWindow::changeEvent(QEvent *event)
{
    // Retitled whenever the application language changes.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace carplay
