#include "Core/Channel.h"
#include "Core/ChannelCategory.h"
#include "Core/LibraryError.h"
#include "Core/LibrarySearchKey.h"
#include "Core/LibrarySnapshot.h"
#include "Core/MediaKind.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

WebURL url(const char *text)
{
    auto parsed = WebURL::fromString(QString::fromUtf8(text));
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(WebURL());
}

Channel sampleChannel()
{
    return Channel{channelIdentifier(url("http://example.com/live/1.ts")),
                   QStringLiteral("Rai 1"),
                   QStringLiteral("News"),
                   MediaKind::live,
                   url("http://example.com/live/1.ts"),
                   std::nullopt,
                   false};
}

} // namespace

TEST(MediaKindTest, ConvertsOnlyTheExactRawTexts)
{
    const struct
    {
        const char *raw;
        std::optional<MediaKind> kind;
    } cases[] = {
        {"live", MediaKind::live}, {"movie", MediaKind::movie}, {"series", MediaKind::series},
        {"Live", std::nullopt},    {"LIVE", std::nullopt},      {"movies", std::nullopt},
        {"", std::nullopt},        {" live", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MediaKinds::fromRaw(QString::fromUtf8(c.raw)), c.kind) << c.raw;
        if (c.kind) {
            EXPECT_EQ(MediaKinds::rawValue(*c.kind), QString::fromUtf8(c.raw));
        }
    }
    EXPECT_EQ((std::array{MediaKind::live, MediaKind::movie, MediaKind::series}), MediaKinds::all);
}

TEST(ChannelTest, EqualityCoversEveryFieldWhileIdentityIsTheId)
{
    const Channel base = sampleChannel();

    Channel withLogo = base;
    withLogo.logoURL = url("http://example.com/logo.png");
    EXPECT_NE(base, withLogo);

    Channel favourite = base;
    favourite.isFavorite = true;
    EXPECT_NE(base, favourite);
    EXPECT_EQ(base.id, favourite.id);

    const Channel copy = base;
    EXPECT_EQ(base, copy);
    EXPECT_EQ(qHash(base), qHash(copy));

    // Distinct values hash apart in practice, so sets of channels keep both versions.
    const QSet<Channel> set{base, withLogo, favourite, copy};
    EXPECT_EQ(set.size(), 3);
}

TEST(ChannelTest, IdentifierIsTheSha256OfTheTextAsWritten)
{
    // Vectors computed independently of Qt (sha256sum of the address text).
    EXPECT_EQ(channelIdentifier(url("http://example.com/live/1.ts")),
              QStringLiteral("f98ecac6113fdd74c894627a9cfc4a567732a9a7b27884fc6efcc528cc8f483d"));
    EXPECT_EQ(channelIdentifier(url("HTTP://Example.COM/Live/1.ts")),
              QStringLiteral("91589c4649ad105e8e49d0bc0d54b6fe56c88a61293108e1b70a416b513b9692"));

    const QString plain = channelIdentifier(url("http://example.com/stream"));
    EXPECT_EQ(
        plain,
        QString::fromLatin1(QCryptographicHash::hash("http://example.com/stream", QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(plain.size(), 64);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(plain).hasMatch());
    EXPECT_EQ(plain, channelIdentifier(url("http://example.com/stream")));
    EXPECT_NE(plain, channelIdentifier(url("http://example.com/stream/")));
}

TEST(WebURLTest, KeepsTheTextExactlyAsWritten)
{
    const char *texts[] = {
        "HTTP://Example.COM/Live/1.ts",
        "http://example.com/a%2Fb/%7Euser?x=1&y=%20#frag",
        "https://user:pa%40ss@host:8080/path/",
    };
    for (const char *text : texts) {
        const WebURL parsed = url(text);
        EXPECT_EQ(parsed.absoluteString(), QString::fromUtf8(text));
        EXPECT_EQ(channelIdentifier(parsed),
                  QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
    }
    const WebURL upper = url("HTTP://Example.COM/Live/1.ts?q=1");
    EXPECT_EQ(upper.scheme().toLower(), QStringLiteral("http"));
    EXPECT_EQ(upper.host().toLower(), QStringLiteral("example.com"));
    EXPECT_EQ(upper.pathComponents(), (QStringList{QStringLiteral("Live"), QStringLiteral("1.ts")}));
    EXPECT_EQ(url("http://h/a%2Fb/c%20d?x=1").encodedPath(), QStringLiteral("/a%2Fb/c%20d"));
}

TEST(WebURLTest, RejectsWhatNoEncodingMakesAnAddress)
{
    for (const char *text : {"", "http://exa mple.com/", "http://[::1/x"})
        EXPECT_FALSE(WebURL::fromString(QString::fromUtf8(text)).has_value()) << text;
}

TEST(ChannelCategoryTest, IdentifierIsKindColonTitle)
{
    EXPECT_EQ(ChannelCategory::makeId(MediaKind::movie, QStringLiteral("News")), QStringLiteral("movie:News"));
    EXPECT_EQ(ChannelCategory::makeId(MediaKind::live, QStringLiteral("A: B:C")), QStringLiteral("live:A: B:C"));

    const ChannelCategory news{QStringLiteral("live:News"), QStringLiteral("News"), MediaKind::live, 3};
    ChannelCategory other = news;
    other.count = 4;
    EXPECT_NE(news, other);
    EXPECT_EQ(qHash(news), qHash(ChannelCategory(news)));
}

TEST(LibrarySnapshotTest, StartsEmpty)
{
    const LibrarySnapshot empty;
    EXPECT_FALSE(empty.importedAt.has_value());
    EXPECT_EQ(empty.channelCount, 0);
    EXPECT_TRUE(empty.categories.isEmpty());
}

TEST(LibrarySearchKeyTest, FoldsCaseAccentsAndWidthButTrimsNothing)
{
    const struct
    {
        const char *input;
        const char *expected;
    } cases[] = {
        {"Àrte TV", "arte tv"},         {"arte tv", "arte tv"}, {"ＡＢＣ１２３", "abc123"},   {"  Café  ", "  cafe  "},
        {"ÉLÈVE Ñandú", "eleve nandu"}, {"Straße", "straße"},   {"Rai 1 News", "rai 1 news"}, {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(librarySearchKey(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(LibraryErrorTest, DatabaseDescriptionIgnoresThePayload)
{
    const QString busy = LibraryError::database(5).description();
    EXPECT_EQ(busy, LibraryError::database(QStringLiteral("open")).description());
    EXPECT_EQ(busy, LibraryError::database(QString()).description());
    EXPECT_EQ(LibraryError::database(5).detail(), QStringLiteral("5"));
    EXPECT_FALSE(busy.isEmpty());
    EXPECT_NE(busy, LibraryError(LibraryError::Kind::noChannels).description());
}
