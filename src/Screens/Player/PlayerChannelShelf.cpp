/*
 * Shows a panel beside the video that lists the channels of the scope the player was opened from.
 * It has a bold title, an optional category line and a ChannelResultsView, which is built from a
 * copy of the scope and is given the select callback. The shelf also keeps the playing channel ID,
 * so that showEvent can hand it to the list again once the list has its size back.
 * setPlayingChannelID updates both the stored ID and the list.
 */
#include "Screens/Player/PlayerChannelShelf.h"

#include "Localization/L10n.h"
#include "Look/Theme.h"
#include "Screens/ChannelResults/ChannelResultsView.h"
#include "Screens/Player/PlayerLabel.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

PlayerChannelShelf::PlayerChannelShelf(LibraryModel &library, const PlayerChannelScope &scope,
                                       const QString &playingChannelID, std::function<void(const Channel &)> onSelect,
                                       QWidget *parent)
    : QWidget(parent), m_scope(scope), m_playingChannelID(playingChannelID)
{
    setObjectName(QStringLiteral("player.channelList"));
    // Fills the background with the theme colour, so the video does not show through the panel.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::background());
    setPalette(palette);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("player.channelList.title"));
    m_title->setFont(Theme::font(Theme::TextStyle::Title2, QFont::Bold));
    m_title->setTextFormat(Qt::PlainText);
    m_category = new PlayerLabel(2, this);
    m_category->setObjectName(QStringLiteral("player.channelList.category"));
    m_category->setFont(Theme::font(Theme::TextStyle::Caption));
    QPalette secondary = m_category->palette();
    secondary.setColor(QPalette::WindowText, Theme::secondaryText());
    m_category->setPalette(secondary);
    // A scope without a category hides the line rather than showing empty text.
    m_category->setText(scope.category.value_or(QString()));
    m_category->setVisible(scope.category.has_value());

    auto *header = new QVBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(4);
    header->addWidget(m_title);
    header->addWidget(m_category);

    // The select callback is moved into the list, and the shelf keeps no copy of it.
    m_list = new ChannelResultsView(library, scope.kind, scope.category, scope.query, scope.favoritesOnly,
                                    std::move(onSelect), playingChannelID, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(m_list, 1);
    // Lets the list read its rows while the shelf is hidden, as the header describes.
    m_list->loadWhileHidden();
    retranslate();
}

void PlayerChannelShelf::setPlayingChannelID(const QString &channelID)
{
    // Stored so that showEvent can pass the current channel to the list again.
    m_playingChannelID = channelID;
    m_list->setPlayingChannelID(channelID);
}

void PlayerChannelShelf::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Back beside the video (after full screen, or a narrow window grown wide): the list has its
    // size again, so the playing row can be put in view.
    // Queued: the list's own layout takes its new size once the event loop comes round.
    QMetaObject::invokeMethod(
        this, [this] { m_list->setPlayingChannelID(m_playingChannelID); }, Qt::QueuedConnection);
}

void PlayerChannelShelf::retranslate()
{
    // Only MediaKind::live gets "Canali"; every other kind gets "Catalogo".
    m_title->setText(m_scope.kind == MediaKind::live ? L10n::tr(QStringLiteral("Canali"))
                                                     : L10n::tr(QStringLiteral("Catalogo")));
}

void PlayerChannelShelf::changeEvent(QEvent *event)
{
    // The base handler runs first, then the title is translated again.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}
