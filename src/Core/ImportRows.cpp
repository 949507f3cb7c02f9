#include "Core/ImportRows.h"

#include "Core/LibraryError.h"
#include "Core/LibrarySearchKey.h"

#include <algorithm>

namespace {

constexpr size_t kBatchEntries = 256;
constexpr quint64 kMaxBatchesInFlight = 16;
// Lines may be up to 2 MiB each, so batches are bounded by their text too: a batch closes at
// kBatchBytes, and no more is read while kMaxBytesInFlight waits for the store.
constexpr qint64 kBatchBytes = 1 << 20;
constexpr qint64 kMaxBytesInFlight = 16 << 20;
constexpr unsigned kMaxConverters = 3;

// Thrown into the reader when the store stopped taking rows; never leaves this file.
struct Abandoned
{
};

ImportRow rowOf(const Channel &channel)
{
    ImportRow row;
    row.columns = {channel.id.toUtf8(),
                   channel.name.toUtf8(),
                   channel.group.toUtf8(),
                   MediaKinds::rawValue(channel.kind).toUtf8(),
                   channel.url.absoluteString().toUtf8(),
                   channel.logoURL ? channel.logoURL->absoluteString().toUtf8() : QByteArray(),
                   librarySearchKey(channel.name + u' ' + channel.group).toUtf8()};
    row.hasLogo = channel.logoURL.has_value();
    return row;
}

qint64 textBytes(const M3UParser::PendingEntry &entry)
{
    const qsizetype characters =
        entry.infoLine.size() + entry.address.size() + entry.groupLine.value_or(QString()).size();
    return qint64(characters) * qint64(sizeof(QChar));
}

} // namespace

ImportRows::ImportRows(const QString &filePath, std::stop_token cancellation, M3UParser::ProgressHandler progress)
{
    const unsigned converters = std::clamp(std::thread::hardware_concurrency() / 2, 1u, kMaxConverters);
    m_threads.emplace_back(&ImportRows::read, this, filePath, std::move(cancellation), std::move(progress));
    for (unsigned i = 0; i < converters; ++i)
        m_threads.emplace_back(&ImportRows::convert, this);
}

ImportRows::~ImportRows()
{
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
    }
    m_changed.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void ImportRows::read(QString filePath, std::stop_token cancellation, M3UParser::ProgressHandler progress)
{
    try {
        std::vector<M3UParser::PendingEntry> batch;
        qint64 batchBytes = 0;
        batch.reserve(kBatchEntries);
        const M3UParser::ReadCounts counts = M3UParser::readEntries(
            filePath,
            [&](M3UParser::PendingEntry entry) {
                batchBytes += textBytes(entry);
                batch.push_back(std::move(entry));
                if (batch.size() == kBatchEntries || batchBytes >= kBatchBytes) {
                    submit(std::move(batch), batchBytes);
                    batch = {};
                    batchBytes = 0;
                    batch.reserve(kBatchEntries);
                }
            },
            cancellation, progress);
        if (!batch.empty())
            submit(std::move(batch), batchBytes);
        std::lock_guard lock(m_mutex);
        m_withoutAddress += counts.withoutAddress;
    } catch (const Abandoned &) {
    } catch (...) {
        fail(std::current_exception());
    }
    {
        std::lock_guard lock(m_mutex);
        m_readerDone = true;
    }
    m_changed.notify_all();
}

void ImportRows::submit(std::vector<M3UParser::PendingEntry> entries, qint64 bytes)
{
    std::unique_lock lock(m_mutex);
    // A batch always goes once nothing else waits, however large: otherwise it never would.
    m_changed.wait(lock, [this, bytes] {
        return m_abandoned ||
            (m_submitted - m_delivered < kMaxBatchesInFlight &&
             (m_bytesInFlight == 0 || m_bytesInFlight + bytes <= kMaxBytesInFlight));
    });
    if (m_abandoned)
        throw Abandoned();
    m_batchBytes.push_back(bytes);
    m_bytesInFlight += bytes;
    m_work.emplace_back(m_submitted++, std::move(entries));
    lock.unlock();
    m_changed.notify_all();
}

void ImportRows::convert()
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_abandoned || !m_work.empty() || m_readerDone; });
        if (m_abandoned || m_work.empty())
            return;
        auto [sequence, entries] = std::move(m_work.front());
        m_work.pop_front();
        lock.unlock();

        std::vector<ImportRow> rows;
        try {
            rows.reserve(entries.size());
            for (const M3UParser::PendingEntry &entry : entries) {
                if (const std::optional<Channel> channel = M3UParser::makeChannel(entry))
                    rows.push_back(rowOf(*channel));
            }
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        lock.lock();
        m_withoutAddress += qint64(entries.size() - rows.size());
        m_converted.emplace(sequence, std::move(rows));
        lock.unlock();
        m_changed.notify_all();
    }
}

void ImportRows::fail(std::exception_ptr failure)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_failure)
            m_failure = std::move(failure);
        m_abandoned = true; // the import fails as a whole: nobody waits for further rows
    }
    m_changed.notify_all();
}

std::optional<std::vector<ImportRow>> ImportRows::next()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] {
            return m_failure || m_converted.contains(m_delivered) || (m_readerDone && m_delivered == m_submitted);
        });
        if (m_failure)
            return std::nullopt;
        const auto ready = m_converted.find(m_delivered);
        if (ready == m_converted.end())
            return std::nullopt;
        std::vector<ImportRow> rows = std::move(ready->second);
        m_converted.erase(ready);
        ++m_delivered;
        // Batches are delivered in the order they were submitted.
        m_bytesInFlight -= m_batchBytes.front();
        m_batchBytes.pop_front();
        m_rowCount += qint64(rows.size());
        lock.unlock();
        m_changed.notify_all();
        if (!rows.empty())
            return rows;
        lock.lock();
    }
}

void ImportRows::finish()
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (m_rowCount == 0)
        throw LibraryError(LibraryError::Kind::noChannels);
}
