#pragma once

#include <QString>

#include <exception>

// Why the catalog store cannot be used, in the terms the user is told.
enum class StoreProblem {
    notADatabase, // the file holds something other than a database
    damaged, // a database whose pages are broken or missing (cut short, overwritten)
    folderInItsPlace, // a folder stands where the store file belongs
    foreign, // a database of another program
    readOnly, // the data folder cannot be written
    unreadable, // the store file (or its log) cannot be read with the program's rights
    fileReadOnly, // the store file (or its log) can be read but not written
    unavailable, // anything else: a full disk, an input/output error, a lock held elsewhere too long
};

// What is done about a store that cannot be used: telling why, and starting over with an empty one
// while the unusable file is kept aside, never deleted.
namespace StoreRecovery {

inline constexpr auto kDamagedSuffix = ".damaged";

// The problem behind `failure`, thrown while opening or reading the store at `storePath`. Only a
// file positively known to be unusable counts as damaged: a store that is merely busy, on a full
// disk or out of reach is never offered for replacement.
StoreProblem diagnose(const QString &storePath, std::exception_ptr failure);

// The problems a fresh, empty store cures.
bool canStartOver(StoreProblem problem);

// The problem in plain words, translated now; the read-only text names the store's folder, the
// texts about the file's rights the file.
QString description(StoreProblem problem, const QString &storePath);

// A path as a sentence shows it: native separators, and held left to right as one piece, so a
// right-to-left sentence does not scatter its slashes.
QString displayPath(const QString &path);

// Moves the store (and its log, shared-memory and journal files) aside, under the first free name of
// `<store>.damaged`, `<store>.damaged-2`, ..., owner-only, and answers where it went. Throws
// platform::FileSystemError when it cannot be moved; nothing is deleted either way.
QString setAside(const QString &storePath);

} // namespace StoreRecovery
