/*
 * Layers the video surface and an audio-only status card in a single grid cell, the card centred
 * over the surface. render() shows the card only while playback reports audio-only and neither a
 * stopped phase nor loading, and refills its symbol and texts on every call so they follow the
 * current language and screen density. A left press accepted here, then released inside the
 * widget, asks the screen to toggle its controls.
 */
#include "Screens/Player/PlayerVideoContent.h"

#include "Localization/L10n.h"
#include "Look/AccessibleRoles.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"
#include "Playback/VLCPlaybackController.h"
#include "Playback/VideoSurface.h"
#include "Screens/Player/PlayerLabel.h"
#include "Screens/Player/PlayerScreen.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

PlayerVideoContent::PlayerVideoContent(PlayerScreen &screen, QWidget *parent) : QWidget(parent), m_screen(screen)
{
    m_surface = new VideoSurface(this);
    m_surface->setObjectName(QStringLiteral("player.videoSurface"));

    m_audioOnlyCard = new QWidget(this);
    m_audioOnlyCard->setObjectName(QStringLiteral("player.audioOnlyStatus"));
    // Clicks go through to the video below, which toggles the controls.
    m_audioOnlyCard->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_audioOnlySymbol = new QLabel(m_audioOnlyCard);
    AccessibleRoles::markAsDecorative(m_audioOnlySymbol);
    m_audioOnlySymbol->setAlignment(Qt::AlignCenter);
    m_audioOnlyTitle = new QLabel(m_audioOnlyCard);
    m_audioOnlyTitle->setAlignment(Qt::AlignCenter);
    m_audioOnlyTitle->setFont(Theme::font(Theme::TextStyle::Title3, QFont::DemiBold));
    m_audioOnlyMessage = new PlayerLabel(0, m_audioOnlyCard);
    m_audioOnlyMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_audioOnlyMessage->setFont(Theme::font(Theme::TextStyle::Caption));
    // One copied palette serves both texts: solid white for the title, then white at alpha 140 of
    // 255 for the message.
    QPalette palette = m_audioOnlyCard->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_audioOnlyTitle->setPalette(palette);
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 140));
    m_audioOnlyMessage->setPalette(palette);
    auto *card = new QVBoxLayout(m_audioOnlyCard);
    card->setContentsMargins(16, 16, 16, 16);
    card->setSpacing(14);
    card->addWidget(m_audioOnlySymbol);
    card->addWidget(m_audioOnlyTitle);
    card->addWidget(m_audioOnlyMessage);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_surface, 0, 0);
    // Both widgets share cell 0,0 so the card sits on top of the surface; AlignCenter keeps the
    // card at its preferred size instead of covering the whole video.
    layout->addWidget(m_audioOnlyCard, 0, 0, Qt::AlignCenter);
    render();
}

void PlayerVideoContent::render()
{
    const VLCPlaybackController &playback = m_screen.playback();
    // A status card takes the middle of the screen for a failed, suspended or finished stream.
    const bool audioOnly = playback.isAudioOnly() && !playback.phase().hasStopped() && !playback.showsLoading();
    m_audioOnlyCard->setVisible(audioOnly);
    // A hidden card is not refilled; its texts are set again the next time it shows.
    if (!audioOnly)
        return;
    // The pixmap is rebuilt with the current device pixel ratio so the 48-point symbol stays sharp
    // on the screen the window is on.
    m_audioOnlySymbol->setPixmap(Symbols::pixmap("headphones", PlayerScreen::accent(), 48, devicePixelRatioF()));
    m_audioOnlyTitle->setText(L10n::tr(QStringLiteral("Solo audio")));
    m_audioOnlyMessage->setText(L10n::tr(QStringLiteral("Continua anche con lo schermo bloccato")));
    m_audioOnlyCard->setAccessibleName(m_audioOnlyTitle->text());
}

void PlayerVideoContent::mousePressEvent(QMouseEvent *event)
{
    // Accepting only the left press makes this widget the receiver of its release; other buttons
    // stay unaccepted and go on to the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void PlayerVideoContent::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must fall inside the widget, so a press dragged off and released elsewhere does
    // not toggle the controls.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_screen.toggleControls();
}
