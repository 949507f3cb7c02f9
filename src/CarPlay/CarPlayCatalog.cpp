/*
 * Cuts catalog lists into pages for the car. Categories come from the in-memory snapshot and
 * channels from the store, and both reads take one row beyond the page. page turns that extra row
 * into the trimmed items and the offsets of the neighbouring pages.
 */
#include "CarPlay/CarPlayCatalog.h"

#include "Core/LibraryDatabase.h"
#include "Look/Theme.h"

#include <algorithm>

// The car's limit is clamped to 0..80; a limit of 24 keeps 24 rows, 22 of them for content.
CarPlayPagePolicy::CarPlayPagePolicy(int systemMaximum)
    : maximumItems(std::min(kMostRowsPerPage, std::max(systemMaximum, 0)))
{
}

template<typename T>
CarPlayCatalogPage<T> CarPlayCatalog::page(QList<T> values, qint64 offset, CarPlayPagePolicy policy)
{
    const int limit = policy.contentLimit();
    CarPlayCatalogPage<T> result;
    result.offset = offset;
    if (offset > 0)
        result.previousOffset = std::max<qint64>(offset - limit, 0);
    // Only the extra row read beyond the page proves that another page follows, and it is trimmed
    // away here.
    if (values.size() > limit) {
        result.nextOffset = offset + limit;
        values.resize(limit);
    }
    result.items = std::move(values);
    return result;
}

CarPlayCatalogPage<ChannelCategory> CarPlayCatalog::categories(const LibrarySnapshot &snapshot,
                                                               std::optional<MediaKind> kind, qint64 offset,
                                                               CarPlayPagePolicy policy)
{
    QList<ChannelCategory> filtered;
    for (const ChannelCategory &category : snapshot.categories) {
        if (!kind || category.kind == *kind)
            filtered.append(category);
    }
    const int limit = policy.contentLimit();
    // A policy too small for content yields an empty page, which also keeps the division below
    // from dividing by zero.
    if (limit < 1)
        return {};
    // Start of the last page: 25 categories with limit 22 give (24 / 22) × 22 = 22, so offset 100
    // snaps to 22 and shows the last 3 categories.
    const qint64 lastOffset = filtered.isEmpty() ? 0 : (filtered.size() - 1) / limit * limit;
    const qint64 pageOffset = std::min(lastOffset, std::max<qint64>(offset, 0));
    // One beyond the page: only there to tell that another page follows.
    return page(filtered.mid(pageOffset, policy.maximumItems - 1), pageOffset, policy);
}

QCoro::Task<CarPlayCatalogPage<Channel>> CarPlayCatalog::channels(LibraryDatabase &database,
                                                                  std::optional<MediaKind> kind,
                                                                  std::optional<QString> category, bool favoritesOnly,
                                                                  qint64 offset, CarPlayPagePolicy policy)
{
    if (policy.contentLimit() < 1)
        co_return CarPlayCatalogPage<Channel>{};
    const qint64 pageOffset = std::max<qint64>(offset, 0);
    const int window = policy.maximumItems - 1;
    QList<Channel> values = co_await database.channels(kind, category, QString(), favoritesOnly, window, pageOffset);
    // A catalog that shrank under a list leaves its page beyond the end: show the first one again.
    if (values.isEmpty() && offset > 0) {
        values = co_await database.channels(kind, category, QString(), favoritesOnly, window, 0);
        co_return page(std::move(values), 0, policy);
    }
    co_return page(std::move(values), pageOffset, policy);
}

QString CarPlayCatalog::title(MediaKind kind)
{
    // The label comes from MediaKinds, so it follows whatever language that lookup uses.
    return MediaKinds::title(kind);
}
