#include "Core/ImportRows.h"

#include "Core/LargeBlock.h"
#include "Core/LibraryError.h"
#include "Core/LibrarySearchKey.h"
#include "Platform/Storage/PosixFile.h"

#include <QFile>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

namespace {

constexpr size_t kBatchEntries = 256;
constexpr size_t kMaxBatchesWaiting = 16;
// Lines may be up to 2 MiB each, so batches are bounded by their text too: a batch closes at
// kBatchBytes, and no more is read while kMaxBytesWaiting waits for a converter.
constexpr qint64 kBatchBytes = 1 << 20;
constexpr qint64 kMaxBytesWaiting = 16 << 20;
constexpr unsigned kMaxConverters = 6;
// What a run is written out in at a time.
constexpr size_t kWriteBytes = 1 << 20;
// What a merge reads of each run at a time.
constexpr size_t kCursorBytes = 256 << 10;

// Thrown into the reader when the import stopped taking rows; never leaves this file.
struct Abandoned
{
};

[[noreturn]] void throwFileError(const char *what, const QString &path, int error)
{
    throw std::filesystem::filesystem_error(what, std::filesystem::path(path.toStdString()),
                                            std::error_code(error, std::generic_category()));
}

// A row's bytes in a run: a fixed head, then the texts one after the other.
//   size u32 | id 32 bytes | position i64 | kind u8 | has logo u8 | 2 spare | 5 text lengths u32
//   | name | category | url | logo | search key
constexpr size_t kSizeAt = 0;
constexpr size_t kIdAt = 4;
constexpr size_t kPositionAt = kIdAt + ImportRow::kIdBytes;
constexpr size_t kKindAt = kPositionAt + 8;
constexpr size_t kHasLogoAt = kKindAt + 1;
constexpr size_t kLengthsAt = kKindAt + 4;
constexpr int kTexts = 5;
constexpr size_t kHeadBytes = kLengthsAt + 4 * kTexts;

template<typename T> T readAt(const char *record, size_t at)
{
    T value;
    std::memcpy(&value, record + at, sizeof value);
    return value;
}

template<typename T> void writeAt(char *record, size_t at, T value)
{
    std::memcpy(record + at, &value, sizeof value);
}

quint32 recordSize(const char *record)
{
    return readAt<quint32>(record, kSizeAt);
}

const unsigned char *recordId(const char *record)
{
    return reinterpret_cast<const unsigned char *>(record + kIdAt);
}

qint64 recordPosition(const char *record)
{
    return readAt<qint64>(record, kPositionAt);
}

// Identifier first, then the place in the playlist: the first entry of an identifier comes first.
int compareRecords(const char *a, const char *b)
{
    if (const int byId = std::memcmp(recordId(a), recordId(b), ImportRow::kIdBytes))
        return byId;
    const qint64 pa = recordPosition(a), pb = recordPosition(b);
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

ImportRow rowOfRecord(const char *record)
{
    ImportRow row;
    row.id = recordId(record);
    row.position = recordPosition(record);
    row.kind = MediaKind(readAt<quint8>(record, kKindAt));
    const char *text = record + kHeadBytes;
    QByteArrayView texts[kTexts];
    for (int i = 0; i < kTexts; ++i) {
        const quint32 length = readAt<quint32>(record, kLengthsAt + 4 * size_t(i));
        texts[i] = QByteArrayView(text, qsizetype(length));
        text += length;
    }
    row.name = texts[0];
    row.category = texts[1];
    row.url = texts[2];
    if (readAt<quint8>(record, kHasLogoAt))
        row.logo = texts[3];
    row.searchKey = texts[4];
    return row;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    return u - u'a' + 10;
}

bool isASCII(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Writes ASCII `text` lower-cased, then `separator` unless it is 0; answers the end.
char *appendLowerASCII(char *out, QStringView text, char separator)
{
    for (const QChar c : text) {
        const char byte = char(c.unicode());
        *out++ = byte >= 'A' && byte <= 'Z' ? char(byte - 'A' + 'a') : byte;
    }
    if (separator)
        *out++ = separator;
    return out;
}

qint64 textBytes(const M3UParser::PendingEntry &entry)
{
    const qsizetype characters =
        entry.infoLine.size() + entry.address.size() + entry.groupLine.value_or(QString()).size();
    return qint64(characters) * qint64(sizeof(QChar));
}

} // namespace

std::array<char, 2 * ImportRow::kIdBytes> ImportRow::hexIdentifier() const
{
    static constexpr char digits[] = "0123456789abcdef";
    std::array<char, 2 * kIdBytes> text;
    for (int i = 0; i < kIdBytes; ++i) {
        text[size_t(2 * i)] = digits[id[i] >> 4];
        text[size_t(2 * i + 1)] = digits[id[i] & 0xF];
    }
    return text;
}

// The runs' file: made without a name where the file system allows it (and otherwise unlinked at
// once), owner-only, so the playlist's rows never outlive the process in it.
class ImportRows::ScratchFile
{
public:
    explicit ScratchFile(const QString &folder) : m_folder(folder)
    {
        const QByteArray native = QFile::encodeName(folder);
        m_fd = platform::openRetrying(native, O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (m_fd >= 0)
            return;
        QByteArray name = native + "/.import-XXXXXX";
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd < 0)
            throwFileError("cannot make the import's scratch file", folder, errno);
        ::unlink(name.constData());
    }
    ~ScratchFile() { ::close(m_fd); }

    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    // Room for `bytes` at the end of the file, for one writer.
    qint64 reserve(qint64 bytes) { return m_end.fetch_add(bytes); }

    void write(qint64 offset, const char *bytes, size_t count) const
    {
        while (count > 0) {
            const ssize_t written = ::pwrite(m_fd, bytes, count, off_t(offset));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throwFileError("cannot write the import's scratch file", m_folder, errno);
            }
            bytes += written;
            count -= size_t(written);
            offset += written;
        }
    }

    void read(qint64 offset, char *bytes, size_t count) const
    {
        while (count > 0) {
            const ssize_t received = ::pread(m_fd, bytes, count, off_t(offset));
            if (received < 0 && errno == EINTR)
                continue;
            if (received <= 0)
                throwFileError("cannot read the import's scratch file", m_folder, received < 0 ? errno : EIO);
            bytes += received;
            count -= size_t(received);
            offset += received;
        }
    }

private:
    QString m_folder;
    int m_fd = -1;
    std::atomic<qint64> m_end = 0;
};

// One converter's rows in memory until they make a run: sorted, then written out in one piece.
class ImportRows::RunBuilder
{
public:
    RunBuilder(ScratchFile &file, size_t runBytes)
        : m_file(file), m_runBytes(runBytes), m_encoder(QStringConverter::Utf8, QStringEncoder::Flag::Stateless)
    {
    }

    qint64 rowCount() const { return m_rowCount; }
    std::vector<Run> takeRuns() { return std::move(m_runs); }

    void add(const Channel &channel, qint64 position)
    {
        // The key of a plain ASCII name and category is both lower-cased with a space between,
        // which is written straight from the two texts; any other goes through the full folding.
        const bool ascii = isASCII(channel.name) && isASCII(channel.group);
        const QString folded = ascii ? QString() : librarySearchKey(channel.name + u' ' + channel.group);
        const QString &url = channel.url.absoluteString();
        const QString logo = channel.logoURL ? channel.logoURL->absoluteString() : QString();
        const QStringView texts[kTexts - 1] = {channel.name, channel.group, url, logo};
        size_t room = kHeadBytes +
            size_t(ascii ? channel.name.size() + 1 + channel.group.size() : m_encoder.requiredSpace(folded.size()));
        for (const QStringView text : texts)
            room += size_t(m_encoder.requiredSpace(text.size()));
        if (m_used > 0 && m_used + room > m_runBytes)
            flush();
        ensureCapacity(m_used + room);

        char *const record = m_bytes.data() + m_used;
        char *out = record + kHeadBytes;
        for (int i = 0; i < kTexts - 1; ++i) {
            char *const end = m_encoder.appendToBuffer(out, texts[i]);
            writeAt(record, kLengthsAt + 4 * size_t(i), quint32(end - out));
            out = end;
        }
        char *const keyEnd = ascii ? appendLowerASCII(appendLowerASCII(out, channel.name, ' '), channel.group, 0)
                                   : m_encoder.appendToBuffer(out, folded);
        writeAt(record, kLengthsAt + 4 * size_t(kTexts - 1), quint32(keyEnd - out));
        out = keyEnd;
        writeAt(record, kSizeAt, quint32(out - record));
        auto *id = reinterpret_cast<unsigned char *>(record + kIdAt);
        for (int i = 0; i < ImportRow::kIdBytes; ++i)
            id[i] = quint8(hexValue(channel.id[2 * i]) << 4 | hexValue(channel.id[2 * i + 1]));
        writeAt(record, kPositionAt, position);
        writeAt(record, kKindAt, quint8(channel.kind));
        writeAt(record, kHasLogoAt, quint8(channel.logoURL.has_value()));
        writeAt(record, kKindAt + 2, quint16(0));

        quint64 prefix = 0;
        for (int i = 0; i < 8; ++i)
            prefix = prefix << 8 | id[i];
        m_index.push_back({prefix, m_used});
        m_used = size_t(out - m_bytes.data());
        ++m_rowCount;
    }

    // Sorts what is in memory and writes it as one run.
    void flush()
    {
        if (m_index.empty())
            return;
        const char *const base = m_bytes.data();
        std::sort(m_index.begin(), m_index.end(), [base](const Entry &a, const Entry &b) {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            return compareRecords(base + a.offset, base + b.offset) < 0;
        });
        const qint64 offset = m_file.reserve(qint64(m_used));
        // Records are gathered in order into a buffer of their own and written in large pieces.
        std::vector<char> &out = m_out;
        out.clear();
        out.reserve(kWriteBytes);
        qint64 written = 0;
        for (const Entry &entry : m_index) {
            const char *record = base + entry.offset;
            const size_t size = recordSize(record);
            if (!out.empty() && out.size() + size > out.capacity()) {
                m_file.write(offset + written, out.data(), out.size());
                written += qint64(out.size());
                out.clear();
            }
            out.insert(out.end(), record, record + size);
        }
        m_file.write(offset + written, out.data(), out.size());
        out.clear();
        m_runs.push_back({offset, qint64(m_used)});
        m_index.clear();
        m_used = 0;
    }

private:
    struct Entry
    {
        quint64 prefix; // the identifier's first eight bytes: most comparisons end there
        size_t offset;
    };

    void ensureCapacity(size_t needed)
    {
        if (needed <= m_bytes.size())
            return;
        // One buffer, made at the first row and kept for every run; only a row larger than a
        // whole run (long lines) makes it grow.
        LargeBlock bytes(std::max(needed, m_runBytes));
        if (m_used > 0)
            std::memcpy(bytes.data(), m_bytes.data(), m_used);
        m_bytes = std::move(bytes);
    }

    ScratchFile &m_file;
    const size_t m_runBytes;
    QStringEncoder m_encoder;
    LargeBlock m_bytes;
    size_t m_used = 0;
    std::vector<Entry> m_index;
    std::vector<char> m_out;
    std::vector<Run> m_runs;
    qint64 m_rowCount = 0;
};

ImportRows::ImportRows(const QString &filePath, const QString &scratchFolder, std::stop_token cancellation,
                       size_t runBytes, M3UParser::ProgressHandler progress)
    : m_runBytes(runBytes), m_scratch(std::make_unique<ScratchFile>(scratchFolder))
{
    // The store's thread waits for the reading, so the converters may take most of the machine.
    const unsigned cores = std::max(std::thread::hardware_concurrency(), 2u);
    const unsigned converters = std::clamp(cores - 1, 1u, kMaxConverters);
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
    for (std::thread &thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}

void ImportRows::read(QString filePath, std::stop_token cancellation, M3UParser::ProgressHandler progress)
{
    try {
        Batch batch;
        qint64 position = 0;
        batch.entries.reserve(kBatchEntries);
        const M3UParser::ReadCounts counts = M3UParser::readEntries(
            filePath,
            [&](M3UParser::PendingEntry entry) {
                batch.bytes += textBytes(entry);
                batch.entries.push_back(std::move(entry));
                ++position;
                if (batch.entries.size() == kBatchEntries || batch.bytes >= kBatchBytes) {
                    submit(std::move(batch));
                    batch = Batch{position, {}, 0};
                    batch.entries.reserve(kBatchEntries);
                }
            },
            cancellation, progress);
        if (!batch.entries.empty())
            submit(std::move(batch));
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

void ImportRows::submit(Batch batch)
{
    std::unique_lock lock(m_mutex);
    // A batch always goes once nothing else waits, however large: otherwise it never would.
    m_changed.wait(lock, [this, &batch] {
        return m_abandoned ||
            (m_work.size() < kMaxBatchesWaiting &&
             (m_bytesWaiting == 0 || m_bytesWaiting + batch.bytes <= kMaxBytesWaiting));
    });
    if (m_abandoned)
        throw Abandoned();
    m_bytesWaiting += batch.bytes;
    m_work.push_back(std::move(batch));
    const std::vector<std::vector<M3UParser::PendingEntry>> spent = std::exchange(m_spent, {});
    lock.unlock();
    m_changed.notify_all();
}

void ImportRows::convert()
{
    RunBuilder runs(*m_scratch, m_runBytes);
    try {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_abandoned || !m_work.empty() || m_readerDone; });
            if (m_abandoned)
                return;
            if (m_work.empty())
                break;
            Batch batch = std::move(m_work.front());
            m_work.pop_front();
            m_bytesWaiting -= batch.bytes;
            lock.unlock();
            m_changed.notify_all();

            qint64 position = batch.firstPosition;
            qint64 withoutAddress = 0;
            for (const M3UParser::PendingEntry &entry : batch.entries) {
                if (const std::optional<Channel> channel = M3UParser::makeChannel(entry))
                    runs.add(*channel, position);
                else
                    ++withoutAddress;
                ++position;
            }
            lock.lock();
            m_withoutAddress += withoutAddress;
            m_spent.push_back(std::move(batch.entries));
        }
        runs.flush();
    } catch (...) {
        fail(std::current_exception());
        return;
    }
    std::lock_guard lock(m_mutex);
    const std::vector<Run> made = runs.takeRuns();
    m_runs.insert(m_runs.end(), made.begin(), made.end());
    m_rowCount += runs.rowCount();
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

void ImportRows::finishReading()
{
    // The caller's thread has nothing else to do meanwhile, so it converts too.
    convert();
    for (std::thread &thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (m_rowCount == 0)
        throw LibraryError(LibraryError::Kind::noChannels);
}

ImportRows::Merge ImportRows::rows() const
{
    return Merge(*m_scratch, m_runs);
}

// Reads one run from front to back, a piece at a time; the current record is always whole in
// the buffer.
class ImportRows::Merge::Cursor
{
public:
    Cursor(const ScratchFile &file, const Run &run)
        : m_file(file), m_next(run.offset), m_end(run.offset + run.bytes) { }

    // The record under the cursor; load() must have answered true.
    const char *record() const { return m_buffer.data() + m_start; }

    // Moves to the next record; false at the end of the run.
    bool load()
    {
        if (m_started)
            m_start += recordSize(record());
        m_started = true;
        if (!ensure(kHeadBytes))
            return false;
        return ensure(recordSize(record()));
    }

private:
    // Makes sure `count` bytes from the current start are in the buffer; false at the run's end.
    bool ensure(size_t count)
    {
        const size_t have = m_filled - m_start;
        if (have >= count)
            return true;
        const qint64 left = m_end - m_next;
        if (left == 0 && have == 0)
            return false;
        if (qint64(count - have) > left)
            throwFileError("the import's scratch file ends inside a row", QString(), EIO);
        // A cursor's first read finds its buffer still unallocated, and memmove may not be handed
        // its null data even for no bytes.
        if (have > 0)
            std::memmove(m_buffer.data(), m_buffer.data() + m_start, have);
        m_start = 0;
        m_filled = have;
        // A buffer grown for one long row goes back to its usual size once it is read.
        const size_t size = std::max(count, kCursorBytes);
        if (m_buffer.size() < size || (m_buffer.size() > 4 * kCursorBytes && size == kCursorBytes)) {
            std::vector<char> buffer(size);
            if (have > 0)
                std::memcpy(buffer.data(), m_buffer.data(), have);
            m_buffer = std::move(buffer);
        }
        const size_t piece = size_t(std::min<qint64>(left, qint64(m_buffer.size() - have)));
        m_file.read(m_next, m_buffer.data() + have, piece);
        m_next += qint64(piece);
        m_filled += piece;
        return true;
    }

    const ScratchFile &m_file;
    qint64 m_next;
    qint64 m_end;
    std::vector<char> m_buffer;
    size_t m_start = 0;
    size_t m_filled = 0;
    bool m_started = false;
};

namespace {

// std::push_heap keeps the largest in front; the merge wants the smallest.
struct LaterRecord
{
    template<typename C> bool operator()(const C *a, const C *b) const
    {
        return compareRecords(a->record(), b->record()) > 0;
    }
};

} // namespace

ImportRows::Merge::Merge(const ScratchFile &file, const std::vector<Run> &runs)
{
    m_cursors.reserve(runs.size());
    for (const Run &run : runs)
        m_cursors.push_back(std::make_unique<Cursor>(file, run));
}

ImportRows::Merge::~Merge() = default;
ImportRows::Merge::Merge(Merge &&) noexcept = default;

std::optional<ImportRow> ImportRows::Merge::next()
{
    if (!m_started) {
        m_started = true;
        for (const auto &cursor : m_cursors) {
            if (cursor->load())
                m_heap.push_back(cursor.get());
        }
        std::make_heap(m_heap.begin(), m_heap.end(), LaterRecord());
    }
    for (;;) {
        // The row handed out last stays readable until now; only then does its cursor move on.
        if (m_current) {
            if (m_current->load()) {
                m_heap.push_back(m_current);
                std::push_heap(m_heap.begin(), m_heap.end(), LaterRecord());
            }
            m_current = nullptr;
        }
        if (m_heap.empty())
            return std::nullopt;
        std::pop_heap(m_heap.begin(), m_heap.end(), LaterRecord());
        m_current = m_heap.back();
        m_heap.pop_back();
        const char *record = m_current->record();
        const bool repeated = m_handedOut && std::memcmp(recordId(record), m_lastId.data(), m_lastId.size()) == 0;
        if (repeated)
            continue;
        std::memcpy(m_lastId.data(), recordId(record), m_lastId.size());
        m_handedOut = true;
        return rowOfRecord(record);
    }
}
