#pragma once

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <vector>

// What a search of the catalog reads, held in memory: every row's search key (ASCII letters
// lower-cased), its place in the page order (name without ASCII case, then identifier: the order
// of the name index, as SQLite itself walks it), its kind and its category. A search finds the
// rows of any page here and the store reads only those rows. It answers exactly what the plain
// statement answers: SQLite's LIKE '%text%' ignores ASCII case and nothing else, and kind and
// category are compared byte for byte, as SQLite compares texts. It holds nothing the store file
// does not hold.
//
// Reading it means reading the whole table and its name and category indexes, so it runs in the
// background, on threads with read-only connections of their own, while the store's own
// connection goes on serving pages. Such a load reads what was committed when it ran; the store
// drops it when another connection commits later (SQLite's data_version tells it).
class SearchKeyIndex
{
public:
    SearchKeyIndex();
    // Stops a load in progress and waits for it.
    ~SearchKeyIndex();

    SearchKeyIndex(const SearchKeyIndex &) = delete;
    SearchKeyIndex &operator=(const SearchKeyIndex &) = delete;

    bool isLoaded() const { return m_contents != nullptr; }
    bool isLoading() const { return m_loader != nullptr; }
    // Stops a load in progress and forgets everything; the next search reads it all again.
    void unload();
    // Starts reading the store file at `storePath` in the background and returns at once.
    // `expectedRows` (the catalog's entry count, 0 when unknown) only sizes the work.
    void startLoading(const QString &storePath, qint64 expectedRows);
    // Waits for the load started before. True when everything is in; false when it failed, or
    // when the connections read different commits, and nothing is loaded then.
    bool finishLoading();
    // Reads everything through `db` on the calling thread, in one read transaction.
    void load(sqlite3 *db, qint64 expectedRows);

    // The kind (its raw text) and the category title a row must have, in UTF-8; none for any.
    struct Filter
    {
        std::optional<QByteArray> kind;
        std::optional<QByteArray> category;
    };
    // One page of the rows whose key contains `needle` (UTF-8, no U+0000) and that pass `filter`,
    // in the page order: their row identifiers from the `offset`th match on, at most `limit`.
    std::vector<qint64> page(const QByteArray &needle, const Filter &filter, qint64 offset, size_t limit);

private:
    struct Contents;
    class Loader;

    std::unique_ptr<Contents> m_contents;
    std::unique_ptr<Loader> m_loader;
};
