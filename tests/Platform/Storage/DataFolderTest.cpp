/*
 * Checks that the data folder is prepared under a given root with owner-only permissions and is
 * marked to be left out of backups. It also checks that files inside the folder can be protected,
 * and that a plain file standing where the folder belongs makes preparation throw a
 * FileSystemError.
 */
#include "Platform/Storage/DataFolder.h"

#include "Platform/Storage/FileProtection.h"
#include "Platform/Storage/FileSystemError.h"

#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cerrno>

using testsupport::permissionsOf;

TEST(DataFolder, IsMadePrivateAndExcludedFromBackupsUnderTheDataLocation)
{
    EXPECT_EQ(platform::DataFolder::location(), QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("Quovana"));

    QTemporaryDir root;
    const QString expected = root.filePath("nested/Quovana");
    ASSERT_TRUE(QDir().mkpath(expected));
    // The folder starts as 0705, so prepare must tighten the permissions of an existing folder
    // rather than only create one.
    ASSERT_TRUE(QFile::setPermissions(expected,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Runs twice, so that preparing an already prepared folder gives the same path, permissions
    // and attribute.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        EXPECT_EQ(platform::DataFolder::prepare(root.filePath("nested")), expected);
        EXPECT_EQ(permissionsOf(expected), 0700u);
        char value[16] = {};
        const ssize_t length = ::getxattr(QFile::encodeName(expected).constData(),
                                          platform::FileProtection::kBackupAttribute, value, sizeof value);
        if (length >= 0)
            EXPECT_EQ(QByteArray(value, int(length)), "false");
        else
            EXPECT_EQ(errno, ENOTSUP) << "the file system has extended attributes but refused ours";
    }

    QFile store(QDir(expected).filePath("library.sqlite"));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.close();
    platform::FileProtection::protectFile(store.fileName());
    EXPECT_EQ(permissionsOf(store.fileName()), 0600u);
    // Protecting a file that does not exist must not throw.
    EXPECT_NO_THROW(platform::FileProtection::protectFile(QDir(expected).filePath("library.sqlite-wal")));
}

TEST(DataFolder, AFileInItsPlaceIsAnError)
{
    QTemporaryDir root;
    QFile blocker(root.filePath("Quovana"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(platform::DataFolder::prepare(root.path()), platform::FileSystemError);
}
