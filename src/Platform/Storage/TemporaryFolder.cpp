#include "Platform/Storage/TemporaryFolder.h"

#include "Platform/Storage/FileProtection.h"
#include "Platform/Storage/FileSystemError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform::TemporaryFolder {

namespace {

// Separates the owner mark from the rest of a file's name; the mark itself never holds one.
constexpr QChar kOwnerSeparator = u'_';
// Claiming gives up after this many marks taken from under it by sweeping copies.
constexpr int kClaimAttempts = 8;

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString ownersFolder(const QString &folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kOwnersFolder));
}

QString ownerOf(const QString &fileName)
{
    const qsizetype separator = fileName.indexOf(kOwnerSeparator);
    return separator > 0 ? fileName.left(separator) : QString();
}

// This copy's mark and the folder it holds it in; the lock's descriptor stays open (and locked)
// until the process ends.
struct Ownership
{
    std::mutex mutex;
    QString folder;
    QString mark;
};

Ownership &ownership()
{
    static Ownership instance;
    return instance;
}

// A new mark: its lock file is made, locked, and then checked to still be the file at its name,
// because a sweeping copy that found it before the lock was taken removes it as a leftover.
QString claimMark(const QString &folder)
{
    const QString owners = ownersFolder(folder);
    FileProtection::makePrivateFolder(owners);
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        const QString mark = QStringLiteral("%1-%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        const QByteArray lockPath = QFile::encodeName(QDir(owners).filePath(mark));
        const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (lock < 0) {
            if (errno == EEXIST)
                continue;
            throw FileSystemError(QFile::decodeName(lockPath), systemMessage(errno));
        }
        struct stat held = {};
        struct stat named = {};
        if (::flock(lock, LOCK_EX) == 0 && ::fstat(lock, &held) == 0 && ::stat(lockPath.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return mark;
        ::close(lock);
    }
    throw FileSystemError(owners, QStringLiteral("no owner mark could be claimed"));
}

QString currentMark()
{
    Ownership &owner = ownership();
    const std::lock_guard guard(owner.mutex);
    return owner.mark;
}

// Whether a lock file is held by a running copy; a missing file is nobody's.
bool held(const QString &lockPath)
{
    const int lock = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CLOEXEC);
    if (lock < 0)
        return false;
    const bool taken = ::flock(lock, LOCK_EX | LOCK_NB) != 0;
    ::close(lock);
    return taken;
}

void sweep(bool includingOwn)
{
    QString folder;
    try {
        folder = path();
    } catch (const FileSystemError &) {
        return;
    }
    const QString own = currentMark();
    const QDir owners(ownersFolder(folder));

    // The marks of copies that ended stay locked by this sweep until their files are gone, so a copy
    // that is claiming one of them at this moment notices and takes another.
    QSet<QString> running;
    QHash<QString, int> ended;
    for (const QString &mark : owners.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (mark == own)
            continue;
        const int lock = ::open(QFile::encodeName(owners.filePath(mark)).constData(), O_RDWR | O_CLOEXEC);
        if (lock < 0)
            continue;
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            ended.insert(mark, lock);
        } else {
            running.insert(mark);
            ::close(lock);
        }
    }

    const QDir files(folder);
    for (const QFileInfo &entry :
         files.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == QLatin1String(kOwnersFolder))
            continue;
        const QString mark = ownerOf(entry.fileName());
        if (!mark.isEmpty() && mark == own && !includingOwn)
            continue;
        if (running.contains(mark))
            continue;
        // A copy that started after the marks were read locked its mark before naming any file.
        if (!mark.isEmpty() && mark != own && !ended.contains(mark) && held(owners.filePath(mark))) {
            running.insert(mark);
            continue;
        }
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }

    for (auto mark = ended.cbegin(); mark != ended.cend(); ++mark) {
        QFile::remove(owners.filePath(mark.key()));
        ::close(mark.value());
    }
}

} // namespace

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
    const QString folder = path();
    QString mark;
    {
        Ownership &owner = ownership();
        const std::lock_guard guard(owner.mutex);
        if (owner.mark.isEmpty() || owner.folder != folder) {
            owner.mark = claimMark(folder);
            owner.folder = folder;
        }
        mark = owner.mark;
    }
    return QDir(folder).filePath(mark + kOwnerSeparator + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                 suffix);
}

void removeLeftovers()
{
    sweep(false);
}

void removeOwnFilesAndLeftovers()
{
    sweep(true);
}

} // namespace platform::TemporaryFolder
