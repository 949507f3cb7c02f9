#pragma once

#include "Core/M3UParser.h"
#include "Core/MediaKind.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

// One catalog row of an import, as the merge hands it over: views into the merge's buffers,
// valid until the next row is asked for.
struct ImportRow
{
    static constexpr int kIdBytes = 32;
    // The SHA-256 behind the row's identifier; its 64 hexadecimal digits sort the same way.
    const unsigned char *id = nullptr;
    // The entry's place among the playlist's entries.
    qint64 position = 0;
    MediaKind kind = MediaKind::live;
    QByteArrayView name;
    QByteArrayView category;
    QByteArrayView url;
    std::optional<QByteArrayView> logo;
    QByteArrayView searchKey;

    // The 64 lowercase hexadecimal digits of `id`, the text the store keeps.
    std::array<char, 2 * kIdBytes> hexIdentifier() const;
};

// Reads a playlist and hands its rows over in identifier order, each identifier once with the data
// of its first entry in the playlist, so the store can write its tables from front to back instead
// of at random places.
//
// Reading runs on helper threads as soon as the object exists: one pairs the lines, a few others
// turn the pairs into rows (address check, hash, folding), sort what they made in runs of bounded
// size and write each run to a scratch file; rows() then merges the runs. The scratch file has no
// name (it disappears with the process, whatever ends it) and lives in the folder given, the
// store's own. Memory stays bounded whatever the size of the file and its lines. No helper touches
// SQLite.
class ImportRows
{
public:
    // Each converter sorts up to `runBytes` of rows in memory before it writes them out as a run.
    static constexpr size_t kRunBytes = 8 << 20;
    // `progress`, when given, hears from the reading helper after each chunk of the file.
    ImportRows(const QString &filePath, const QString &scratchFolder, std::stop_token cancellation,
               size_t runBytes = kRunBytes, M3UParser::ProgressHandler progress = {});
    // Stops the helpers and waits for them.
    ~ImportRows();

    ImportRows(const ImportRows &) = delete;
    ImportRows &operator=(const ImportRows &) = delete;

    // Waits until the whole playlist has been read and sorted. Rethrows the reader's failure with
    // its own type (a file error also for a scratch file that cannot be written), or noChannels
    // when no row came out at all.
    void finishReading();
    // Rows read, repeated identifiers included; known once finishReading() returned.
    qint64 rowCount() const { return m_rowCount; }
    // Entries left out for want of a usable address; known once finishReading() returned.
    qint64 withoutAddress() const { return m_withoutAddress; }

    class Merge;
    // A pass over every row, after finishReading(); passes may be made one after another.
    Merge rows() const;

    struct Run
    {
        qint64 offset = 0;
        qint64 bytes = 0;
    };
    class ScratchFile;

private:
    class RunBuilder;
    struct Batch
    {
        qint64 firstPosition = 0;
        std::vector<M3UParser::PendingEntry> entries;
        qint64 bytes = 0;
    };

    void read(QString filePath, std::stop_token cancellation, M3UParser::ProgressHandler progress);
    void submit(Batch batch);
    void convert();
    void fail(std::exception_ptr failure);

    const size_t m_runBytes;
    std::unique_ptr<ScratchFile> m_scratch;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_work;
    // Entries converted and waiting to be freed by the reader, which allocated them: freed on a
    // converter, every one would take the reader's allocator arena away from the reader.
    std::vector<std::vector<M3UParser::PendingEntry>> m_spent;
    qint64 m_bytesWaiting = 0;
    bool m_readerDone = false;
    bool m_abandoned = false;
    std::exception_ptr m_failure;
    std::vector<Run> m_runs;
    qint64 m_rowCount = 0;
    qint64 m_withoutAddress = 0;
    std::vector<std::thread> m_threads;
};

class ImportRows::Merge
{
public:
    Merge(const ScratchFile &file, const std::vector<Run> &runs);
    ~Merge();
    Merge(Merge &&) noexcept;
    Merge &operator=(Merge &&) = delete;

    // The next row in identifier order, none after the last one. A repeated identifier is
    // skipped after its first entry in the playlist.
    std::optional<ImportRow> next();

private:
    class Cursor;
    std::vector<std::unique_ptr<Cursor>> m_cursors;
    std::vector<Cursor *> m_heap;
    Cursor *m_current = nullptr;
    std::array<unsigned char, ImportRow::kIdBytes> m_lastId{};
    bool m_started = false;
    bool m_handedOut = false;
};
