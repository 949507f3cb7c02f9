#pragma once

// Small checks shared by tests that download, store and protect files.

#include "Platform/Web/WebURL.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QUrl>

#include <sys/stat.h>

namespace testsupport {

// The permission bits of a file or folder (0600, 0700...); 0 when it does not exist.
inline unsigned permissionsOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Every file in the folder, hidden ones included.
inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files SQLite keeps for a store: the store itself, its log and its shared-memory index.
inline QStringList storeFiles(const QString &storePath)
{
    return {storePath, storePath + QStringLiteral("-wal"), storePath + QStringLiteral("-shm")};
}

// Every byte those files hold, one file after the other; a missing file adds nothing.
inline QByteArray storeFileBytes(const QString &storePath)
{
    QByteArray bytes;
    for (const QString &path : storeFiles(storePath))
        bytes += readFile(path);
    return bytes;
}

// What those files take on disk together, in bytes.
inline qint64 storeFilesSize(const QString &storePath)
{
    qint64 size = 0;
    for (const QString &path : storeFiles(storePath))
        size += QFileInfo(path).size();
    return size;
}

// Writes `contents` to a new or emptied file; false when it cannot be written whole.
inline bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

// A playlist of `count` entries named "<prefix> <n>" in the group "<prefix> group", addresses under
// http://example.com/<prefix>/.
inline QByteArray numberedPlaylist(const QString &prefix, int count)
{
    QByteArray text = "#EXTM3U\n";
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("#EXTINF:-1 group-title=\"%1 group\",%1 %2\nhttp://example.com/%1/%2.ts\n")
                    .arg(prefix)
                    .arg(i)
                    .toUtf8();
    }
    return text;
}

// Every C++ source and header of the program as text, each with its path under src/, for tests that
// check what the sources name (translation keys, symbols, includes).
inline QList<QPair<QString, QString>> programSources()
{
    QList<QPair<QString, QString>> sources;
    const QDir root(QStringLiteral(TOLVARIND_SOURCE_DIR "/src"));
    QDirIterator it(root.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            sources.append({root.relativeFilePath(path), QString::fromUtf8(file.readAll())});
    }
    return sources;
}

// A loopback server address as the app holds it.
inline WebURL webURL(const QUrl &url)
{
    return *WebURL::fromString(url.toString(QUrl::FullyEncoded));
}

} // namespace testsupport
