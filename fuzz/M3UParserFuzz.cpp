// Feeds arbitrary bytes to the playlist reader as a file and checks what it hands out: every
// entry is a complete channel with a web address, and every failure is one of the reader's own.
#include "Core/LibraryError.h"
#include "Core/M3UParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Aborting makes the fuzzer record the current input as a crash, whether the check fails inside
// the parse callback or after it.
void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// One temporary folder and file path serve every run in the process: they are made on the first
// call and reused each time after.
const QString &playlistPath()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tolvarind-fuzz-XXXXXX"));
    static const QString path = folder.filePath(QStringLiteral("playlist.m3u"));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    {
        // The inner scope closes the file, so every byte is written before the reader opens it.
        QFile file(playlistPath());
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "write the input file");
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // Counts the entries the reader hands out, so both the success and the noChannels outcomes can
    // be checked against it.
    qint64 entries = 0;
    try {
        M3UParser::parse(playlistPath(), [&](const Channel &channel) {
            ++entries;
            require(channel.id.size() == 64, "64-digit identifier");
            require(channel.id == channelIdentifier(channel.url), "identifier of the address");
            require(!channel.name.isEmpty() && !channel.group.isEmpty(), "name and group");
            require(M3UParser::validWebURL(channel.url.absoluteString()).has_value(), "web address");
            require(!channel.logoURL || M3UParser::validWebURL(channel.logoURL->absoluteString()).has_value(),
                    "web logo address");
            require(!channel.isFavorite, "fresh entry");
        });
        // A parse that returns normally must have delivered at least one channel.
        require(entries > 0, "success with entries");
    } catch (const LibraryError &error) {
        // Any error the reader raises on bad input must be one of its own kinds, never a database
        // one.
        require(error.kind() != LibraryError::Kind::database, "reader error kind");
        // noChannels is only acceptable when no entry reached the callback before the throw.
        require(error.kind() != LibraryError::Kind::noChannels || entries == 0, "no channels means none");
    }

    // The text helpers directly, on the same bytes.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // Whatever the text, attribute keys must be non-empty and already lower-case.
    const QHash<QString, QString> attributes = M3UParser::parseAttributes(text);
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        require(!it.key().isEmpty() && it.key() == it.key().toLower(), "lower-case keys");
    // Only has to survive arbitrary text after the tag; its result is not checked.
    M3UParser::parseMetadata(QStringLiteral("#EXTINF:") + text);
    return 0;
}
