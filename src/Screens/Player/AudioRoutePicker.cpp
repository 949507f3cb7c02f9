#include "Screens/Player/AudioRoutePicker.h"

#include "Localization/L10n.h"
#include "Look/Symbols.h"
#include "Playback/VLCPlaybackController.h"
#include "Screens/Player/PlayerScreen.h"

#include <QActionGroup>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>

#include <algorithm>

AudioRoutePicker::AudioRoutePicker(VLCPlaybackController &playback, QWidget *parent)
    : PlayerButton(44, parent), m_playback(playback)
{
    setObjectName(QStringLiteral("player.audioRoute"));
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("player.audioRoute.menu"));
    setPopupMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &AudioRoutePicker::rebuildMenu);
    connect(&m_playback, &VLCPlaybackController::audioOutputDeviceChanged, this, &AudioRoutePicker::refresh);
    refresh();
    rebuildMenu();
}

void AudioRoutePicker::refresh()
{
    // The phone's picker: white, and the accent while the sound goes somewhere other than the default.
    const QColor color = m_playback.audioOutputDevice() ? PlayerScreen::accent() : QColor(Qt::white);
    setSymbol(Symbols::name("airplayaudio"), color, 22);
    setLabel(L10n::tr(QStringLiteral("Scegli uscita audio")));
}

void AudioRoutePicker::rebuildMenu()
{
    m_menu->clear();
    qDeleteAll(m_menu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly));
    m_menu->setLayoutDirection(QGuiApplication::layoutDirection());
    auto *group = new QActionGroup(m_menu);
    const QList<EngineAudioDevice> devices = m_playback.audioOutputDevices();
    const QString current = m_playback.currentAudioOutputDevice();
    // A sound server plays on its own default until a device is chosen, and libVLC names none then:
    // the default is an entry of its own, so the menu always says where the sound goes.
    const bool currentListed = std::any_of(
        devices.cbegin(), devices.cend(), [&current](const EngineAudioDevice &device) { return device.id == current; });
    if (!currentListed) {
        QAction *standard = m_menu->addAction(L10n::tr(QStringLiteral("Uscita predefinita")));
        standard->setCheckable(true);
        // A device chosen for the next stream is not the default, even while none is listed to show it.
        standard->setChecked(!m_playback.audioOutputDevice());
        standard->setActionGroup(group);
        connect(standard, &QAction::triggered, this, [this] { m_playback.selectAudioOutputDevice(std::nullopt); });
    }
    for (const EngineAudioDevice &device : devices) {
        QAction *action = m_menu->addAction(device.name);
        action->setData(device.id);
        action->setCheckable(true);
        action->setChecked(device.id == current);
        action->setActionGroup(group);
        connect(action, &QAction::triggered, this, [this, id = device.id] { m_playback.selectAudioOutputDevice(id); });
    }
}

void AudioRoutePicker::changeEvent(QEvent *event)
{
    PlayerButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        refresh();
        rebuildMenu();
    }
}
