#pragma once

#include <QString>

#include <chrono>

// The app's private scratch folder: downloaded playlists carry credentials, so they never go to
// the shared /tmp. It sits under the user's cache location (on disk, with room for a 256 MiB
// playlist), or under the runtime location when there is no cache location; always 0700.
namespace platform::TemporaryFolder {

// Creates the folder when needed and returns it. Throws FileSystemError.
QString path();

// A path in the folder named by a new UUID text followed by `suffix` (".m3u"); nothing is created.
QString newFilePath(const QString &suffix);

// Deletes the files in the folder last written at least `age` ago (all of them for 0). A process
// that ends during a download or its import leaves its playlist here, and nothing else would ever
// remove it. Never throws: a file that cannot be removed stays for the next call.
void removeFilesOlderThan(std::chrono::seconds age);

} // namespace platform::TemporaryFolder
