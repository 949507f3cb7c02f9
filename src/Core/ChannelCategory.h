#pragma once

#include "Core/MediaKind.h"

#include <QHashFunctions>
#include <QString>

// One category of one kind with its entry count. The same title under two kinds is two categories.
struct ChannelCategory
{
    QString id; // kind raw text, ":", title
    QString title;
    MediaKind kind = MediaKind::live;
    qint64 count = 0;

    static QString makeId(MediaKind kind, const QString &title) { return MediaKinds::rawValue(kind) + u':' + title; }

    friend bool operator==(const ChannelCategory &, const ChannelCategory &) = default;
};

inline size_t qHash(const ChannelCategory &category, size_t seed = 0) noexcept
{
    return qHashMulti(seed, category.id, category.title, MediaKinds::rawValue(category.kind), category.count);
}
