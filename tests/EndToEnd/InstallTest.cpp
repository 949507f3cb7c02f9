// `cmake --install` puts the program, its desktop entry and its icon where a desktop's menu finds
// them, and the installed program runs.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The keys of the entry's [Desktop Entry] group, untranslated ones only.
QMap<QString, QString> desktopEntry(const QString &path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'['))
            inGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inGroup && line.contains(u'=') && !line.startsWith(u'#'))
            keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return keys;
}

} // namespace

TEST(InstallTest, TheProgramItsDesktopEntryAndItsIconAreInstalledWhereTheMenuFindsThem)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(TOLVARIND_CMAKE),
                  {QStringLiteral("--install"), QFileInfo(QStringLiteral(TOLVARIND_PROGRAM)).absolutePath(),
                   QStringLiteral("--prefix"), prefix.path()});
    ASSERT_TRUE(install.waitForFinished(60'000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const QDir root(prefix.path());
    const QString program = root.filePath(QStringLiteral("bin/tolvarind"));
    ASSERT_TRUE(QFileInfo(program).isExecutable());

    const QMap<QString, QString> entry =
        desktopEntry(root.filePath(QStringLiteral("share/applications/tolvarind.desktop")));
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("Tolvarind IPTV"));
    EXPECT_EQ(entry.value(QStringLiteral("Exec")).section(u' ', 0, 0), QFileInfo(program).fileName());
    const QString icon = root.filePath(
        QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(entry.value(QStringLiteral("Icon"))));
    ASSERT_TRUE(QFileInfo::exists(icon)) << icon.toStdString();
    EXPECT_TRUE(QSvgRenderer(icon).isValid());

    QProcess run;
    run.start(program, {QStringLiteral("--version")});
    ASSERT_TRUE(run.waitForFinished(30'000));
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_TRUE(run.readAllStandardOutput().contains(TOLVARIND_VERSION));
}
