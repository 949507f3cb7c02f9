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

#include <functional>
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
    // The detail of the error that refuses a file holding another program's database.
    static constexpr auto kForeignStore = "foreign";

    // Opens (and creates) the store file at `filePath`, creating its folder. Runs on the calling
    // thread. Throws LibraryError::database("open" / "schema" / "readonly" / kForeignStore / result
    // code, with SQLite's result code where there is one) or std::filesystem::filesystem_error for
    // a folder that cannot be created. A file holding another program's tables is refused untouched;
    // a log that a killed program left behind is emptied unless another connection still uses it.
    explicit LibraryDatabase(const QString &filePath);
    // Closes the store (see close()).
    ~LibraryDatabase();

    LibraryDatabase(const LibraryDatabase &) = delete;
    LibraryDatabase &operator=(const LibraryDatabase &) = delete;

    // True when this opening wiped the store (a legacy or brand-new file).
    bool didMigrateLegacyStorage() const;

    QCoro::Task<LibrarySnapshot> snapshot();
    QCoro::Task<QList<Channel>> channels(std::optional<MediaKind> kind, std::optional<QString> category, QString query,
                                         bool favoritesOnly, int limit, qint64 offset);
    QCoro::Task<void> setFavorite(QString id, bool value);
    // Starts reading the search keys into memory in the background, so the first search does not
    // wait for them; returns once the reading has started. Other operations go on meanwhile.
    QCoro::Task<void> prepareSearch();
    QCoro::Task<std::optional<WebURL>> playlistSource();
    QCoro::Task<LibrarySnapshot> clearPlaylist();
    // Replaces the catalog; afterwards, whatever the outcome, the log is emptied and a file left
    // mostly free by a smaller catalog is rebuilt at the new one's size. `observer` hears how far
    // the file has been read and, once it is read whole, what was kept.
    QCoro::Task<LibrarySnapshot> importPlaylist(QString filePath, QDateTime importedAt, std::optional<WebURL> sourceURL,
                                                std::stop_token cancellation = {}, ImportObserver observer = {});
    // Favourites whose entry is in the catalog: what an import of another playlist may take away.
    QCoro::Task<qint64> favoriteCount();

    // The steps of an import, in the order it reaches them: the old rows are gone (inside the
    // transaction) while the playlist is still being read; the playlist is read and sorted; every
    // row is in; the indexes and the metadata are written; the transaction is committed.
    enum class ImportPhase { reading, inserting, indexing, committing, committed };
    // Told on the store's thread as an import reaches each step, for benchmarks that time the
    // steps and tests that end the process at one. Set it while no import runs.
    void setImportPhaseObserver(std::function<void(ImportPhase)> observer);

    // Blocks until the work already queued has run, then closes the connection on the store's own
    // thread, which moves the log into the file and deletes it. Every later operation fails with
    // LibraryError::database("closed"). Called when the program quits; calling it again does nothing.
    void close();

private:
    class Private;
    std::unique_ptr<Private> d;
};
