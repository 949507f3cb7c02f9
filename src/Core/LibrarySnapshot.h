#pragma once

#include "Core/ChannelCategory.h"

#include <QDateTime>
#include <QList>

#include <optional>

// The catalog summary shown without paging; categories keep the order of first appearance.
struct LibrarySnapshot
{
    std::optional<QDateTime> importedAt;
    qint64 channelCount = 0;
    QList<ChannelCategory> categories;
};
