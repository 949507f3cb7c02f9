// An entry whose address held characters a URL may not hold plays on real libVLC from the catalog,
// with the address the catalog keeps for it.
#include "Core/LibraryDatabase.h"
#include "Platform/Media/AudioSession.h"
#include "Platform/Media/IdleTimer.h"
#include "Playback/LibVlcEngine.h"
#include "Playback/PlaybackOwnership.h"
#include "Playback/VLCPlaybackController.h"
#include "Playback/VideoSurface.h"

#include "support/AwaitTask.h"
#include "support/TestHelpers.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Kind = VLCPlaybackController::Phase::Kind;
using testsupport::awaitTask;
using testsupport::kOpenMs;
using testsupport::waitUntil;

// Copies the test film under a name with spaces and parentheses, and imports a playlist that holds
// its raw address. It then plays the stored entry through libVLC and checks what the server was
// asked for.
TEST(CatalogAddressPlayback, AFilmNamedWithSpacesPlaysFromItsCatalogEntry)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir films(folder.filePath(QStringLiteral("films")));
    ASSERT_TRUE(QDir().mkpath(films.path()));
    ASSERT_TRUE(QFile::copy(testsupport::filmMp4(), films.filePath(QStringLiteral("Big Film (2020).mp4"))));
    testsupport::TestHttpServer server;
    server.serveDirectory("/movie/user/pass", films.path());

    // Written as a playlist made for a media centre writes it, with the spaces left in.
    const QByteArray address =
        "http://127.0.0.1:" + QByteArray::number(server.port()) + "/movie/user/pass/Big Film (2020).mp4";
    const QString playlist = folder.filePath(QStringLiteral("films.m3u"));
    ASSERT_TRUE(
        testsupport::writeFile(playlist, "#EXTM3U\n#EXTINF:-1 group-title=\"Cinema\",Big Film\n" + address + "\n"));
    LibraryDatabase store(folder.filePath(QStringLiteral("library.sqlite")));
    awaitTask(store.importPlaylist(playlist, QDateTime::currentDateTimeUtc(), std::nullopt));
    const QList<Channel> entries =
        awaitTask(store.channels(MediaKind::movie, QStringLiteral("Cinema"), QString(), false, 10, 0));
    ASSERT_EQ(entries.size(), 1);
    const Channel film = entries.front();
    // The catalog percent-encodes spaces but keeps parentheses, so Big Film (2020).mp4 is stored
    // as Big%20Film%20(2020).mp4.
    EXPECT_EQ(film.url.absoluteString(), QString::fromUtf8(address).replace(u' ', QStringLiteral("%20")));

    // Shared audio session state is reset, so earlier tests do not affect this start.
    platform::AudioSession::shared().resetForTesting();
    // A dummy audio output lets playback run without a sound device.
    auto engine = std::make_shared<LibVlcEngine>(QStringList{QStringLiteral("--aout=adummy")});
    VLCPlaybackController controller(false, engine);
    VideoSurface view;
    view.resize(640, 360);
    controller.attach(&view);
    controller.start(film.url, film.name);
    const bool playing = waitUntil([&] { return controller.phase().kind() == Kind::Playing; }, kOpenMs);
    // On failure, the controller's message is printed, or an empty string if it has none.
    EXPECT_TRUE(playing) << controller.failureMessage().value_or(QString()).toStdString();
    if (playing) {
        // More than three presented frames show that decoded video reached the surface.
        EXPECT_TRUE(waitUntil([&] { return view.framesPresented() > 3; }, 5000));
        EXPECT_EQ(controller.duration(), double(testsupport::kFilmSeconds));
    }
    // Playback is torn down and the shared idle timer is re-enabled, so later tests start from the
    // usual state.
    controller.shutdown();
    PlaybackOwnership::stopCurrent();
    platform::IdleTimer::shared().setDisabled(false);

    const auto requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    // The server received the encoded path, so the address sent was the one the catalog stored.
    EXPECT_EQ(requests.front().target, "/movie/user/pass/Big%20Film%20(2020).mp4");
}
