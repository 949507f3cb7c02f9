#pragma once

// The ways a store file turns up unusable in the field, made for real: bytes that are no database, a
// folder in the file's place, a real store cut in half, and databases of other programs.
//
//   testsupport::makeUnusableStore(testsupport::UnusableStore::cutInHalf, storePath);

#include <QString>

namespace testsupport {

enum class UnusableStore {
    garbage, // 8 KiB of text
    folder, // a folder where the file belongs
    cutInHalf, // a store of a few thousand entries, its second half gone
    otherProgram, // an SQLite database of another program, with tables of its own
    otherChannels, // an SQLite database with a "channels" table of other columns
};

inline constexpr UnusableStore kUnusableStores[] = {UnusableStore::garbage, UnusableStore::folder,
                                                    UnusableStore::cutInHalf, UnusableStore::otherProgram,
                                                    UnusableStore::otherChannels};

const char *nameOf(UnusableStore kind);

// Makes `path` unusable in that way; its folder must exist.
void makeUnusableStore(UnusableStore kind, const QString &path);

// Runs SQL in an SQLite database of another program at `path`, creating it when needed.
void makeDatabase(const QString &path, const char *sql);

} // namespace testsupport
