// `cmake --install` puts the program, its desktop entry and its icon where a desktop's menu finds
// them, the installed program runs, and the entry opens playlists: it passes the desktop's checks,
// names the playlist types, speaks the program's languages, and is what the desktop offers for a
// playlist once its database is brought up to date.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The program's languages as desktop entries name them (the untranslated keys are the English).
const QStringList kEntryLanguages = {
    QStringLiteral("zh_CN"), QStringLiteral("hi"), QStringLiteral("es"), QStringLiteral("ar"), QStringLiteral("fr"),
    QStringLiteral("bn"),    QStringLiteral("pt"), QStringLiteral("id"), QStringLiteral("ur"), QStringLiteral("it"),
    QStringLiteral("ko"),    QStringLiteral("de"), QStringLiteral("ru"), QStringLiteral("tr")};
const QStringList kPlaylistTypes = {QStringLiteral("audio/x-mpegurl"), QStringLiteral("audio/mpegurl"),
                                    QStringLiteral("application/vnd.apple.mpegurl"),
                                    QStringLiteral("application/x-mpegurl")};

struct ToolRun
{
    int exitCode = -1;
    QString output;
};

// Runs a tool to its end; a tool that cannot start ends with -1 and says so.
ToolRun runTool(const QString &program, const QStringList &arguments,
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60'000))
        return {-1, program + QStringLiteral(" did not run: ") + process.errorString()};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// `cmake --install` of the built program into `prefix`.
::testing::AssertionResult install(const QString &prefix)
{
    const ToolRun run =
        runTool(QStringLiteral(TOLVARIND_CMAKE),
                {QStringLiteral("--install"), QFileInfo(QStringLiteral(TOLVARIND_PROGRAM)).absolutePath(),
                 QStringLiteral("--prefix"), prefix});
    if (run.exitCode != 0)
        return ::testing::AssertionFailure() << run.output.toStdString();
    return ::testing::AssertionSuccess();
}

// The keys of the entry's [Desktop Entry] group, translated ones under "Key[language]".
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
    ASSERT_TRUE(install(prefix.path()));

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

TEST(InstallTest, TheInstalledEntryIsValidOpensPlaylistsAndSpeaksEveryLanguageOfTheProgram)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    ASSERT_TRUE(install(prefix.path()));
    const QDir share(QDir(prefix.path()).filePath(QStringLiteral("share")));
    const QString entryPath = share.filePath(QStringLiteral("applications/tolvarind.desktop"));

    const ToolRun validation = runTool(QStringLiteral("desktop-file-validate"), {entryPath});
    EXPECT_EQ(validation.exitCode, 0) << validation.output.toStdString();
    EXPECT_EQ(validation.output.trimmed(), QString()) << "no warnings either";

    const QMap<QString, QString> entry = desktopEntry(entryPath);
    // One field code for a file (as a path or a file: URL) and an http(s) address alike.
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("tolvarind %u"));
    const QStringList types = entry.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
    for (const QString &type : kPlaylistTypes)
        EXPECT_TRUE(types.contains(type)) << type.toStdString();
    for (const QString &language : kEntryLanguages) {
        SCOPED_TRACE(language.toStdString());
        for (const char *key : {"Name", "GenericName", "Comment", "Keywords"})
            EXPECT_FALSE(entry.value(QStringLiteral("%1[%2]").arg(QLatin1String(key), language)).isEmpty()) << key;
        // The brand stays; what describes it is in the language.
        EXPECT_EQ(entry.value(QStringLiteral("Name[%1]").arg(language)), entry.value(QStringLiteral("Name")));
        for (const char *key : {"GenericName", "Comment"})
            EXPECT_NE(entry.value(QStringLiteral("%1[%2]").arg(QLatin1String(key), language)),
                      entry.value(QString::fromLatin1(key)))
                << key;
    }

    // The desktop's own tools, over the installed data only: the types are known, and the entry is
    // what a playlist opens with.
    ASSERT_TRUE(QFileInfo::exists(share.filePath(QStringLiteral("mime/packages/tolvarind.xml"))));
    EXPECT_EQ(runTool(QStringLiteral("update-mime-database"), {share.filePath(QStringLiteral("mime"))}).exitCode, 0);
    const ToolRun database =
        runTool(QStringLiteral("update-desktop-database"), {share.filePath(QStringLiteral("applications"))});
    ASSERT_EQ(database.exitCode, 0) << database.output.toStdString();
    QTemporaryDir emptyHome;
    ASSERT_TRUE(emptyHome.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), share.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), share.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), emptyHome.path());
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), emptyHome.path());
    environment.insert(QStringLiteral("HOME"), emptyHome.path());
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        environment.remove(QString::fromLatin1(name));
    for (const QString &type : kPlaylistTypes) {
        const ToolRun query = runTool(QStringLiteral("xdg-mime"),
                                      {QStringLiteral("query"), QStringLiteral("default"), type}, environment);
        EXPECT_EQ(query.exitCode, 0) << type.toStdString() << ": " << query.output.toStdString();
        EXPECT_EQ(query.output.trimmed(), QStringLiteral("tolvarind.desktop")) << type.toStdString();
    }
}
