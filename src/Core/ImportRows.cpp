#include "Core/ImportRows.h"

#include "Core/LibrarySearchKey.h"
#include "Core/M3UParser.h"

namespace {

constexpr size_t kBatchRows = 256;
constexpr size_t kMaxWaitingBatches = 8;

// Thrown into the reader when the store stopped taking rows; never leaves this file.
struct Abandoned
{
};

} // namespace

ImportRows::ImportRows(const QString &filePath, std::stop_token cancellation)
    : m_reader(&ImportRows::read, this, filePath, std::move(cancellation))
{
}

ImportRows::~ImportRows()
{
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
    }
    m_changed.notify_all();
    m_reader.join();
}

void ImportRows::read(QString filePath, std::stop_token cancellation)
{
    std::exception_ptr failure;
    try {
        std::vector<ImportRow> batch;
        batch.reserve(kBatchRows);
        M3UParser::parse(
            filePath,
            [&](const Channel &channel) {
                ImportRow row;
                row.columns = {channel.id.toUtf8(),
                               channel.name.toUtf8(),
                               channel.group.toUtf8(),
                               MediaKinds::rawValue(channel.kind).toUtf8(),
                               channel.url.absoluteString().toUtf8(),
                               channel.logoURL ? channel.logoURL->absoluteString().toUtf8() : QByteArray(),
                               librarySearchKey(channel.name + u' ' + channel.group).toUtf8()};
                row.hasLogo = channel.logoURL.has_value();
                batch.push_back(std::move(row));
                if (batch.size() == kBatchRows) {
                    push(std::move(batch));
                    batch = {};
                    batch.reserve(kBatchRows);
                }
            },
            cancellation);
        if (!batch.empty())
            push(std::move(batch));
    } catch (const Abandoned &) {
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(m_mutex);
        m_readerDone = true;
        m_failure = failure;
    }
    m_changed.notify_all();
}

void ImportRows::push(std::vector<ImportRow> batch)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_abandoned || m_batches.size() < kMaxWaitingBatches; });
    if (m_abandoned)
        throw Abandoned();
    m_batches.push_back(std::move(batch));
    lock.unlock();
    m_changed.notify_all();
}

std::optional<std::vector<ImportRow>> ImportRows::next()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_batches.empty() || m_readerDone; });
    if (m_batches.empty())
        return std::nullopt;
    std::vector<ImportRow> batch = std::move(m_batches.front());
    m_batches.pop_front();
    lock.unlock();
    m_changed.notify_all();
    return batch;
}

void ImportRows::finish()
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        std::rethrow_exception(m_failure);
}
