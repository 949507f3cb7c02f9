#pragma once

#include "Core/Channel.h"
#include "Core/ImportReport.h"
#include "Core/LibrarySnapshot.h"
#include "Core/MediaKind.h"
#include "Platform/Web/WebURL.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stop_token>

// The catalog store and the only code that speaks SQL. It owns the one SQLite connection and one
// thread of its own; every operation runs there from start to end, one at a time, so an import,
// a wipe and the page queries never interleave. Callers on the GUI thread co_await the tasks and
// resume on the GUI thread; failures come back as exceptions from the co_await
// (LibraryError, platform::Cancelled, or a file error for an unreadable playlist).
class LibraryDatabase
{
public:
    // Opens (and creates) the store file at `filePath`, creating its folder. Runs on the calling
    // thread. Throws LibraryError::database("open" / "schema" / result code) or LibraryError for
    // a folder that cannot be created.
    explicit LibraryDatabase(const QString &filePath);
    ~LibraryDatabase();

    LibraryDatabase(const LibraryDatabase &) = delete;
    LibraryDatabase &operator=(const LibraryDatabase &) = delete;

    // True when this opening wiped the store (a legacy or brand-new file).
    bool didMigrateLegacyStorage() const;

    QCoro::Task<LibrarySnapshot> snapshot();
    QCoro::Task<QList<Channel>> channels(std::optional<MediaKind> kind, std::optional<QString> category, QString query,
                                         bool favoritesOnly, int limit, qint64 offset);
    QCoro::Task<void> setFavorite(QString id, bool value);
    // Reads the search keys into memory now, so the first search does not wait for them.
    QCoro::Task<void> prepareSearch();
    QCoro::Task<std::optional<WebURL>> playlistSource();
    QCoro::Task<LibrarySnapshot> clearPlaylist();
    // `observer` hears how far the file has been read and, once it is read whole, what was kept.
    QCoro::Task<LibrarySnapshot> importPlaylist(QString filePath, QDateTime importedAt, std::optional<WebURL> sourceURL,
                                                std::stop_token cancellation = {}, ImportObserver observer = {});
    // Favourites whose entry is in the catalog: what an import of another playlist may take away.
    QCoro::Task<qint64> favoriteCount();

private:
    class Private;
    std::unique_ptr<Private> d;
};
