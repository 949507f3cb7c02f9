#include "Core/StoreRecovery.h"

#include "Core/LibraryDatabase.h"
#include "Core/LibraryError.h"
#include "Localization/L10n.h"
#include "Platform/Storage/FileSystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace StoreRecovery {

namespace {

// The files SQLite keeps beside a store: they belong to it and travel with it.
constexpr const char *kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

bool present(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// With the program's effective rights, the ones its writes will meet.
bool allowed(const QString &path, int mode)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

// The folder itself or, when it does not exist yet, its nearest existing parent: the one that
// would have to take the new folder.
QString nearestExistingFolder(const QString &folder)
{
    QString path = QDir::cleanPath(folder);
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return {};
        path = parent;
    }
    return path;
}

// False when there is nothing at `from`; throws when something is there and cannot be moved.
bool moveIfPresent(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    throw platform::FileSystemError(from, QString::fromLocal8Bit(std::strerror(errno)));
}

// The first of the store and its log files that is there and not open to `mode`; empty when none is.
QString filesOutOfReach(const QString &storePath, int mode)
{
    for (const char *suffix : {"", "-wal", "-shm"}) {
        const QString path = storePath + QLatin1String(suffix);
        if (present(path) && !allowed(path, mode))
            return path;
    }
    return {};
}

void makeOwnerOnly(const QString &path)
{
    // A folder keeps its search bit, or its owner could not open what it holds.
    ::chmod(QFile::encodeName(path).constData(), QFileInfo(path).isDir() ? 0700 : 0600);
}

} // namespace

StoreProblem diagnose(const QString &storePath, std::exception_ptr failure)
{
    if (storePath.isEmpty())
        return StoreProblem::unavailable;
    const QFileInfo store(storePath);
    if (store.isDir())
        return StoreProblem::folderInItsPlace;
    const QString folder = nearestExistingFolder(store.absolutePath());
    if (!folder.isEmpty() && !allowed(folder, W_OK | X_OK))
        return StoreProblem::readOnly;
    if (!filesOutOfReach(storePath, R_OK).isEmpty())
        return StoreProblem::unreadable;
    if (!filesOutOfReach(storePath, W_OK).isEmpty())
        return StoreProblem::fileReadOnly;

    int resultCode = SQLITE_OK;
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const LibraryError &error) {
        if (error.kind() != LibraryError::Kind::database)
            return StoreProblem::unavailable;
        if (error.detail() == QLatin1String(LibraryDatabase::kForeignStore))
            return StoreProblem::foreign;
        resultCode = error.resultCode() & 0xff;
    } catch (...) {
        return StoreProblem::unavailable;
    }
    switch (resultCode) {
    case SQLITE_NOTADB:
        return StoreProblem::notADatabase;
    case SQLITE_CORRUPT:
        return StoreProblem::damaged;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return StoreProblem::readOnly;
    default:
        return StoreProblem::unavailable;
    }
}

bool canStartOver(StoreProblem problem)
{
    switch (problem) {
    case StoreProblem::notADatabase:
    case StoreProblem::damaged:
    case StoreProblem::folderInItsPlace:
    case StoreProblem::foreign:
    // The folder takes a new file beside the one set aside; the user may still mend the rights instead.
    case StoreProblem::unreadable:
    case StoreProblem::fileReadOnly:
        return true;
    case StoreProblem::readOnly:
    case StoreProblem::unavailable:
        return false;
    }
    return false;
}

QString description(StoreProblem problem, const QString &storePath)
{
    switch (problem) {
    case StoreProblem::notADatabase:
        return L10n::tr(QStringLiteral("Il file dell’archivio non contiene un database leggibile."));
    case StoreProblem::damaged:
        return L10n::tr(QStringLiteral("Il file dell’archivio è danneggiato o incompleto."));
    case StoreProblem::folderInItsPlace:
        return L10n::tr(QStringLiteral("Al posto del file dell’archivio c’è una cartella."));
    case StoreProblem::foreign:
        return L10n::tr(QStringLiteral("Il file dell’archivio appartiene a un’altra app."));
    case StoreProblem::readOnly: {
        const QString folder = nearestExistingFolder(QFileInfo(storePath).absolutePath());
        return L10n::tr(QStringLiteral("La cartella dei dati %@ è di sola lettura: il catalogo non può essere "
                                       "salvato. Rendila scrivibile e riapri l’app."),
                        displayPath(folder.isEmpty() ? QFileInfo(storePath).absolutePath() : folder));
    }
    case StoreProblem::unreadable: {
        const QString file = filesOutOfReach(storePath, R_OK);
        return L10n::tr(
            QStringLiteral("Il file dell’archivio %@ non può essere letto: i suoi permessi non lo consentono."),
            displayPath(file.isEmpty() ? storePath : file));
    }
    case StoreProblem::fileReadOnly: {
        const QString file = filesOutOfReach(storePath, W_OK);
        return L10n::tr(
            QStringLiteral("Il file dell’archivio %@ è di sola lettura: il catalogo non può essere salvato."),
            displayPath(file.isEmpty() ? storePath : file));
    }
    case StoreProblem::unavailable:
        break;
    }
    return L10n::tr(
        QStringLiteral("Non riesco ad aprire l’archivio locale. Verifica lo spazio disponibile e riapri l’app."));
}

QString displayPath(const QString &path)
{
    // LEFT-TO-RIGHT ISOLATE ... POP DIRECTIONAL ISOLATE
    return QChar(0x2066) + QDir::toNativeSeparators(path) + QChar(0x2069);
}

QString setAside(const QString &storePath)
{
    const auto taken = [](const QString &base) {
        if (present(base))
            return true;
        for (const char *suffix : kCompanionSuffixes) {
            if (present(base + QLatin1String(suffix)))
                return true;
        }
        return false;
    };
    const QString first = storePath + QLatin1String(kDamagedSuffix);
    QString target = first;
    for (int number = 2; taken(target); ++number)
        target = first + u'-' + QString::number(number);

    if (moveIfPresent(storePath, target))
        makeOwnerOnly(target);
    // The log must go too: left behind, it would be replayed into the new, empty store.
    for (const char *suffix : kCompanionSuffixes) {
        const QString companion = target + QLatin1String(suffix);
        if (moveIfPresent(storePath + QLatin1String(suffix), companion))
            makeOwnerOnly(companion);
    }
    return target;
}

} // namespace StoreRecovery
