#pragma once

#include <QString>

// The app's private scratch folder: downloaded playlists carry credentials, so they never go to
// the shared /tmp. It sits under the user's cache location (on disk, with room for a 256 MiB
// playlist), or under the runtime location when there is no cache location; always 0700.
namespace platform::TemporaryFolder {

// Creates the folder when needed and returns it. Throws FileSystemError.
QString path();

// A path in the folder named by a new UUID text followed by `suffix` (".m3u"); nothing is created.
QString newFilePath(const QString &suffix);

} // namespace platform::TemporaryFolder
