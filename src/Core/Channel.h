#pragma once

#include "Core/MediaKind.h"
#include "Platform/Web/WebURL.h"

#include <QString>

#include <optional>

// One catalog entry. Identity is `id` alone; equality and hashing cover all seven fields,
// so the same entry before and after a favourite toggle are different values.
struct Channel
{
    QString id;
    QString name;
    QString group;
    MediaKind kind = MediaKind::live;
    WebURL url;
    std::optional<WebURL> logoURL;
    bool isFavorite = false;

    friend bool operator==(const Channel &, const Channel &) = default;
};

size_t qHash(const Channel &channel, size_t seed = 0) noexcept;

// SHA-256 of the address's text exactly as written, as 64 lowercase hexadecimal digits.
QString channelIdentifier(const WebURL &url);

template<> struct std::hash<Channel>
{
    size_t operator()(const Channel &channel) const noexcept { return qHash(channel); }
};
