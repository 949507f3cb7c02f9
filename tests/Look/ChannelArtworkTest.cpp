// The channel tile: the kind's symbol on the surface colour, covered by the logo once it loads from
// the process-wide logo cache, one request however many tiles show it, silent when it fails, and
// hidden from assistive technology.
#include "Look/ChannelArtwork.h"

#include "Look/ChannelLogoLoader.h"
#include "Look/Theme.h"
#include "support/TestHelpers.h"
#include "support/TestHttpServer.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QTest>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using testsupport::HttpResponse;

namespace {

// Each test builds its own tiles and, where a logo is fetched, its own local HTTP server; the
// fixture adds only stateless helpers and the centre square.
class ChannelArtworkTest : public ::testing::Test
{
protected:
    // Applied once for the suite, so that Theme::mint and Theme::surface, which the colour checks
    // compare against, are the colours the tile paints with.
    static void SetUpTestSuite() { Theme::apply(*qApp); }

    // Without a logo argument the channel has no logoURL at all, which gives the tile with nothing
    // to load; the dereference assumes the fixed stream address parses.
    static Channel channel(MediaKind kind, std::optional<QUrl> logo = std::nullopt)
    {
        Channel channel;
        channel.id = QStringLiteral("tile");
        channel.name = QStringLiteral("Tile");
        channel.kind = kind;
        channel.url = *WebURL::fromString(QStringLiteral("http://127.0.0.1:1/live/1.ts"));
        if (logo)
            channel.logoURL = testsupport::webURL(*logo);
        return channel;
    }

    // A PNG: `fill` everywhere, with a transparent hole in the middle when asked.
    static QByteArray png(QSize size, QColor fill, bool hole = false)
    {
        // For a 40×40 image with a hole the cleared rectangle is adjusted by 10 on each side,
        // leaving the 20×20 middle, points 10 to 29, transparent.
        QImage image(size, QImage::Format_ARGB32);
        image.fill(fill);
        if (hole) {
            QPainter painter(&image);
            // Clear mode makes the fill erase to alpha zero; painting transparent in the default
            // mode would blend nothing and leave the colour.
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.fillRect(QRect(QPoint(0, 0), size)
                                 .adjusted(size.width() / 4, size.height() / 4, -size.width() / 4, -size.height() / 4),
                             Qt::transparent);
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // PNG keeps the alpha channel, which the hole depends on.
        image.save(&buffer, "PNG");
        return bytes;
    }

    // Converting to ARGB32 gives pixelColor an alpha channel to read, so points outside the
    // rounded corners read alpha 0.
    static QImage drawn(ChannelArtwork &tile) { return tile.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    // The colour of the symbol where it is solid: mint at 0.7 over the surface.
    static QColor symbolColour()
    {
        const QColor mint = Theme::mint();
        const QColor surface = Theme::surface();
        // Each channel is 0.7 of mint plus 0.3 of the surface, rounded: a mint channel of 100 over
        // a surface channel of 0 gives 70.
        const auto mix = [](int a, int b) { return int(std::lround(a * 0.7 + b * 0.3)); };
        return QColor(mix(mint.red(), surface.red()), mix(mint.green(), surface.green()),
                      mix(mint.blue(), surface.blue()));
    }

    // Only red, green and blue are compared; a tolerance of 6 per channel absorbs rounding in
    // blending and antialiasing.
    static bool near(const QColor &a, const QColor &b, int tolerance = 6)
    {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
            std::abs(a.blue() - b.blue()) <= tolerance;
    }

    // Whether the symbol shows anywhere in `area` of the tile.
    static bool showsSymbol(const QImage &image, const QRect &area)
    {
        // Bounds are inclusive, so a 16×16 area scans 256 points and stops at the first that
        // matches.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (near(image.pixelColor(x, y), symbolColour()))
                    return true;
            }
        }
        return false;
    }

    static int requestsFor(const testsupport::TestHttpServer &server, const QByteArray &path)
    {
        int count = 0;
        // Only exact path matches count, so requests for other routes on the same server are
        // ignored.
        for (const auto &request : server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    // A 16×16 square around the tile's middle; with the 58×52 size the first test expects, it
    // spans x 21 to 36 and y 18 to 33.
    const QRect centre{ChannelArtwork::kSize.width() / 2 - 8, ChannelArtwork::kSize.height() / 2 - 8, 16, 16};
};

} // namespace

TEST_F(ChannelArtworkTest, WithoutALogoTheTileIsTheKindSymbolOnTheSurfaceAndHiddenFromAssistiveTechnology)
{
    for (const MediaKind kind : MediaKinds::all) {
        SCOPED_TRACE(MediaKinds::rawValue(kind).toStdString());
        ChannelArtwork tile(channel(kind));
        EXPECT_EQ(tile.size(), QSize(58, 52));
        const QImage image = drawn(tile);
        // Rounded corners of radius 12: the corner itself is outside, the edge's middle inside.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(57, 51).alpha(), 0);
        EXPECT_TRUE(near(image.pixelColor(29, 1), Theme::surface(), 2));
        EXPECT_TRUE(near(image.pixelColor(2, 26), Theme::surface(), 2));
        EXPECT_TRUE(showsSymbol(image, centre));
        EXPECT_TRUE(tile.logo().isNull());

        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&tile);
        ASSERT_TRUE(accessible);
        EXPECT_TRUE(accessible->state().invisible);
        EXPECT_TRUE(accessible->text(QAccessible::Name).isEmpty());
        EXPECT_EQ(tile.focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(ChannelArtworkTest, ManyTilesOfOneLogoMakeOneRequestAndShowItFittedInsideTheInset)
{
    testsupport::TestHttpServer server;
    // Twice as wide as high: fitted to the 48-point-wide box it is 24 points high.
    server.route("/wide.png", HttpResponse::text(png({40, 20}, Qt::red), "image/png"));
    server.route("/holed.png", HttpResponse::text(png({40, 40}, Qt::blue, true), "image/png"));

    std::vector<std::unique_ptr<ChannelArtwork>> tiles;
    // All six tiles are made before any waiting, so each asks for the logo while the first fetch
    // may still be open; a single request shows they share it.
    for (int i = 0; i < 6; ++i)
        tiles.push_back(std::make_unique<ChannelArtwork>(channel(MediaKind::movie, server.url("/wide.png"))));
    for (const auto &tile : tiles) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return bool(!tile->logo().isNull()); }, 5000));
    }
    EXPECT_EQ(requestsFor(server, "/wide.png"), 1);

    const QImage image = drawn(*tiles.front());
    // A 40×20 logo fitted 48 wide is 48×24, so row 26 in the middle lies within it while row 8
    // does not.
    EXPECT_TRUE(near(image.pixelColor(29, 26), Qt::red, 2));
    EXPECT_TRUE(near(image.pixelColor(6, 26), Qt::red, 2)); // the logo reaches the inset's edge
    // A wide tolerance of 60 makes these checks demand a point clearly unlike red, not merely an
    // antialiased edge.
    EXPECT_FALSE(near(image.pixelColor(3, 26), Qt::red, 60)); // but not into the inset
    EXPECT_FALSE(near(image.pixelColor(29, 8), Qt::red, 60)); // above a logo kept in proportion
    // The opaque logo covers the whole centre square, so no symbol pixel survives there.
    EXPECT_FALSE(showsSymbol(image, centre));

    // Where a logo is transparent, the symbol underneath shows through.
    ChannelArtwork holed(channel(MediaKind::live, server.url("/holed.png")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(!holed.logo().isNull()); }, 5000));
    const QImage holedImage = drawn(holed);
    EXPECT_TRUE(showsSymbol(holedImage, centre));
    // Point 10 lies left of the cleared middle, so the logo's blue still covers it.
    EXPECT_TRUE(near(holedImage.pixelColor(10, 26), Qt::blue, 2));
}

TEST_F(ChannelArtworkTest, ALogoThatCannotBeHadLeavesTheSymbolWithoutRetrying)
{
    testsupport::TestHttpServer server;
    server.route("/missing.png", HttpResponse::withStatus(404));
    server.route("/text.png", HttpResponse::text("this is no image", "image/png"));
    const struct
    {
        const char *name;
        QUrl logo;
        int requests;
    } cases[] = {
        {"missing", server.url("/missing.png"), 1},
        {"not an image", server.url("/text.png"), 1},
        {"not a web address", QUrl(QStringLiteral("ftp://127.0.0.1:%1/missing.png").arg(server.port())), 0},
    };
    // The ftp case expects no request at all: the loader refuses a non-web scheme before asking.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        ChannelArtwork tile(channel(MediaKind::series, c.logo));
        if (c.requests > 0) {
            // Waiting for the completed response, then 300 ms more, leaves time for any retry to
            // show up as a second request.
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return bool(!server.requests().isEmpty() && server.requests().front().responseCompleted); },
                5000));
        }
        QTest::qWait(300);
        EXPECT_EQ(server.requests().size(), c.requests);
        EXPECT_TRUE(tile.logo().isNull());
        EXPECT_TRUE(showsSymbol(drawn(tile), centre));
    }
    EXPECT_FALSE(ChannelLogoLoader::canLoad(*WebURL::fromString(QStringLiteral("file:///etc/hostname"))));
    // The uppercase scheme is accepted, so the scheme check ignores case.
    EXPECT_TRUE(ChannelLogoLoader::canLoad(*WebURL::fromString(QStringLiteral("HTTPS://example.com/logo.png"))));
}

TEST_F(ChannelArtworkTest, ALogoArrivingAfterItsTileIsGoneIsDroppedButStaysCached)
{
    testsupport::TestHttpServer server;
    auto slow = HttpResponse::text(png({30, 30}, Qt::green), "image/png");
    // Holding the headers back 300 ms lets the tile be destroyed while its request is still open.
    slow.headerDelay = 300ms;
    server.route("/slow.png", slow);

    auto tile = std::make_unique<ChannelArtwork>(channel(MediaKind::live, server.url("/slow.png")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(!server.requests().isEmpty()); }, 5000));
    // Destroyed only after the server has seen the request, so the fetch is already under way.
    tile.reset();
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(server.requests().front().responseCompleted); }, 5000));
    QTest::qWait(200); // the answer is decoded and handed to nobody

    ChannelArtwork later(channel(MediaKind::live, server.url("/slow.png")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(!later.logo().isNull()); }, 5000));
    // The second tile gets its logo with no new request, so the answer decoded for the destroyed
    // tile went into the cache.
    EXPECT_EQ(server.requests().size(), 1);
}
