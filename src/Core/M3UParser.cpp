#include "Core/M3UParser.h"

#include "Core/LibraryError.h"
#include "Platform/Cancellation.h"
#include "Platform/Storage/PosixFile.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace M3UParser {

namespace {

const QString kHeader = QStringLiteral("#EXTM3U");
const QString kInfoTag = QStringLiteral("#EXTINF:");
const QString kGroupTag = QStringLiteral("#EXTGRP:");
const QString kUnnamed = QStringLiteral("Senza nome");
const QString kUncategorised = QStringLiteral("Senza categoria");

[[noreturn]] void throwFileError(const char *what, const QString &filePath, int error)
{
    throw std::filesystem::filesystem_error(what, std::filesystem::path(filePath.toStdString()),
                                            std::error_code(error, std::generic_category()));
}

class FileReader
{
public:
    explicit FileReader(const QString &filePath) : m_path(filePath)
    {
        m_fd = platform::openRetrying(QFile::encodeName(filePath), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            throwFileError("cannot open playlist", filePath, errno);
    }
    ~FileReader() { ::close(m_fd); } // an error from closing a file we only read changes nothing

    FileReader(const FileReader &) = delete;
    FileReader &operator=(const FileReader &) = delete;

    // Appends at most `count` bytes to `buffer`; answers how many (0 at the end of the file).
    qsizetype readInto(std::string &buffer, qsizetype count)
    {
        const size_t start = buffer.size();
        buffer.resize(start + size_t(count));
        ssize_t received;
        do {
            received = ::read(m_fd, buffer.data() + start, size_t(count));
        } while (received < 0 && errno == EINTR);
        if (received < 0) {
            const int error = errno;
            buffer.resize(start);
            throwFileError("cannot read playlist", m_path, error);
        }
        buffer.resize(start + size_t(received));
        return received;
    }

private:
    QString m_path;
    int m_fd = -1;
};

// The encoding a byte-order mark at the start of a file names, UTF-8 and no mark alike answered
// with none: the line pass reads UTF-8 itself. UTF-32's little-endian mark begins with UTF-16's.
std::optional<QStringConverter::Encoding> encodingOfMark(std::string_view start)
{
    if (start.starts_with(std::string_view("\xFF\xFE\0\0", 4)))
        return QStringConverter::Utf32LE;
    if (start.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
        return QStringConverter::Utf32BE;
    if (start.starts_with("\xFF\xFE"))
        return QStringConverter::Utf16LE;
    if (start.starts_with("\xFE\xFF"))
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

// Hands the file's text on as UTF-8: a playlist saved as UTF-16 or UTF-32 (some Windows editors
// do) is converted piece by piece as it is read, a code unit split between two reads included.
class TextReader
{
public:
    explicit TextReader(const QString &filePath) : m_file(filePath) { }

    // Appends the UTF-8 text of at most `count` bytes of the file to `buffer`; answers how many
    // bytes of the file were read (0 at its end).
    qsizetype readInto(std::string &buffer, qsizetype count)
    {
        if (!m_decoder) {
            const size_t start = buffer.size();
            const qsizetype received = m_file.readInto(buffer, count);
            if (m_sawStart)
                return received;
            m_sawStart = true;
            // The first read of a regular file holds its first four bytes, unless the file is shorter.
            const std::optional<QStringConverter::Encoding> encoding =
                encodingOfMark(std::string_view(buffer).substr(start));
            if (!encoding)
                return received;
            m_decoder.emplace(*encoding);
            m_raw.assign(buffer, start);
            buffer.resize(start);
            append(buffer);
            return received;
        }
        m_raw.clear();
        const qsizetype received = m_file.readInto(m_raw, count);
        append(buffer);
        return received;
    }

private:
    void append(std::string &buffer)
    {
        QString decoded = m_heldHalf + m_decoder->decode(QByteArrayView(m_raw.data(), qsizetype(m_raw.size())));
        m_heldHalf.clear();
        // A pair split between two reads is put back together before it becomes UTF-8; at the end
        // of the file a lone half goes on as it is, and becomes a replacement character.
        if (!m_raw.empty() && !decoded.isEmpty() && decoded.back().isHighSurrogate()) {
            m_heldHalf = decoded.back();
            decoded.chop(1);
        }
        const QByteArray text = decoded.toUtf8();
        buffer.append(text.constData(), size_t(text.size()));
    }

    FileReader m_file;
    std::optional<QStringDecoder> m_decoder;
    std::string m_raw;
    QString m_heldHalf;
    bool m_sawStart = false;
};

bool isHeader(const QString &text)
{
    if (!text.startsWith(kHeader))
        return false;
    if (text.size() == kHeader.size())
        return true;
    const QChar next = text[kHeader.size()];
    return next == u' ' || next == u'\t';
}

bool componentIs(QStringView component, QLatin1StringView word)
{
    if (component.size() != word.size())
        return false;
    for (QChar c : component) {
        if (c.unicode() >= 0x80) // rare: let full lower-casing decide
            return component.toString().toLower() == word;
    }
    return component.compare(word, Qt::CaseInsensitive) == 0;
}

// Only whole path components count: "movies" or a "movie" in the host or query does not.
MediaKind kindOf(const WebURL &url)
{
    const QString path = url.path();
    bool series = false;
    for (const QStringView component : QStringView(path).tokenize(u'/', Qt::SkipEmptyParts)) {
        if (componentIs(component, QLatin1StringView("movie")))
            return MediaKind::movie;
        series = series || componentIs(component, QLatin1StringView("series"));
    }
    return series ? MediaKind::series : MediaKind::live;
}

// Position of the first comma outside quotes in the text after the tag, or -1.
qsizetype separatorIndex(QStringView text)
{
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == u'\\')
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u',') {
            return i;
        }
    }
    return -1;
}

// The line-by-line state machine. Metadata is kept as its "#EXTINF:" text and read in full only
// where an entry is made, so that work can happen elsewhere.
class LineProcessor
{
public:
    LineProcessor(const EntryConsumer &take, const std::stop_token &cancellation)
        : m_take(take), m_cancellation(cancellation)
    {
    }

    void process(const char *bytes, qsizetype size)
    {
        ++m_lineCount;
        if (m_lineCount % kCancellationInterval == 0)
            platform::checkCancellation(m_cancellation);

        QString text = QString::fromUtf8(bytes, size).trimmed();
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        if (text.isEmpty())
            return;

        if (!m_sawHeader) {
            if (!isHeader(text))
                throw LibraryError(LibraryError::Kind::invalidPlaylist);
            m_sawHeader = true;
            return;
        }
        if (text.startsWith(kInfoTag)) {
            if (m_pending)
                ++m_counts.withoutAddress;
            m_pending.reset();
            if (separatorIndex(QStringView(text).sliced(kInfoTag.size())) >= 0)
                m_pending = PendingEntry{std::move(text), std::nullopt, QString()};
            return;
        }
        if (text.startsWith(kGroupTag) && m_pending && pendingGroupIsEmpty()) {
            m_pending->groupLine = text.mid(kGroupTag.size()).trimmed();
            return;
        }
        if (text.startsWith(u'#') || !m_pending)
            return;

        PendingEntry entry = std::move(*m_pending);
        m_pending.reset();
        entry.address = std::move(text);
        m_take(std::move(entry));
        ++m_counts.entries;
    }

    ReadCounts finish()
    {
        platform::checkCancellation(m_cancellation);
        if (!m_sawHeader)
            throw LibraryError(LibraryError::Kind::invalidPlaylist);
        if (m_pending)
            ++m_counts.withoutAddress;
        return m_counts;
    }

    qint64 entries() const { return m_counts.entries; }

private:
    bool pendingGroupIsEmpty() const
    {
        if (m_pending->groupLine)
            return m_pending->groupLine->isEmpty();
        return parseMetadata(m_pending->infoLine)->group.isEmpty();
    }

    const EntryConsumer &m_take;
    const std::stop_token &m_cancellation;
    std::optional<PendingEntry> m_pending;
    bool m_sawHeader = false;
    qint64 m_lineCount = 0;
    ReadCounts m_counts;
};

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

} // namespace

std::optional<Channel> makeChannel(const PendingEntry &entry)
{
    std::optional<WebURL> url = validWebURL(entry.address);
    if (!url)
        return std::nullopt;
    std::optional<Metadata> metadata = parseMetadata(entry.infoLine);
    if (!metadata)
        return std::nullopt;
    if (entry.groupLine && metadata->group.isEmpty())
        metadata->group = *entry.groupLine;
    return Channel{channelIdentifier(*url),
                   metadata->name.isEmpty() ? kUnnamed : metadata->name,
                   metadata->group.isEmpty() ? kUncategorised : metadata->group,
                   kindOf(*url),
                   std::move(*url),
                   std::move(metadata->logoURL),
                   false};
}

ReadCounts parse(const QString &filePath, const Consumer &consume, std::stop_token cancellation,
                 const ProgressHandler &progress)
{
    ReadCounts counts;
    const ReadCounts paired = readEntries(
        filePath,
        [&](PendingEntry entry) {
            if (const std::optional<Channel> channel = makeChannel(entry)) {
                consume(*channel);
                ++counts.entries;
            } else {
                ++counts.withoutAddress;
            }
        },
        cancellation, progress);
    if (counts.entries == 0)
        throw LibraryError(LibraryError::Kind::noChannels);
    counts.withoutAddress += paired.withoutAddress;
    return counts;
}

ReadCounts readEntries(const QString &filePath, const EntryConsumer &take, std::stop_token cancellation,
                       const ProgressHandler &progress)
{
    TextReader file(filePath);
    LineProcessor lines(take, cancellation);
    std::string pending;
    pending.reserve(size_t(kChunkBytes) * 2);
    qint64 bytesRead = 0;

    while (const qsizetype received = file.readInto(pending, kChunkBytes)) {
        bytesRead += received;
        const char *const begin = pending.data();
        const char *const end = begin + pending.size();
        const char *start = begin;
        while (const void *found = std::memchr(start, '\n', size_t(end - start))) {
            const char *lineEnd = static_cast<const char *>(found);
            if (lineEnd - start > kMaxLineBytes)
                throw LibraryError(LibraryError::Kind::oversizedLine);
            lines.process(start, lineEnd - start);
            start = lineEnd + 1;
        }
        pending.erase(0, size_t(start - begin));
        if (qsizetype(pending.size()) > kMaxLineBytes)
            throw LibraryError(LibraryError::Kind::oversizedLine);
        // Keep the buffer from holding on to a 2 MiB line's worth of capacity for the rest of the file.
        if (pending.capacity() > size_t(kChunkBytes) * 4 && pending.size() < size_t(kChunkBytes))
            pending.shrink_to_fit();
        if (progress)
            progress(ReadProgress{bytesRead, lines.entries()});
    }
    if (!pending.empty())
        lines.process(pending.data(), qsizetype(pending.size()));
    return lines.finish();
}

namespace {

// One attribute as the walk below finds it: the key as written, and the value's text before any
// escape is undone (between the quotes, when it is quoted).
struct RawAttribute
{
    QStringView key;
    QStringView value;
    QChar quote; // null for an unquoted value
};

// Walks the attributes of `text` in order, as parseAttributes reads them, without copying
// anything; each one goes to `take`.
template<typename Take> void walkAttributes(QStringView view, Take take)
{
    const qsizetype size = view.size();
    qsizetype i = 0;
    auto skipSpace = [&] {
        while (i < size && view[i].isSpace())
            ++i;
    };

    skipSpace();
    while (i < size) {
        const qsizetype keyStart = i;
        while (i < size && !view[i].isSpace() && view[i] != u'=')
            ++i;
        const QStringView key = view.sliced(keyStart, i - keyStart);
        skipSpace();
        if (i >= size)
            break;
        if (view[i] != u'=')
            continue; // a bare word such as the duration: read the next key from here
        ++i;
        skipSpace();
        if (i >= size)
            break;

        const QChar quote = view[i];
        if (isQuote(quote)) {
            const qsizetype valueStart = ++i;
            while (i < size && view[i] != quote) {
                if (view[i] == u'\\' && i + 1 < size && (view[i + 1] == quote || view[i + 1] == u'\\'))
                    i += 2;
                else
                    ++i;
            }
            take(RawAttribute{key, view.sliced(valueStart, i - valueStart), quote});
            if (i < size)
                ++i; // past the closing quote
        } else {
            const qsizetype valueStart = i;
            while (i < size && !view[i].isSpace())
                ++i;
            take(RawAttribute{key, view.sliced(valueStart, i - valueStart), QChar()});
        }
        skipSpace();
    }
}

// The value with its escapes undone: within quotes a backslash before the quote or before a
// backslash stands for that character; any other backslash stays.
QString attributeValue(const RawAttribute &attribute)
{
    const QStringView raw = attribute.value;
    if (attribute.quote.isNull() || !raw.contains(u'\\'))
        return raw.toString();
    QString value;
    value.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'\\' && i + 1 < raw.size() && (raw[i + 1] == attribute.quote || raw[i + 1] == u'\\'))
            ++i;
        value.append(raw[i]);
    }
    return value;
}

// Whether `key`, lower-cased, is `word` (ASCII lower case). Only the Kelvin sign lower-cases to
// an ASCII letter from outside ASCII, and none of the words asked for holds a "k".
bool keyIs(QStringView key, QLatin1StringView word)
{
    return key.size() == word.size() && key.compare(word, Qt::CaseInsensitive) == 0 &&
        std::all_of(key.begin(), key.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

std::optional<Metadata> parseMetadata(const QString &line)
{
    const QStringView text = QStringView(line).sliced(std::min(kInfoTag.size(), line.size()));
    const qsizetype comma = separatorIndex(text);
    if (comma < 0)
        return std::nullopt;

    // Only three attributes are used; a later occurrence of a key replaces an earlier one.
    std::optional<RawAttribute> name, group, logo;
    walkAttributes(text.first(comma), [&](const RawAttribute &attribute) {
        if (keyIs(attribute.key, QLatin1StringView("tvg-name")))
            name = attribute;
        else if (keyIs(attribute.key, QLatin1StringView("group-title")))
            group = attribute;
        else if (keyIs(attribute.key, QLatin1StringView("tvg-logo")))
            logo = attribute;
    });
    Metadata metadata;
    metadata.name = text.sliced(comma + 1).trimmed().toString();
    if (metadata.name.isEmpty() && name)
        metadata.name = attributeValue(*name);
    if (group)
        metadata.group = attributeValue(*group);
    if (logo)
        metadata.logoURL = validWebURL(attributeValue(*logo));
    return metadata;
}

QHash<QString, QString> parseAttributes(const QString &text)
{
    QHash<QString, QString> attributes;
    walkAttributes(text, [&](const RawAttribute &attribute) {
        if (!attribute.key.isEmpty())
            attributes.insert(attribute.key.toString().toLower(), attributeValue(attribute));
    });
    return attributes;
}

std::optional<WebURL> validWebURL(const QString &text)
{
    std::optional<WebURL> url = WebURL::fromString(text);
    if (!url)
        return std::nullopt;
    const QString scheme = url->scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    if (url->host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace M3UParser
