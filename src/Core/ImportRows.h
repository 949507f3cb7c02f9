#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

// One catalog row as the import binds it: UTF-8 texts in the insert's column order.
struct ImportRow
{
    static constexpr int kColumns = 7;
    static constexpr int kLogoColumn = 5;
    static constexpr int kSearchKeyColumn = 6;
    std::array<QByteArray, kColumns> columns;
    bool hasLogo = false;
};

// Reads a playlist on a helper thread and hands its rows over in small batches, so reading,
// hashing and folding overlap with SQLite's inserts on the store thread. At most a few batches
// wait at any time, so memory stays bounded whatever the file size. The helper never touches SQLite.
class ImportRows
{
public:
    ImportRows(const QString &filePath, std::stop_token cancellation);
    // Stops the reader and waits for it.
    ~ImportRows();

    ImportRows(const ImportRows &) = delete;
    ImportRows &operator=(const ImportRows &) = delete;

    // The next batch, none once the reader has ended (successfully or not).
    std::optional<std::vector<ImportRow>> next();
    // Rethrows the reader's failure, with its own type, after the last batch.
    void finish();

private:
    void read(QString filePath, std::stop_token cancellation);
    void push(std::vector<ImportRow> batch);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<ImportRow>> m_batches;
    bool m_readerDone = false;
    bool m_abandoned = false;
    std::exception_ptr m_failure;
    std::thread m_reader;
};
