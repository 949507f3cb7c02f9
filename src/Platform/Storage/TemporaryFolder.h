#pragma once

#include <QString>

// The app's private scratch folder: downloaded playlists carry credentials, so they never go to
// the shared /tmp. It sits under the user's cache location (on disk, with room for a 256 MiB
// playlist), or under the runtime location when there is no cache location; always 0700.
//
// Every file belongs to the running copy of the program that named it: its name starts with that
// copy's owner mark, and the copy holds a lock on its mark (in the hidden ".owners" folder) for as
// long as it runs. The kernel lets the lock go however the copy ends, a kill included, so whatever
// no held lock covers is a leftover.
namespace platform::TemporaryFolder {

inline constexpr auto kOwnersFolder = ".owners";

// Creates the folder when needed and returns it. Throws FileSystemError.
QString path();

// A path in the folder for a new file of this copy, named by its owner mark, a new UUID text and
// `suffix` (".m3u"); nothing is created. The first call takes this copy's owner lock. Throws
// FileSystemError. Thread-safe.
QString newFilePath(const QString &suffix);

// Deletes everything in the folder that no running copy owns, whatever its age: what a copy that
// ended during a download or its import (a crash, a kill, a power cut) left behind. This copy's
// own files stay. Never throws: what cannot be removed is left for the next call.
void removeLeftovers();

// The same, and this copy's own files too (the files of other running copies stay).
void removeOwnFilesAndLeftovers();

} // namespace platform::TemporaryFolder
