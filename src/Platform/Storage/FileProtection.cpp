/*
 * Applies owner-only permissions and a backup-exclusion attribute through POSIX calls on the
 * path's native encoding, and turns failures into FileSystemError carrying the strerror text.
 */
#include "Platform/Storage/FileProtection.h"

#include "Platform/Storage/FileSystemError.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace platform::FileProtection {

namespace {

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

void makePrivateFolder(const QString &path)
{
    if (path.isEmpty())
        throw FileSystemError(path, QStringLiteral("no folder location"));
    if (!QDir().mkpath(path))
        throw FileSystemError(path, QStringLiteral("cannot create the folder"));
    const QByteArray native = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(native.constData(), &info) != 0)
        throw FileSystemError(path, systemMessage(errno));
    if (!S_ISDIR(info.st_mode))
        throw FileSystemError(path, QStringLiteral("not a folder"));
    // Only the permission bits (07777) are compared, so chmod runs just when they differ: a folder
    // at 0755 becomes 0700, while one already at 0700 is left untouched.
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw FileSystemError(path, systemMessage(errno));
}

void protectFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // ENOENT is tolerated, so protecting a file that was never written does nothing; any other
    // chmod failure throws.
    if (::chmod(native.constData(), 0600) != 0 && errno != ENOENT)
        throw FileSystemError(path, systemMessage(errno));
}

bool excludeFromBackup(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    static constexpr char kValue[] = "false";
    if (::setxattr(native.constData(), kBackupAttribute, kValue, sizeof kValue - 1, 0) == 0)
        return true;
    // ENOTSUP means the file system has no extended attributes, which counts as success; any other
    // errno gives false.
    return errno == ENOTSUP;
}

} // namespace platform::FileProtection
