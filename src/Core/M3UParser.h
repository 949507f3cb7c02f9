#pragma once

#include "Core/Channel.h"
#include "Platform/Web/WebURL.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>

// The streaming playlist reader: hands one entry at a time to its consumer and never holds more
// than one chunk plus one line, whatever the size of the file. No state between calls.
namespace M3UParser {

inline constexpr qsizetype kChunkBytes = 262'144;
inline constexpr qsizetype kMaxLineBytes = 2'097'152;
inline constexpr qint64 kCancellationInterval = 512;

// The data of the last "#EXTINF:" line that has not met its address yet.
struct Metadata
{
    QString name;
    QString group;
    std::optional<WebURL> logoURL;

    friend bool operator==(const Metadata &, const Metadata &) = default;
};

using Consumer = std::function<void(const Channel &)>;

// What a reading left out beside the entries it handed on. An entry without a usable address is an
// "#EXTINF:" line whose address line is not an http or https address with a host, or that met no
// address line at all before the next "#EXTINF:" or the end of the file.
struct ReadCounts
{
    qint64 entries = 0;
    qint64 withoutAddress = 0;

    friend bool operator==(const ReadCounts &, const ReadCounts &) = default;
};

// How far a reading has come: bytes of the file taken in and entries handed on so far. Reported
// after each chunk, on the reading thread.
struct ReadProgress
{
    qint64 bytesRead = 0;
    qint64 entries = 0;
};
using ProgressHandler = std::function<void(const ReadProgress &)>;

// An address line with the "#EXTINF:" line before it, as the line pass pairs them; becoming a
// channel (address check, metadata, kind, identifier) is a separate step that may run elsewhere.
struct PendingEntry
{
    QString infoLine;
    std::optional<QString> groupLine; // from "#EXTGRP:", used when the metadata has no group
    QString address;
};
using EntryConsumer = std::function<void(PendingEntry)>;

// Calls `consume` once per entry in file order and answers how many it handed on and how many it
// left out. Throws LibraryError (invalidPlaylist, oversizedLine, noChannels), platform::Cancelled,
// std::filesystem::filesystem_error for a file that cannot be opened or read, or whatever `consume`
// throws.
ReadCounts parse(const QString &filePath, const Consumer &consume, std::stop_token cancellation = {},
                 const ProgressHandler &progress = {});

// The line pass of `parse`: the same header, line-limit and cancellation rules, handing each
// paired entry on in file order without judging it; noChannels is left to the caller. Its counts
// are of paired entries and of "#EXTINF:" lines that met no address line.
ReadCounts readEntries(const QString &filePath, const EntryConsumer &take, std::stop_token cancellation = {},
                       const ProgressHandler &progress = {});
// The entry's channel, none when its address is not a valid web address.
std::optional<Channel> makeChannel(const PendingEntry &entry);

// `line` begins with "#EXTINF:"; none when the line has no separating comma outside quotes.
std::optional<Metadata> parseMetadata(const QString &line);

// Lower-cased keys to values; never fails.
QHash<QString, QString> parseAttributes(const QString &text);

// The address rule of the whole catalog: http or https with a non-empty host, in the text WebURL
// reads it as (as written, or with the characters no address may hold percent-encoded).
std::optional<WebURL> validWebURL(const QString &text);

} // namespace M3UParser
