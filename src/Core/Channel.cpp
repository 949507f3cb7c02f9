/*
 * Hashing for catalog entries and the address-derived entry identifier.
 */
#include "Core/Channel.h"

#include <QCryptographicHash>

size_t qHash(const Channel &channel, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, channel.id);
    seed = combine(seed, channel.name);
    seed = combine(seed, channel.group);
    seed = combine(seed, MediaKinds::rawValue(channel.kind));
    seed = combine(seed, channel.url);
    // The logo's presence is mixed in before the logo itself, so an entry without a logo and one
    // with a logo hash through different steps.
    seed = combine(seed, channel.logoURL.has_value() ? 1 : 0);
    if (channel.logoURL)
        seed = combine(seed, *channel.logoURL);
    seed = combine(seed, channel.isFavorite);
    return seed;
}

QString channelIdentifier(const WebURL &url)
{
    const QByteArray digest = QCryptographicHash::hash(url.absoluteString().toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}
