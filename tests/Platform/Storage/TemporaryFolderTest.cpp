#include "Platform/Storage/TemporaryFolder.h"

#include "support/TestHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using testsupport::permissionsOf;

namespace {

// Another copy of the program as the folder sees it while that copy runs: its mark, locked. The
// lock is taken through a descriptor of its own, which the kernel treats as another holder.
class RunningCopy
{
public:
    explicit RunningCopy(const QString &lockPath)
        : m_lock(::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        ::flock(m_lock, LOCK_EX);
    }
    ~RunningCopy() { end(); }
    RunningCopy(const RunningCopy &) = delete;
    RunningCopy &operator=(const RunningCopy &) = delete;

    // The copy ends, however it ends: the kernel lets its lock go.
    void end()
    {
        if (m_lock >= 0)
            ::close(m_lock);
        m_lock = -1;
    }

private:
    int m_lock;
};

bool writeAged(const QString &path, qint64 secondsAgo)
{
    if (!testsupport::writeFile(path, "#EXTM3U\n#EXTINF:-1,Secret\nhttp://h/live/user/pass/1.ts\n"))
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
}

} // namespace

TEST(TemporaryFolder, WhatNoRunningCopyOwnsIsDeletedWhateverItsAge)
{
    const QDir folder(platform::TemporaryFolder::path());
    EXPECT_EQ(permissionsOf(folder.path()), 0700u);
    const QString ownFile = platform::TemporaryFolder::newFilePath(QStringLiteral(".part"));
    EXPECT_TRUE(QFileInfo(ownFile).fileName().endsWith(QStringLiteral(".part")));
    ASSERT_TRUE(writeAged(ownFile, 0));
    const QDir owners(folder.filePath(QString::fromLatin1(platform::TemporaryFolder::kOwnersFolder)));
    EXPECT_EQ(permissionsOf(owners.path()), 0700u);

    RunningCopy other(owners.filePath(QStringLiteral("4242-0b5e55ed")));
    const QString otherFile = folder.filePath(QStringLiteral("4242-0b5e55ed_9E1D.part"));
    ASSERT_TRUE(writeAged(otherFile, 2 * 3600));
    // A copy that was killed: its mark stays behind unlocked, with a download only a second old.
    ASSERT_TRUE(testsupport::writeFile(owners.filePath(QStringLiteral("4343-dead0000")), {}));
    const QStringList killed{folder.filePath(QStringLiteral("4343-dead0000_77AA.part")),
                             folder.filePath(QStringLiteral("4343-dead0000_77AB.m3u"))};
    for (const QString &path : killed)
        ASSERT_TRUE(writeAged(path, 1));
    // What earlier versions of the program left, with no mark at all.
    const QString unmarked = folder.filePath(QStringLiteral("0A1B2C3D-4E5F.m3u"));
    ASSERT_TRUE(writeAged(unmarked, 0));
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("stray/inner"))));

    platform::TemporaryFolder::removeLeftovers();
    EXPECT_TRUE(QFile::exists(ownFile));
    EXPECT_TRUE(QFile::exists(otherFile));
    EXPECT_TRUE(QFile::exists(owners.filePath(QStringLiteral("4242-0b5e55ed"))));
    for (const QString &path : killed)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_FALSE(QFile::exists(owners.filePath(QStringLiteral("4343-dead0000"))));
    EXPECT_FALSE(QFile::exists(unmarked));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("stray"))));

    // Once the other copy has ended too, only this copy's own mark is left, and clearing its own files
    // leaves the folder without a single file.
    other.end();
    platform::TemporaryFolder::removeOwnFilesAndLeftovers();
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QString::fromLatin1(platform::TemporaryFolder::kOwnersFolder)});
    EXPECT_EQ(owners.entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_TRUE(QFileInfo(platform::TemporaryFolder::newFilePath(QStringLiteral(".m3u")))
                    .fileName()
                    .startsWith(owners.entryList(QDir::Files | QDir::Hidden).value(0) + u'_'));
}
