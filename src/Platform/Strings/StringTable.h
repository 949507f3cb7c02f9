#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace platform {

// Reader of Apple's ".strings" tables: `"key" = "value";` pairs, /* */ and // comments,
// backslash escapes (\" \\ \n \t \r and \uXXXX or \UXXXX), UTF-8 with or without a byte-order mark.
// Keys may also stand unquoted when they are plain words.
namespace StringTable {

// None when the text is not a well-formed table; a later duplicate key wins, as on the platform.
std::optional<QHash<QString, QString>> parse(const QByteArray &bytes);

// The parsed table at `path`, read once per process and then shared; none when there is no
// such file or it does not parse. Safe from any thread.
std::optional<QHash<QString, QString>> load(const QString &path);

} // namespace StringTable
} // namespace platform
