/*
 * Drives the logo image cache against a local HTTP server. image returns a coroutine task that
 * loads a URL into a QImage. It shares one transfer among callers asking at once and keeps results
 * both in memory and on disk. cachedImage reads back without loading, and clear empties both
 * stores. Undecodable bytes, an error status, an unbounded stream, an oversized body or destroying
 * the cache mid-transfer each end in a null image.
 */
#include "Platform/Web/URLCache.h"

#include "support/AwaitTask.h"
#include "support/TestHelpers.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::awaitTask;
using testsupport::HttpResponse;
using testsupport::webURL;

namespace {

// Encodes an 8 by 6 image of one colour as PNG, so that both the size and the colour of a decoded
// result can be checked.
QByteArray png(QColor color)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(URLCache, LoadsEachLogoOnceAndForgetsEverythingWhenCleared)
{
    QTemporaryDir folder;
    testsupport::TestHttpServer server;
    server.route("/logo.png", HttpResponse::text(png(Qt::green), "image/png"));
    server.route("/broken.png", HttpResponse::text("not an image", "image/png"));
    server.route("/missing.png", HttpResponse::withStatus(404));
    platform::URLCache cache(folder.filePath("cache"));
    const WebURL logo = webURL(server.url("/logo.png"));

    // Two rows asking at once share one transfer.
    QCoro::Task<QImage> first = cache.image(logo);
    // Both tasks are created before either is awaited, so the second request arrives while the
    // first transfer is still open.
    QCoro::Task<QImage> second = cache.image(logo);
    const QImage image = awaitTask(std::move(first));
    EXPECT_EQ(awaitTask(std::move(second)), image);
    EXPECT_EQ(image.size(), QSize(8, 6));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(cache.cachedImage(logo), image);
    EXPECT_GT(cache.diskCacheSize(), 0);
    awaitTask(cache.image(logo));
    // Three calls were made in all, yet the server saw one request, because the third is served
    // from the cache.
    EXPECT_EQ(server.requests().size(), 1);

    for (const char *path : {"/broken.png", "/missing.png"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(awaitTask(cache.image(webURL(server.url(QString::fromLatin1(path))))).isNull());
        // A failed load leaves nothing cached.
        EXPECT_FALSE(cache.cachedImage(webURL(server.url(QString::fromLatin1(path)))));
    }

    cache.clear();
    EXPECT_EQ(cache.memoryCount(), 0);
    EXPECT_EQ(cache.diskCacheSize(), 0);
    EXPECT_FALSE(cache.cachedImage(logo));
    server.clearRequests();
    EXPECT_FALSE(awaitTask(cache.image(logo)).isNull());
    // After clear, the logo must come from the network again.
    EXPECT_EQ(server.requests().size(), 1);
}

namespace {

// The result is written only when the image task finishes, so an empty optional means the load is
// still running.
QCoro::Task<void> imageInto(platform::URLCache &cache, WebURL url, std::optional<QImage> *out)
{
    *out = co_await cache.image(std::move(url));
}

} // namespace

TEST(URLCache, ACacheGoneWithTransfersInFlightEndsEachOfThemEmpty)
{
    QTemporaryDir folder;
    testsupport::TestHttpServer server;
    auto slow = HttpResponse::text(png(Qt::red), "image/png");
    // The three-second header delay keeps all four transfers open when the cache goes out of
    // scope.
    slow.headerDelay = std::chrono::milliseconds(3000);
    std::vector<std::optional<QImage>> results(4);
    {
        platform::URLCache cache(folder.filePath("cache"));
        for (int i = 0; i < 4; ++i) {
            const QByteArray path = "/slow" + QByteArray::number(i) + ".png";
            server.route(path, slow);
            imageInto(cache, webURL(server.url(QString::fromLatin1(path))), &results[i]);
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.requests().size() == 4; }, 5000));
    }
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        // Every caller must still get a result, and each result must be a null image.
        EXPECT_TRUE(results[i].has_value() && results[i]->isNull());
    }
}

TEST(URLCache, AnAddressThatNeverEndsOrIsFarTooLargeForALogoGivesNoImage)
{
    QTemporaryDir folder;
    testsupport::TestHttpServer server;
    // A stream where a logo should be: bytes for as long as anyone reads them.
    auto endless = HttpResponse::generated(qint64(1) << 40);
    endless.framing = testsupport::HttpFraming::closeDelimited;
    endless.chunkDelay = std::chrono::milliseconds(5);
    server.route("/live.ts", endless);
    auto announced = HttpResponse::generated(qint64(512) * 1024 * 1024);
    announced.chunkDelay = std::chrono::milliseconds(5);
    server.route("/huge.png", announced);
    platform::URLCache cache(folder.filePath("cache"));

    for (const char *path : {"/live.ts", "/huge.png"}) {
        SCOPED_TRACE(path);
        std::optional<QImage> result;
        imageInto(cache, webURL(server.url(QString::fromLatin1(path))), &result);
        ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, 10000));
        EXPECT_TRUE(result->isNull());
        ASSERT_TRUE(testsupport::waitUntil([&] { return !server.requests().isEmpty(); }, 1000));
        // The server sent less than twice the logo limit, far short of either body, so the cache
        // stopped reading early.
        EXPECT_LT(server.requests().last().bodyBytesSent, platform::URLCache::kMaximumLogoBytes * 2);
    }
}
