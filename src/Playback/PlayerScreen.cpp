/*
 * Builds the player screen around a playback controller it owns. The cover's appear hook starts
 * the stream and its disappear hook shuts it down. The close button shuts down first, then
 * dismisses the enclosing cover. Selecting another channel restarts playback on that channel's
 * address.
 */
#include "Playback/PlayerScreen.h"

#include "App/L10n.h"
#include "Playback/VLCPlaybackController.h"

#include <QPushButton>
#include <QVBoxLayout>

PlayerScreen::PlayerScreen(LibraryModel &library, Channel channel, std::optional<PlayerChannelScope> selectionScope,
                           std::shared_ptr<Engine> engine, QWidget *parent)
    : QWidget(parent), m_library(library), m_channel(std::move(channel)),
      m_selectionScope(selectionScope.value_or(PlayerChannelScope{m_channel.kind, m_channel.group, QString(), false})),
      m_playback(std::make_unique<VLCPlaybackController>(false, std::move(engine)))
{
    setObjectName(QStringLiteral("playerScreen"));
    auto *closeButton = new QPushButton(this);
    closeButton->setObjectName(QStringLiteral("player.close"));
    closeButton->setAccessibleName(L10n::tr(QStringLiteral("Chiudi il player")));
    connect(closeButton, &QPushButton::clicked, this, &PlayerScreen::close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(closeButton, 0, Qt::AlignLeft | Qt::AlignTop);
}

PlayerScreen::~PlayerScreen() = default;

void PlayerScreen::selectChannel(const Channel &selected)
{
    // Picking the channel that is already playing keeps the running stream; any other channel goes
    // through start(), which tears down first.
    if (selected.id == m_channel.id)
        return;
    m_channel = selected;
    m_playback->start(m_channel.url, m_channel.name);
}

void PlayerScreen::close()
{
    m_playback->shutdown();
    if (auto *cover = platform::FullScreenCover::containing(this))
        cover->dismiss();
}

void PlayerScreen::coverDidAppear()
{
    m_playback->startIfNeeded(m_channel.url, m_channel.name);
}

void PlayerScreen::coverDidDisappear()
{
    m_playback->shutdown();
}
