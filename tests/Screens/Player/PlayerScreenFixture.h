#pragma once

// Shared set-up of the player screen's tests: a catalog in a temporary folder, the scripted engine,
// a window to present the screen in, and region and assistive-technology states the test decides.

#include "support/ControllerFixture.h"

#include "App/InterfaceLanguage.h"
#include "Core/Channel.h"
#include "Core/LibraryDatabase.h"
#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"
#include "Look/Theme.h"
#include "Platform/Interface/AssistiveTechnology.h"
#include "Platform/Interface/FullScreenCover.h"
#include "Platform/Interface/ReservedRegions.h"
#include "Platform/Interface/ScenePhase.h"
#include "Screens/Player/PlayerChrome.h"
#include "Screens/Player/PlayerScreen.h"

#include "support/AwaitTask.h"
#include "support/TestHelpers.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Regions a test sets; the container's size plays no part.
class ScriptedRegionProvider : public platform::ReservedRegionProvider
{
    Q_OBJECT

public:
    QList<platform::ReservedRegion> reservedRegions(const QSizeF &, Qt::LayoutDirection) const override
    {
        return m_regions;
    }
    void setRegions(QList<platform::ReservedRegion> regions)
    {
        m_regions = std::move(regions);
        Q_EMIT regionsChanged();
    }

private:
    QList<platform::ReservedRegion> m_regions;
};

inline platform::ReservedRegion division(qreal width = 360, qreal height = 720)
{
    return {platform::ReservedRegion::Kind::Division, QRectF(0, 0, width, height), {}};
}

inline Channel makeChannel(const QString &name, const char *address, MediaKind kind = MediaKind::movie,
                           const QString &group = QStringLiteral("Cinema"))
{
    const WebURL url = *WebURL::fromString(QString::fromLatin1(address));
    return Channel{channelIdentifier(url), name, group, kind, url, std::nullopt, false};
}

class PlayerScreenFixture : public ::testing::Test
{
public:
    using Phase = VLCPlaybackController::Phase;

    void SetUp() override
    {
        static const bool themed = [] {
            Theme::apply(*qApp);
            return true;
        }();
        Q_UNUSED(themed);
        // Italian, so the texts read as their keys, and left to right.
        AppLanguage::shared().setSelection(QStringLiteral("it"));
        InterfaceLanguage::follow(AppLanguage::shared());
        platform::AudioSession::shared().resetForTesting();
        platform::IdleTimer::shared().setDisabled(false);
        platform::AssistiveTechnology::setRunningForTesting(false);
        platform::ReservedRegionProvider::setSharedForTesting(&regions);
        library = std::make_unique<LibraryModel>(root.path());
        engine = std::make_shared<FakeEngine>();
        window.resize(1280, 720);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override
    {
        if (cover)
            cover->dismiss();
        QTest::qWait(0);
        PlaybackOwnership::stopCurrent();
        platform::ReservedRegionProvider::setSharedForTesting(nullptr);
        platform::AssistiveTechnology::setRunningForTesting(std::nullopt);
        platform::ScenePhase::shared().setPhaseForTesting(std::nullopt);
        platform::ScenePhase::shared().setMainWindow(nullptr);
        platform::AudioSession::shared().resetForTesting();
        platform::IdleTimer::shared().setDisabled(false);
        PlayerScreen::setDefaultEngineForTesting(nullptr);
    }

    // Imports `m3u` into the catalog, as the import panel does, and returns what the store then holds.
    QList<Channel> importPlaylist(const QByteArray &m3u)
    {
        testsupport::awaitTask(library->start());
        const QString path = root.filePath(QStringLiteral("playlist.m3u"));
        EXPECT_TRUE(testsupport::writeFile(path, m3u));
        const qint64 before = library->revision();
        testsupport::awaitTask(library->importFile(QUrl::fromLocalFile(path)));
        EXPECT_EQ(library->revision(), before + 1) << qPrintable(library->errorMessage().value_or(QString()));
        return testsupport::awaitTask(
            library->database()->channels(std::nullopt, std::nullopt, QString(), false, 500, 0));
    }
    static const Channel &named(const QList<Channel> &channels, const QString &name)
    {
        static const Channel none;
        for (const Channel &channel : channels) {
            if (channel.name == name)
                return channel;
        }
        ADD_FAILURE() << "no channel named " << name.toStdString();
        return none;
    }

    // Presents the player for `channel` over the window, as a list does.
    // The controls hide after a minute unless a test says otherwise, so they stay up to be checked.
    PlayerScreen &present(const Channel &channel, std::optional<PlayerChannelScope> scope = std::nullopt,
                          PlayerScreen::Timing timing = {std::chrono::seconds(60), std::chrono::milliseconds(0)})
    {
        auto *created = new PlayerScreen(*library, channel, scope, engine);
        created->setTimingForTesting(timing);
        screen = created;
        cover = platform::FullScreenCover::present(&window, created);
        settle();
        return *created;
    }

    FakePlayerState &player() { return *engine->last(); }
    VLCPlaybackController &playback() { return screen->playback(); }

    // Opens the stream on the engine: opening, then playing with a film of `lengthMs` (0: live).
    void play(qint32 lengthMs = 5'400'000, bool seekable = true)
    {
        player().lengthMs = lengthMs;
        player().seekable = seekable;
        player().raiseState(EngineState::Opening);
        player().raiseState(EngineState::Playing);
        settle();
    }

    // Lets posted engine notifications, zero-delay tasks and the screen's drawing run.
    static void settle()
    {
        for (int round = 0; round < 4; ++round)
            QCoreApplication::processEvents();
    }

    // A click as the user makes it: through the window, onto whatever lies at that point.
    // Without settling afterwards, a click that closes the player leaves it to be looked at.
    void click(QWidget *target, std::optional<QPoint> at = std::nullopt, bool settleAfterwards = true)
    {
        const QPoint local = at.value_or(target->rect().center());
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, target->mapTo(&window, local));
        if (settleAfterwards)
            settle();
    }
    // A click on the middle of the video, where no control lies while the stream plays.
    void clickVideo() { click(screen->chromeForTesting()); }

    template<typename T = QWidget> T *find(const char *objectName) const
    {
        return screen ? screen->findChild<T *>(QString::fromLatin1(objectName)) : nullptr;
    }
    // Shown on the screen as the user would see it (every ancestor up to the screen visible).
    bool shown(const char *objectName) const
    {
        const QWidget *widget = find(objectName);
        return widget && widget->isVisibleTo(screen);
    }
    // Whether the chrome column is on screen.
    bool chromeShown() const { return screen->chromeForTesting()->column()->isVisibleTo(screen); }

    QTemporaryDir root;
    std::unique_ptr<LibraryModel> library;
    std::shared_ptr<FakeEngine> engine;
    ScriptedRegionProvider regions;
    QWidget window;
    QPointer<PlayerScreen> screen;
    QPointer<platform::FullScreenCover> cover;
};
