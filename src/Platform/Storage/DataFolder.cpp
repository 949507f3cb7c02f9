/*
 * Turns a root (or, when it is empty, the user's generic data location) into the app's folder
 * path; prepare creates that folder owner-only and marks it for backup exclusion before returning
 * it.
 */
#include "Platform/Storage/DataFolder.h"

#include "Platform/Storage/FileProtection.h"
#include "Platform/Storage/FileSystemError.h"

#include <QDir>
#include <QStandardPaths>

namespace platform::DataFolder {

QString location(const QString &root)
{
    const QString base = root.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) : root;
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(QString::fromLatin1(kFolderName));
}

QString prepare(const QString &root)
{
    const QString folder = location(root);
    // This is empty only when no root was passed and the platform reports no data location.
    if (folder.isEmpty())
        throw FileSystemError(folder, QStringLiteral("the user's data location is unknown"));
    FileProtection::makePrivateFolder(folder);
    FileProtection::excludeFromBackup(folder);
    return folder;
}

} // namespace platform::DataFolder
