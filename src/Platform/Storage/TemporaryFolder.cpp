#include "Platform/Storage/TemporaryFolder.h"

#include "Platform/Storage/FileProtection.h"
#include "Platform/Storage/FileSystemError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace platform::TemporaryFolder {

QString path()
{
    // The app's cache folder also holds the logo cache, whose addresses may carry credentials too.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!cache.isEmpty()) {
        FileProtection::makePrivateFolder(cache);
        const QString folder = QDir(cache).filePath(QStringLiteral("tmp"));
        FileProtection::makePrivateFolder(folder);
        return folder;
    }
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        throw FileSystemError(runtime, QStringLiteral("no cache or runtime location"));
    const QString folder = QDir(runtime).filePath(QCoreApplication::applicationName() + QStringLiteral("-tmp"));
    FileProtection::makePrivateFolder(folder);
    return folder;
}

QString newFilePath(const QString &suffix)
{
    return QDir(path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + suffix);
}

void removeFilesOlderThan(std::chrono::seconds age)
{
    QString folder;
    try {
        folder = path();
    } catch (const FileSystemError &) {
        return;
    }
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-age.count());
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (age.count() == 0 || file.lastModified().toUTC() <= cutoff)
            QFile::remove(file.filePath());
    }
}

} // namespace platform::TemporaryFolder
