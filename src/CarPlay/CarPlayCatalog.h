#pragma once

#include "Core/Channel.h"
#include "Core/ChannelCategory.h"
#include "Core/LibrarySnapshot.h"
#include "Core/MediaKind.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class LibraryDatabase;

// How many rows of a car list one page may use: the car's own limit, never more than 80, with two
// rows kept for "previous page" and "next page".
struct CarPlayPagePolicy
{
    static constexpr int kMostRowsPerPage = 80;

    explicit CarPlayPagePolicy(int systemMaximum);

    int maximumItems = 0;

    // Content rows of one page, so that a full page with both navigation rows still fits.
    int contentLimit() const { return maximumItems - 2 > 0 ? maximumItems - 2 : 0; }

    friend bool operator==(const CarPlayPagePolicy &, const CarPlayPagePolicy &) = default;
};

// One page of a car list: what it shows and where the pages before and after it start.
template<typename T> struct CarPlayCatalogPage
{
    QList<T> items;
    qint64 offset = 0;
    std::optional<qint64> previousOffset;
    std::optional<qint64> nextOffset;

    friend bool operator==(const CarPlayCatalogPage &, const CarPlayCatalogPage &) = default;
};

// The paging rules of the car's catalog lists. A page reads one element beyond what it shows, so
// it knows whether another follows without counting the whole sequence.
class CarPlayCatalog
{
public:
    CarPlayCatalog() = delete;

    // Categories of the in-memory summary, of one kind or of all; an offset past the end shows the last page.
    static CarPlayCatalogPage<ChannelCategory>
    categories(const LibrarySnapshot &snapshot, std::optional<MediaKind> kind, qint64 offset, CarPlayPagePolicy policy);
    // Channels straight from the store; a page past the end shows the first page again. Rethrows
    // whatever the store's query throws. The store must outlive the returned task.
    static QCoro::Task<CarPlayCatalogPage<Channel>> channels(LibraryDatabase &database, std::optional<MediaKind> kind,
                                                             std::optional<QString> category, bool favoritesOnly,
                                                             qint64 offset, CarPlayPagePolicy policy);
    // The short label of a catalog section, in the language of the moment.
    static QString title(MediaKind kind);

private:
    template<typename T> static CarPlayCatalogPage<T> page(QList<T> values, qint64 offset, CarPlayPagePolicy policy);
};
