/*
 * Produces store files that the program cannot use, each way named by UnusableStore, for tests to
 * open. makeUnusableStore writes junk bytes, puts a folder in the file's place, truncates a real
 * imported store, or builds SQLite databases whose tables are not the program's through
 * makeDatabase. nameOf gives each way a readable label.
 */
#include "support/UnusableStores.h"

#include "Core/LibraryDatabase.h"
#include "Core/SQLiteStatement.h"
#include "support/AwaitTask.h"
#include "support/TestHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace testsupport {

const char *nameOf(UnusableStore kind)
{
    switch (kind) {
    case UnusableStore::garbage:
        return "garbage";
    case UnusableStore::folder:
        return "folder";
    case UnusableStore::cutInHalf:
        return "cut in half";
    case UnusableStore::otherProgram:
        return "another program's database";
    case UnusableStore::otherChannels:
        return "another program's channels table";
    }
    // Reached only for a value outside the listed kinds.
    return "?";
}

void makeDatabase(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    SQLiteConnection connection(db);
    executeSQL(db, sql);
}

void makeUnusableStore(UnusableStore kind, const QString &path)
{
    switch (kind) {
    case UnusableStore::garbage:
        writeFile(path, QByteArray(8192, 'z'));
        return;
    case UnusableStore::folder:
        QDir().mkpath(path);
        return;
    case UnusableStore::cutInHalf: {
        QTemporaryDir scratch;
        const QString playlist = scratch.filePath(QStringLiteral("whole.m3u"));
        // Three thousand entries give a file large enough that half of it lies well inside its
        // data.
        writeFile(playlist, numberedPlaylist(QStringLiteral("Whole"), 3000));
        {
            // The store is closed when this scope ends, before its file is cut.
            LibraryDatabase store(path);
            awaitTask(store.importPlaylist(playlist, QDateTime::currentDateTimeUtc(), std::nullopt));
        }
        QFile file(path);
        // The second half goes, so a 2 MiB file keeps its first 1 MiB, header and early pages
        // included.
        file.resize(file.size() / 2);
        return;
    }
    case UnusableStore::otherProgram:
        makeDatabase(path,
                     "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT);"
                     "INSERT INTO moz_places VALUES (1, 'http://elsewhere.example/');");
        return;
    case UnusableStore::otherChannels:
        makeDatabase(path,
                     "CREATE TABLE channels(id TEXT PRIMARY KEY, title TEXT);"
                     "INSERT INTO channels VALUES ('a', 'Not ours');");
        return;
    }
}

} // namespace testsupport
