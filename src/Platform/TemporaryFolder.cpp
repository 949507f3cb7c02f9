/*
 * Resolves a 0700 scratch folder, preferring a tmp subfolder of the app's cache location and
 * otherwise a name under the runtime location. It names new files in that folder by UUID without
 * creating them.
 */
#include "Platform/TemporaryFolder.h"

#include "Platform/FileProtection.h"
#include "Platform/FileSystemError.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QUuid>

namespace platform::TemporaryFolder {

QString path()
{
    // The app's cache folder also holds the logo cache, whose addresses may carry credentials too.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!cache.isEmpty()) {
        // Making the cache folder itself 0700, not only tmp, closes everything beneath it to other
        // users.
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
    // Each call runs path() again, so a folder removed in the meantime is recreated; the name is
    // the upper-case UUID followed by the suffix.
    return QDir(path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + suffix);
}

} // namespace platform::TemporaryFolder
