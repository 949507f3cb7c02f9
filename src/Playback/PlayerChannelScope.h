#pragma once

#include "Core/MediaKind.h"

#include <QString>

#include <optional>

// The filter of the list a player was opened from; the player's channel shelf lists it again.
struct PlayerChannelScope
{
    std::optional<MediaKind> kind;
    std::optional<QString> category;
    QString query;
    bool favoritesOnly = false;

    friend bool operator==(const PlayerChannelScope &, const PlayerChannelScope &) = default;
};
