#include "Screens/Player/AudioRoutePicker.h"

#include "Localization/L10n.h"
#include "Look/Symbols.h"
#include "Playback/VLCPlaybackController.h"
#include "Screens/Player/PlayerScreen.h"

#include <QActionGroup>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>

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
    setAccessibleName(L10n::tr(QStringLiteral("Scegli uscita audio")));
}

void AudioRoutePicker::rebuildMenu()
{
    m_menu->clear();
    qDeleteAll(m_menu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly));
    m_menu->setLayoutDirection(QGuiApplication::layoutDirection());
    auto *group = new QActionGroup(m_menu);
    const QList<EngineAudioDevice> devices = m_playback.audioOutputDevices();
    if (devices.isEmpty()) {
        QAction *only = m_menu->addAction(L10n::tr(QStringLiteral("Uscita predefinita")));
        only->setCheckable(true);
        // A device chosen for the next stream is not the default, even while none is listed to show it.
        only->setChecked(!m_playback.audioOutputDevice());
        only->setActionGroup(group);
        connect(only, &QAction::triggered, this, [this] { m_playback.selectAudioOutputDevice(std::nullopt); });
        return;
    }
    const QString current = m_playback.currentAudioOutputDevice();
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
