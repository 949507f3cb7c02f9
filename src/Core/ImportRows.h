#pragma once

#include "Core/M3UParser.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

// One catalog row as the import binds it: UTF-8 texts in the insert's column order.
struct ImportRow
{
    static constexpr int kColumns = 7;
    static constexpr int kCategoryColumn = 2;
    static constexpr int kKindColumn = 3;
    static constexpr int kLogoColumn = 5;
    static constexpr int kSearchKeyColumn = 6;
    std::array<QByteArray, kColumns> columns;
    bool hasLogo = false;
};

// Reads a playlist off the store thread and hands its rows over in file order, in small batches:
// one helper pairs the lines, a few others turn the pairs into rows (address check, hash,
// folding), so reading overlaps with SQLite's inserts on the store thread. Only a few batches, and
// a few MiB of their text, are in flight at any time, so memory stays bounded whatever the file and
// line sizes. No helper touches SQLite.
class ImportRows
{
public:
    // `progress`, when given, hears from the reading helper after each chunk of the file.
    ImportRows(const QString &filePath, std::stop_token cancellation, M3UParser::ProgressHandler progress = {});
    // Stops the helpers and waits for them.
    ~ImportRows();

    ImportRows(const ImportRows &) = delete;
    ImportRows &operator=(const ImportRows &) = delete;

    // The next batch in file order, none once everything read has been handed over.
    std::optional<std::vector<ImportRow>> next();
    // After the last batch: rethrows the reader's failure with its own type, or noChannels when
    // no row came out at all.
    void finish();
    // After finish: the entries left out for want of a usable address.
    qint64 withoutAddress() const { return m_withoutAddress; }

private:
    void read(QString filePath, std::stop_token cancellation, M3UParser::ProgressHandler progress);
    void submit(std::vector<M3UParser::PendingEntry> entries, qint64 bytes);
    void convert();
    void fail(std::exception_ptr failure);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<quint64, std::vector<M3UParser::PendingEntry>>> m_work;
    std::map<quint64, std::vector<ImportRow>> m_converted;
    std::deque<qint64> m_batchBytes; // text size of each batch submitted and not yet delivered
    qint64 m_bytesInFlight = 0;
    quint64 m_submitted = 0;
    quint64 m_delivered = 0;
    qint64 m_rowCount = 0;
    qint64 m_withoutAddress = 0;
    bool m_readerDone = false;
    bool m_abandoned = false;
    std::exception_ptr m_failure;
    std::vector<std::thread> m_threads;
};
