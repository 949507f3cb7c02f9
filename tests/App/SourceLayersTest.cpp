// The source tree reads as the layers it has: each folder of src/ includes only from its own folder
// and the folders below it, and no folder grows past what a newcomer takes in at a glance.
#include "support/TestHelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// From the bottom up. A folder may include its own files and those of every folder before it.
const QStringList kLayers = {
    QStringLiteral("Platform"),
    QStringLiteral("Platform/Storage"),
    QStringLiteral("Platform/Strings"),
    QStringLiteral("Platform/Web"),
    QStringLiteral("Platform/Media"),
    QStringLiteral("Platform/Interface"),
    QStringLiteral("Localization"),
    QStringLiteral("Core"),
    QStringLiteral("Services"),
    QStringLiteral("Playback"),
    QStringLiteral("Library"),
    QStringLiteral("Look"),
    QStringLiteral("Screens/ChannelResults"),
    QStringLiteral("Screens/Player"),
    QStringLiteral("Screens/Information"),
    QStringLiteral("Screens/LanguagePicker"),
    QStringLiteral("Screens/Welcome"),
    QStringLiteral("Screens/Settings"),
    QStringLiteral("Screens/CategoryAndSearch"),
    QStringLiteral("Screens/Catalog"),
    QStringLiteral("Screens/Shell"),
    QStringLiteral("Car/Templates"),
    QStringLiteral("Car/Display"),
    QStringLiteral("CarPlay"),
    QStringLiteral("App"),
};

// Where the product's own rules tie two parts both ways: removing the playlist stops the car's video,
// and the car's video session reads the playlist's address from the catalog state.
const QSet<QPair<QString, QString>> kAllowedUpward = {
    {QStringLiteral("Library/LibraryModel.cpp"), QStringLiteral("CarPlay/CarPlayVideoSession.h")},
};

constexpr int kMostFilesInAFolder = 30;

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

TEST(SourceLayersTest, EveryFolderIsALayerAndIncludesOnlyItsOwnAndTheLayersBelow)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    const auto sources = testsupport::programSources();
    ASSERT_FALSE(sources.isEmpty());
    QStringList faults;
    for (const auto &[path, text] : sources) {
        const QString folder = folderOf(path);
        const qsizetype layer = kLayers.indexOf(folder);
        if (layer < 0) {
            faults << path + QStringLiteral(": its folder is not a layer");
            continue;
        }
        for (const auto &match : include.globalMatch(text)) {
            const QString included = match.captured(1);
            const qsizetype target = kLayers.indexOf(folderOf(included));
            if (target < 0)
                faults << path + QStringLiteral(" includes ") + included + QStringLiteral(", outside every layer");
            else if (target > layer && !kAllowedUpward.contains({path, included}))
                faults << path + QStringLiteral(" reaches up to ") + included;
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST(SourceLayersTest, NoFolderHoldsMoreThanAGlanceTakesIn)
{
    QDirIterator it(QStringLiteral(TOLVARIND_SOURCE_DIR "/src"), QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QDir folder(it.next());
        EXPECT_LE(folder.entryList(QDir::Files).size(), kMostFilesInAFolder) << folder.path().toStdString();
    }
}
