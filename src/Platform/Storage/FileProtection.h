#pragma once

#include <QString>

// Owner-only protection and backup exclusion for what holds the user's playlists: their
// addresses and entries often carry account credentials.
namespace platform::FileProtection {

// The extended attribute that backup tools following the XDG convention read as "skip this".
inline constexpr auto kBackupAttribute = "user.xdg.robots.backup";

// Creates the folder with its parents and makes it 0700. Throws FileSystemError.
void makePrivateFolder(const QString &path);

// Makes an existing file 0600; a missing file is not an error. Throws FileSystemError.
void protectFile(const QString &path);

// Best effort: true once the attribute is set, and also where the file system has no extended
// attributes at all; false only when a file system that has them refused.
bool excludeFromBackup(const QString &path);

} // namespace platform::FileProtection
