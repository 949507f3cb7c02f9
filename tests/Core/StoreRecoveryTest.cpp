/*
 * Tests how StoreRecovery treats a store that will not open: which problem diagnose names from the
 * path and the captured failure, which problems canStartOver allows, the sentence description
 * shows for each, and how setAside moves a broken store out of the way. Each case first builds the
 * failing store or folder inside a fresh temporary directory. It then captures the exception that
 * opening throws through openingFailure and hands that exception, with the path, to diagnose. In
 * the permission cases, opening and diagnosis run inside a PermissionChecks scope, and permissions
 * are put back afterwards.
 */
#include "Core/StoreRecovery.h"

#include "Core/LibraryDatabase.h"
#include "Core/LibraryError.h"
#include "Localization/L10n.h"
#include "Platform/Storage/FileSystemError.h"
#include "support/AwaitTask.h"
#include "support/PermissionChecks.h"
#include "support/TestHelpers.h"
#include "support/UnusableStores.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

using testsupport::UnusableStore;

namespace {

// What opening the store at `path` throws; none when it opens.
std::exception_ptr openingFailure(const QString &path)
{
    // A store that opens is closed again when the try block ends, so only a failure thrown while
    // opening is captured.
    try {
        LibraryDatabase store(path);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Every test gets its own temporary directory, removed with the fixture, holding an existing
// "Quovana" folder that the store path points into.
class StoreRecoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(folder());
    }

    QString folder() const { return m_dir.filePath(QStringLiteral("Quovana")); }
    QString storePath() const { return QDir(folder()).filePath(QStringLiteral("library.sqlite")); }

    QTemporaryDir m_dir;
};

} // namespace

// The loop cases give each kind of unusable file its own path and expect canStartOver for all five
// problems. The passing cases build the exceptions directly, touch no file, and all expect
// unavailable.
TEST_F(StoreRecoveryTest, EachUnusableFileIsNamedByItsCauseAndOnlyBrokenOnesAreOfferedForReplacement)
{
    const struct
    {
        UnusableStore kind;
        StoreProblem problem;
    } cases[] = {
        {UnusableStore::garbage, StoreProblem::notADatabase},  {UnusableStore::folder, StoreProblem::folderInItsPlace},
        {UnusableStore::cutInHalf, StoreProblem::damaged},     {UnusableStore::otherProgram, StoreProblem::foreign},
        {UnusableStore::otherChannels, StoreProblem::foreign},
    };
    for (const auto &c : cases) {
        // A separate file name per kind keeps one case's leftovers from affecting the next.
        const QString path = QDir(folder()).filePath(QString::fromLatin1(testsupport::nameOf(c.kind)));
        testsupport::makeUnusableStore(c.kind, path);
        const std::exception_ptr failure = openingFailure(path);
        ASSERT_TRUE(failure) << testsupport::nameOf(c.kind);
        EXPECT_EQ(StoreRecovery::diagnose(path, failure), c.problem) << testsupport::nameOf(c.kind);
        EXPECT_TRUE(StoreRecovery::canStartOver(c.problem));
    }

    // A store that is merely out of reach for now is never offered for replacement.
    const struct
    {
        const char *name;
        std::exception_ptr failure;
    } passing[] = {
        {"full disk", std::make_exception_ptr(LibraryError::database(QStringLiteral("schema"), SQLITE_FULL))},
        {"locked elsewhere", std::make_exception_ptr(LibraryError::database(SQLITE_BUSY))},
        {"input/output", std::make_exception_ptr(LibraryError::database(SQLITE_IOERR_READ))},
        {"no data location", std::make_exception_ptr(platform::FileSystemError({}, QStringLiteral("unknown")))},
    };
    for (const auto &c : passing) {
        EXPECT_EQ(StoreRecovery::diagnose(storePath(), c.failure), StoreProblem::unavailable) << c.name;
        EXPECT_FALSE(StoreRecovery::canStartOver(StoreProblem::unavailable));
    }
    // The expected text has no placeholder, so the description of unavailable does not name the
    // path.
    EXPECT_EQ(StoreRecovery::description(StoreProblem::unavailable, storePath()),
              L10n::tr(QStringLiteral("Non riesco ad aprire l’archivio locale. Verifica lo spazio disponibile e "
                                      "riapri l’app.")));
}

TEST_F(StoreRecoveryTest, AReadOnlyDataFolderIsToldApartAndNamed)
{
    // The data location exists but the program's folder cannot be made in it.
    const QString root = m_dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(root);
    // Owner read and execute only: the folder can be listed but "Quovana" cannot be created inside
    // it, so the store's parent is missing.
    ASSERT_TRUE(QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString store = root + QStringLiteral("/Quovana/library.sqlite");
    // Declared outside the inner block so the verdict outlives the PermissionChecks scope.
    StoreProblem problem;
    {
        const testsupport::PermissionChecks checks;
        problem = StoreRecovery::diagnose(store, openingFailure(store));
    }
    // Write permission is restored so the temporary directory can be removed when the test ends.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(problem, StoreProblem::readOnly);
    EXPECT_FALSE(StoreRecovery::canStartOver(problem));
    // The description names the data folder (root), not the store file, passed through
    // displayPath.
    EXPECT_EQ(StoreRecovery::description(problem, store),
              L10n::tr(QStringLiteral("La cartella dei dati %@ è di sola lettura: il catalogo non può essere salvato. "
                                      "Rendila scrivibile e riapri l’app."),
                       StoreRecovery::displayPath(root)));
}

TEST_F(StoreRecoveryTest, SettingAsideMovesTheStoreWithItsLogUnderAFreeOwnerOnlyName)
{
    testsupport::makeUnusableStore(UnusableStore::garbage, storePath());
    testsupport::writeFile(storePath() + QStringLiteral("-wal"), "log of the damaged store");
    testsupport::writeFile(storePath() + QStringLiteral("-shm"), "index of that log");
    // Mode 0604 includes a bit for others, so the 0600 checked below shows that setAside sets the
    // permissions rather than keeping them.
    QFile::setPermissions(storePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    const QByteArray damaged = testsupport::readFile(storePath());

    // With no earlier set-aside copy, the first free name is the plain ".damaged" suffix.
    const QString first = StoreRecovery::setAside(storePath());
    EXPECT_EQ(first, storePath() + QStringLiteral(".damaged"));
    EXPECT_EQ(testsupport::readFile(first), damaged);
    EXPECT_EQ(testsupport::readFile(first + QStringLiteral("-wal")), "log of the damaged store");
    EXPECT_EQ(testsupport::readFile(first + QStringLiteral("-shm")), "index of that log");
    // The log and index move along with the store under the new name, and each moved file ends up
    // owner-only.
    for (const QString &file : testsupport::storeFiles(first))
        EXPECT_EQ(testsupport::permissionsOf(file), 0600u) << file.toStdString();
    for (const QString &file : testsupport::storeFiles(storePath()))
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();

    // The new, empty store does not replay the damaged store's log.
    {
        // A store opened fresh at the old path sees no channels, so the moved "-wal" file was not
        // replayed into it.
        LibraryDatabase fresh(storePath());
        EXPECT_EQ(testsupport::awaitTask(fresh.snapshot()).channelCount, 0);
    }

    // A later damage keeps the earlier one: nothing is ever overwritten.
    testsupport::makeUnusableStore(UnusableStore::folder, storePath() + QStringLiteral(".damaged-2-wal"));
    QFile::remove(storePath());
    // The store's place is now taken by a folder, which setAside must move like a file.
    testsupport::makeUnusableStore(UnusableStore::folder, storePath());
    const QString next = StoreRecovery::setAside(storePath());
    EXPECT_EQ(next, storePath() + QStringLiteral(".damaged-3"));
    EXPECT_TRUE(QFileInfo(next).isDir());
    // The moved folder becomes owner-only, 0700.
    EXPECT_EQ(testsupport::permissionsOf(next), 0700u);
    EXPECT_EQ(testsupport::readFile(first), damaged);
    EXPECT_FALSE(QFile::exists(storePath()));
}

TEST_F(StoreRecoveryTest, AStoreFileOutOfTheProgramsReachIsNamedAndOfferedAFreshStartUntouched)
{
    {
        const QString playlist = m_dir.filePath(QStringLiteral("kept.m3u"));
        ASSERT_TRUE(testsupport::writeFile(playlist, testsupport::numberedPlaylist(QStringLiteral("Kept"), 20)));
        LibraryDatabase store(storePath());
        testsupport::awaitTask(store.importPlaylist(playlist, QDateTime::currentDateTimeUtc(), std::nullopt));
    }
    const QByteArray bytes = testsupport::readFile(storePath());
    const struct
    {
        const char *name;
        unsigned mode;
        StoreProblem problem;
        const char *text;
    } cases[] = {
        {"unreadable", 0000, StoreProblem::unreadable,
         "Il file dell’archivio %@ non può essere letto: i suoi permessi non lo consentono."},
        {"read-only", 0400, StoreProblem::fileReadOnly,
         "Il file dell’archivio %@ è di sola lettura: il catalogo non può essere salvato."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The raw chmod sets exactly the octal mode compared below.
        ASSERT_EQ(::chmod(QFile::encodeName(storePath()).constData(), c.mode), 0);
        StoreProblem problem;
        {
            const testsupport::PermissionChecks checks;
            const std::exception_ptr failure = openingFailure(storePath());
            ASSERT_TRUE(failure);
            problem = StoreRecovery::diagnose(storePath(), failure);
        }
        EXPECT_EQ(problem, c.problem);
        EXPECT_TRUE(StoreRecovery::canStartOver(problem));
        const QString text = StoreRecovery::description(problem, storePath());
        EXPECT_EQ(text, L10n::tr(QString::fromUtf8(c.text), StoreRecovery::displayPath(storePath())));
        // Nothing of it changed: its mode, its bytes, and no log made beside it.
        EXPECT_EQ(testsupport::permissionsOf(storePath()), c.mode);
        for (const char *suffix : {"-wal", "-shm"})
            EXPECT_FALSE(QFile::exists(storePath() + QLatin1String(suffix))) << suffix;
        // Mode 0600 is restored so the bytes can be read back, and so the next case and the
        // directory cleanup start from a usable file.
        ASSERT_EQ(::chmod(QFile::encodeName(storePath()).constData(), 0600), 0);
        EXPECT_EQ(testsupport::readFile(storePath()), bytes);
    }
}
