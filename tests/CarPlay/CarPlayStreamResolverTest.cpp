/*
 * Checks how CarPlayStreamResolver::videoURL treats a table of addresses: each one either resolves
 * to an exact address text or is refused with one of two error kinds. It also checks that these
 * errors describe themselves in Italian. Each row builds a Channel from its kind and address and,
 * for provider rows, parses a playlist address. The single table test picks its check by whether
 * the row's expected variant holds text or a Kind. The rows are grouped to show that the scheme,
 * host and path checks decide before the extension, kind and provider checks. The language test
 * writes the shared language selection and sets it back to "system" at its end.
 */
#include "CarPlay/CarPlayStreamResolver.h"

#include "Localization/L10n.h"
#include "Platform/Storage/UserDefaults.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

using Error = CarPlayStreamResolver::ResolutionError;
using Kind = Error::Kind;

// Short names for the two refusal kinds, so a refused row fits on one line beside its address.
constexpr auto kContainer = Kind::unsupportedContainer;
constexpr auto kAddress = Kind::unsupportedAddress;

// One table row; why is the label SCOPED_TRACE attaches to any failure of that row.
struct Case
{
    const char *why;
    MediaKind kind;
    const char *address;
    const char *source; // playlist address, nullptr for a file import
    std::variant<const char *, Kind> expected; // the resolved address text, or the refusal
};

// A fixture address that does not parse is a non-fatal failure, and the default WebURL it yields
// lets the loop carry on with the remaining rows.
WebURL parsed(const char *text)
{
    auto url = WebURL::fromString(QString::fromUtf8(text));
    EXPECT_TRUE(url.has_value()) << "the fixture address must parse: " << text;
    return url.value_or(WebURL());
}

// The name is fixed and only kind and url vary, so the id is whatever channelIdentifier derives
// from the parsed address.
Channel channel(MediaKind kind, const char *address)
{
    Channel entry;
    entry.name = QStringLiteral("Canale");
    entry.kind = kind;
    entry.url = parsed(address);
    entry.id = channelIdentifier(entry.url);
    return entry;
}

constexpr auto live = MediaKind::live;
constexpr auto movie = MediaKind::movie;
constexpr auto series = MediaKind::series;

// Same host and port as the three-segment rows, with a username and password in its query equal to
// their first two segments; this match lets those rows resolve.
constexpr auto kProvider = "http://iptv.example.com:8000/get.php?username=mario&password=s3cret&type=m3u_plus";

// Worked rows: "live number" keeps the four segments live/mario/s3cret/12345 and its query, and
// appends .m3u8 to give .../12345.m3u8?token=abc. A trailing .ts in any letter case is replaced
// rather than kept. "three segments with the provider" inserts /live/ in front of
// mario/s3cret/12345, but only for a live channel whose provider matches on scheme, host, exact
// /get.php path, and one non-empty username and password equal to the segments.
const Case kCases[] = {
    // Directly playable files come back unchanged, whatever the kind.
    {"m3u8 live", live, "http://iptv.example.com/hls/rai1/index.m3u8", nullptr,
     "http://iptv.example.com/hls/rai1/index.m3u8"},
    {"MP4 film with query", movie, "https://cdn.example.com/films/Film.MP4?token=a%20b&x=1", nullptr,
     "https://cdn.example.com/films/Film.MP4?token=a%20b&x=1"},
    {"m4v series", series, "http://cdn.example.com/s01/e01.M4v", nullptr, "http://cdn.example.com/s01/e01.M4v"},
    {"mov live", live, "http://cdn.example.com/clip.MoV", nullptr, "http://cdn.example.com/clip.MoV"},
    {"scheme and host in capitals kept", movie, "HTTPS://CDN.Example.com/a.mp4", nullptr,
     "HTTPS://CDN.Example.com/a.mp4"},
    {"a trailing slash does not hide the extension", movie, "http://cdn.example.com/films/a.mp4/", nullptr,
     "http://cdn.example.com/films/a.mp4/"},
    {"extension escaped in the path", movie, "http://cdn.example.com/a%2Emp4", nullptr,
     "http://cdn.example.com/a%2Emp4"},
    {"a name that starts with its only dot has no extension", movie, "http://cdn.example.com/.mp4", nullptr,
     kContainer},

    // Scheme and host come first, even before a playable extension.
    {"rtmp", live, "rtmp://cdn.example.com/live/index.m3u8", nullptr, kAddress},
    {"rtsp", live, "rtsp://cdn.example.com/live/u/p/1", nullptr, kAddress},
    {"udp", live, "udp://@239.0.0.1:1234", nullptr, kAddress},
    {"no host", live, "http:/live/u/p/1.m3u8", nullptr, kAddress},
    {"empty host", live, "http:///live/u/p/1", nullptr, kAddress},

    // The path must be a clean run of segments, checked before the kind.
    {"empty path", live, "http://iptv.example.com", nullptr, kAddress},
    {"empty path with query", live, "http://iptv.example.com?x=1", nullptr, kAddress},
    {"root path alone passes the path test", live, "http://iptv.example.com/", nullptr, kContainer},
    {"trailing slash, live", live, "http://iptv.example.com/live/u/p/1/", nullptr, kAddress},
    {"trailing slash, film", movie, "http://iptv.example.com/movie/u/p/1/", nullptr, kAddress},
    {"two slashes in a row, series", series, "http://iptv.example.com/live//p/1", nullptr, kAddress},

    // Four-segment live addresses become HLS; port, query and fragment stay.
    {"live number", live, "http://iptv.example.com:8080/live/mario/s3cret/12345?token=abc", nullptr,
     "http://iptv.example.com:8080/live/mario/s3cret/12345.m3u8?token=abc"},
    {"live number with ts", live, "http://iptv.example.com/live/mario/s3cret/12345.ts", nullptr,
     "http://iptv.example.com/live/mario/s3cret/12345.m3u8"},
    {"live number with TS in capitals", live, "http://iptv.example.com/live/mario/s3cret/12345.TS#top", nullptr,
     "http://iptv.example.com/live/mario/s3cret/12345.m3u8#top"},
    {"live number with Ts", live, "https://iptv.example.com/live/mario/s3cret/7.Ts", nullptr,
     "https://iptv.example.com/live/mario/s3cret/7.m3u8"},
    {"user information kept", live, "http://a:b@iptv.example.com/live/mario/s3cret/7", nullptr,
     "http://a:b@iptv.example.com/live/mario/s3cret/7.m3u8"},
    {"account segments stay encoded, the number is written decoded", live,
     "http://iptv.example.com/live/ma%20rio/s3%2Fcret/%31%32.ts", nullptr,
     "http://iptv.example.com/live/ma%20rio/s3%2Fcret/12.m3u8"},
    {"LIVE in capitals", live, "http://iptv.example.com/LIVE/mario/s3cret/12345", nullptr, kContainer},
    {"five segments", live, "http://iptv.example.com/live/x/mario/s3cret/12345", nullptr, kContainer},
    {"two segments", live, "http://iptv.example.com/mario/12345", nullptr, kContainer},
    {"one segment", live, "http://iptv.example.com/12345", nullptr, kContainer},
    {"film in the live layout", movie, "http://iptv.example.com/live/mario/s3cret/12345", nullptr, kContainer},
    {"film in its section with mkv", movie, "http://iptv.example.com/movie/mario/s3cret/12345.mkv", nullptr,
     kContainer},
    {"series in its section", series, "http://iptv.example.com/series/mario/s3cret/12345", nullptr, kContainer},
    {"letter among the digits", live, "http://iptv.example.com/live/mario/s3cret/12a45", nullptr, kContainer},
    {"ts alone without a number", live, "http://iptv.example.com/live/mario/s3cret/.ts", nullptr, kContainer},
    {"number with mp2", live, "http://iptv.example.com/live/mario/s3cret/12345.mp2", nullptr, kContainer},
    {"number with mkv", live, "http://iptv.example.com/live/mario/s3cret/12345.mkv", nullptr, kContainer},
    {"non-ASCII digits", live, "http://iptv.example.com/live/mario/s3cret/%D9%A1%D9%A2", nullptr, kContainer},
    {"escape that is not UTF-8 stays as written", live, "http://iptv.example.com/live/mario/s3cret/%E9", nullptr,
     kContainer},

    // Three segments only with the playlist interface of the same server and account.
    {"three segments from a file import", live, "http://iptv.example.com:8000/mario/s3cret/12345", nullptr, kContainer},
    {"three segments with the provider", live, "http://iptv.example.com:8000/mario/s3cret/12345", kProvider,
     "http://iptv.example.com:8000/live/mario/s3cret/12345.m3u8"},
    {"three segments with ts, other port and letter case", live, "http://IPTV.example.com:8080/mario/s3cret/9.ts?a=1",
     "HTTP://iptv.EXAMPLE.com/get.php?username=mario&password=s3cret",
     "http://IPTV.example.com:8080/live/mario/s3cret/9.m3u8?a=1"},
    {"valueless username beside one with a value", live, "http://iptv.example.com/mario/s3cret/1",
     "http://iptv.example.com/get.php?username&username=mario&password=s3cret",
     "http://iptv.example.com/live/mario/s3cret/1.m3u8"},
    {"encoded account matches the decoded query value", live, "http://iptv.example.com/ma%20rio/s3cret/1",
     "http://iptv.example.com/get.php?username=ma%20rio&password=s3cret",
     "http://iptv.example.com/live/ma%20rio/s3cret/1.m3u8"},
    {"path not exactly /get.php", live, "http://iptv.example.com/mario/s3cret/1",
     "http://iptv.example.com/panel/get.php?username=mario&password=s3cret", kContainer},
    {"path /get.php/", live, "http://iptv.example.com/mario/s3cret/1",
     "http://iptv.example.com/get.php/?username=mario&password=s3cret", kContainer},
    {"other scheme", live, "http://iptv.example.com/mario/s3cret/1",
     "https://iptv.example.com/get.php?username=mario&password=s3cret", kContainer},
    {"other host", live, "http://iptv.example.com/mario/s3cret/1",
     "http://other.example.com/get.php?username=mario&password=s3cret", kContainer},
    {"username missing", live, "http://iptv.example.com/mario/s3cret/1",
     "http://iptv.example.com/get.php?password=s3cret", kContainer},
    {"password missing", live, "http://iptv.example.com/mario/s3cret/1",
     "http://iptv.example.com/get.php?username=mario", kContainer},
    {"username given twice", live, "http://iptv.example.com/mario/s3cret/1",
     "http://iptv.example.com/get.php?username=mario&username=mario&password=s3cret", kContainer},
    {"empty username", live, "http://iptv.example.com/mario/s3cret/1",
     "http://iptv.example.com/get.php?username=&password=s3cret", kContainer},
    {"different username", live, "http://iptv.example.com/mario/s3cret/1",
     "http://iptv.example.com/get.php?username=luigi&password=s3cret", kContainer},
    {"password differs in letter case", live, "http://iptv.example.com/mario/s3cret/1",
     "http://iptv.example.com/get.php?username=mario&password=S3CRET", kContainer},
    {"item names are exact", live, "http://iptv.example.com/mario/s3cret/1",
     "http://iptv.example.com/get.php?Username=mario&password=s3cret", kContainer},
    {"three segments of a film with the provider", movie, "http://iptv.example.com:8000/mario/s3cret/12345", kProvider,
     kContainer},
};

} // namespace

TEST(CarPlayStreamResolverTest, ResolvesOrRefusesEveryAddressShape)
{
    // All rows share one test, so the trace label is the only way to tell which row failed.
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.why);
        const Channel entry = channel(c.kind, c.address);
        // Rows with a null source stand for a file import and pass an empty optional.
        const std::optional<WebURL> source =
            c.source ? std::optional<WebURL>(parsed(c.source)) : std::optional<WebURL>();
        // A text expectation compares absoluteString exactly. A thrown ResolutionError is caught
        // and reported, so one refusal does not end the loop.
        if (const auto *expected = std::get_if<const char *>(&c.expected)) {
            try {
                EXPECT_EQ(CarPlayStreamResolver::videoURL(entry, source).absoluteString(),
                          QString::fromUtf8(*expected));
            } catch (const Error &error) {
                ADD_FAILURE() << "refused with " << error.what();
            }
        } else {
            // A refusal expectation fails if any URL comes back. Otherwise the caught error must
            // compare equal to one built from the expected kind.
            try {
                const WebURL resolved = CarPlayStreamResolver::videoURL(entry, source);
                ADD_FAILURE() << "resolved to " << resolved.absoluteString().toStdString();
            } catch (const Error &error) {
                EXPECT_EQ(error, Error(std::get<Kind>(c.expected))) << error.what();
            }
        }
    }
}

// The descriptions are read after the language selection is set to "it" under the L10n settings
// key. The last checks show that the two kinds differ both by equality and by qHash.
TEST(CarPlayStreamResolverTest, ErrorsDescribeThemselvesInTheChosenLanguage)
{
    platform::UserDefaults::setValue(QString::fromLatin1(L10n::kSelectionSettingsKey), QStringLiteral("it"));
    EXPECT_EQ(Error(kContainer).errorDescription(),
              QStringLiteral("Questo formato si riproduce solo nel player del computer. Per il video in auto serve una "
                             "sorgente HLS o MP4."));
    EXPECT_EQ(Error(kAddress).errorDescription(),
              QStringLiteral("Questo indirizzo non è una sorgente video HTTP o HTTPS compatibile."));
    EXPECT_NE(Error(kContainer), Error(kAddress));
    EXPECT_NE(qHash(Error(kContainer)), qHash(Error(kAddress)));
    // Resets the shared selection. Every check above is an EXPECT, so this line runs even when a
    // description mismatches.
    platform::UserDefaults::setValue(QString::fromLatin1(L10n::kSelectionSettingsKey), QStringLiteral("system"));
}
