#pragma once

#include <QString>

// The app's own folder under the user's data location, where the catalog store lives
// (~/.local/share/Quovana).
namespace platform::DataFolder {

inline constexpr auto kFolderName = "Quovana";

// `<root>/Quovana`, the root being the user's data location when empty.
QString location(const QString &root = {});

// Creates the folder (0700) with its parents, excludes it from backups and returns it.
// Throws FileSystemError when the user's data location is unknown or the folder cannot be made.
QString prepare(const QString &root = {});

} // namespace platform::DataFolder
