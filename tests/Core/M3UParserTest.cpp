/*
 * Checks M3UParser by writing playlist bytes to a temporary file, running parse with a consumer
 * that flattens each Channel into an Entry, and comparing either the list of entries or the
 * LibraryError kind that parse throws. PlaylistFile owns the file on disk, and read turns a parse
 * into a variant of entries or error kind. entries insists on success, and live builds the
 * expected values. The cases cover the header, how metadata pairs with addresses, media kind, the
 * line limit, chunked reading, counts, progress, cancellation, file errors, the attribute,
 * metadata and address helpers, and byte order marks.
 */
#include "Core/M3UParser.h"
#include "Core/LibraryError.h"
#include "Platform/Cancellation.h"
#include "support/TestHelpers.h"

#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <variant>

namespace {

// The few Channel fields the tests compare; the defaulted equality lets EXPECT_EQ compare whole
// lists, and the stream operator makes a failing entry readable in the message.
struct Entry
{
    QString name;
    QString group;
    MediaKind kind;
    QString url;
    QString logo; // empty when there is none

    friend bool operator==(const Entry &, const Entry &) = default;
    friend std::ostream &operator<<(std::ostream &out, const Entry &e)
    {
        // The kind is printed through MediaKinds::rawValue, so a mismatch shows its raw text
        // rather than a number.
        return out << '{' << e.name.toStdString() << " | " << e.group.toStdString() << " | "
                   << MediaKinds::rawValue(e.kind).toStdString() << " | " << e.url.toStdString() << " | "
                   << e.logo.toStdString() << '}';
    }
};

// Writes the given bytes to a fresh temporary directory when constructed; the directory and file
// go away with the object, so parse must run while it is alive.
class PlaylistFile
{
public:
    // m_dir is constructed before this body runs, so path() already names a file in an existing
    // directory; a failed write is recorded, but construction goes on.
    explicit PlaylistFile(const QByteArray &bytes) { EXPECT_TRUE(testsupport::writeFile(path(), bytes)); }
    QString path() const { return m_dir.filePath(QStringLiteral("playlist.m3u")); }

private:
    QTemporaryDir m_dir;
};

// The entries a playlist yields, or the kind of LibraryError it fails with.
std::variant<QList<Entry>, LibraryError::Kind> read(const QByteArray &bytes)
{
    // Kept in scope for the whole parse, because destroying it deletes the file.
    PlaylistFile file(bytes);
    QList<Entry> entries;
    try {
        M3UParser::parse(file.path(), [&](const Channel &c) {
            // Every channel's id must be derived from its address, and no freshly read channel is
            // a favourite.
            EXPECT_EQ(c.id, channelIdentifier(c.url));
            EXPECT_FALSE(c.isFavorite);
            // A missing logo becomes an empty string, matching the empty default of live().
            entries.append(
                {c.name, c.group, c.kind, c.url.absoluteString(), c.logoURL ? c.logoURL->absoluteString() : QString()});
        });
    } catch (const LibraryError &error) {
        // Only LibraryError becomes a kind; filesystem errors, cancellation and anything the
        // consumer throws still leave read as exceptions.
        return error.kind();
    }
    return entries;
}

// For input that must parse: a LibraryError is recorded as a failure, showing the first 200 input
// bytes, and an empty list is returned so the caller's comparisons still run.
QList<Entry> entries(const QByteArray &bytes)
{
    auto result = read(bytes);
    EXPECT_TRUE(std::holds_alternative<QList<Entry>>(result)) << bytes.left(200).toStdString();
    return std::holds_alternative<QList<Entry>>(result) ? std::get<QList<Entry>>(result) : QList<Entry>();
}

// Expected entry of kind live; the logo defaults to the empty string that read gives when there is
// none.
Entry live(const char *name, const char *group, const char *url, const char *logo = "")
{
    return {QString::fromUtf8(name), QString::fromUtf8(group), MediaKind::live, QString::fromUtf8(url),
            QString::fromUtf8(logo)};
}

// The smallest entry that parses: a metadata line titled A, then its address, both ending in a
// line feed.
const QByteArray kEntry = "#EXTINF:-1,A\nhttp://h/a\n";

// Used for the UTF-16 and UTF-32 cases; a QChar(0xFEFF) placed at the start of the text comes out
// as that encoding's byte order mark.
QByteArray encoded(QStringConverter::Encoding encoding, const QString &text)
{
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

} // namespace

// The header must be exactly "#EXTM3U", in capitals, ending the line or followed by whitespace. It
// may come after a UTF-8 mark and blank lines. A good header with no usable entry gives
// noChannels, and anything else gives invalidPlaylist.
TEST(M3UParserTest, HeaderMustBeTheFirstNonEmptyLine)
{
    const struct
    {
        QByteArray bytes;
        std::optional<LibraryError::Kind> error;
    } cases[] = {
        {"#EXTM3U\n" + kEntry, std::nullopt},
        {"\xEF\xBB\xBF#EXTM3U\n" + kEntry, std::nullopt},
        {"#EXTM3U url-tvg=\"http://h/epg.xml\" x-tvg-url=\"\"\n" + kEntry, std::nullopt},
        {"#EXTM3U\tcatchup=\"x\"\n" + kEntry, std::nullopt},
        {"\n   \n\t\n#EXTM3U\n" + kEntry, std::nullopt},
        {"#EXTM3U", LibraryError::Kind::noChannels},
        {"#EXTM3U\n#EXTINF:-1,A\n", LibraryError::Kind::noChannels},
        {"#EXTM3Ux\n" + kEntry, LibraryError::Kind::invalidPlaylist},
        {"#extm3u\n" + kEntry, LibraryError::Kind::invalidPlaylist},
        {kEntry, LibraryError::Kind::invalidPlaylist},
        {"hello\n#EXTM3U\n" + kEntry, LibraryError::Kind::invalidPlaylist},
        {"", LibraryError::Kind::invalidPlaylist},
        {"\n \n\r\n", LibraryError::Kind::invalidPlaylist},
        // Carriage returns alone do not split lines: this is one header line followed by text.
        {"#EXTM3U\r#EXTINF:-1,A\rhttp://h/a\r", LibraryError::Kind::invalidPlaylist},
    };
    for (const auto &c : cases) {
        const auto result = read(c.bytes);
        if (c.error) {
            // ASSERT rather than EXPECT, because std::get on the wrong alternative would throw.
            ASSERT_TRUE(std::holds_alternative<LibraryError::Kind>(result)) << c.bytes.toStdString();
            EXPECT_EQ(std::get<LibraryError::Kind>(result), *c.error) << c.bytes.toStdString();
        } else {
            // Every accepted header yields the one entry of kEntry, with the default group name
            // because it has no group.
            EXPECT_EQ(entries(c.bytes), QList<Entry>{live("A", "Senza categoria", "http://h/a")})
                << c.bytes.toStdString();
        }
    }
}

// Rules shown here: the title is the text after the comma; empty titles and groups take default
// names; attribute keys ignore case and the later one wins; only web logos are kept. EXTGRP
// applies only between metadata and address, only the first one counts, and it applies only when
// group-title is absent. A newer metadata line replaces a pending one. A non-comment line that is
// no usable address drops the pending entry. Bad UTF-8 bytes become U+FFFD, and repeated addresses
// are both kept.
TEST(M3UParserTest, EntriesFollowTheirMetadataLines)
{
    const struct
    {
        const char *body;
        QList<Entry> expected;
    } cases[] = {
        {"#EXTINF:-1 tvg-name=\"Rai, Uno\" group-title=\"News\",Title\nhttp://h/1\n",
         {live("Title", "News", "http://h/1")}},
        {"#EXTINF:-1,\nhttp://h/1\n", {live("Senza nome", "Senza categoria", "http://h/1")}},
        {"#EXTINF:-1 tvg-name=\"  Spaced  \",  \nhttp://h/1\n", {live("  Spaced  ", "Senza categoria", "http://h/1")}},
        {"#EXTINF:-1 tvg-name=O'Brien group-title=\"G\",Title\nhttp://h/1\n#EXTINF:0,B\nhttp://h/2\n",
         {live("B", "Senza categoria", "http://h/2")}},
        {"#EXTINF:-1 TVG-LOGO=\"http://h/l.png\" group-title=\"A\" Group-Title=\"B\",T\nhttp://h/1\n",
         {live("T", "B", "http://h/1", "http://h/l.png")}},
        {"#EXTINF:-1 tvg-logo=\"ftp://h/l.png\",T\nhttp://h/1\n", {live("T", "Senza categoria", "http://h/1")}},
        {"#EXTINF:-1 tvg-name=\"a \\\"b\\\" c\" group-title='it\\'s',\nhttp://h/1\n",
         {live("a \"b\" c", "it's", "http://h/1")}},
        {"#EXTINF:-1,T\n#EXTGRP:  Sport  \nhttp://h/1\n", {live("T", "Sport", "http://h/1")}},
        {"#EXTINF:-1 group-title=\"News\",T\n#EXTGRP:Sport\nhttp://h/1\n", {live("T", "News", "http://h/1")}},
        {"#EXTINF:-1,T\n#EXTGRP:One\n#EXTGRP:Two\nhttp://h/1\n", {live("T", "One", "http://h/1")}},
        {"#EXTGRP:Sport\n#EXTINF:-1,T\nhttp://h/1\n", {live("T", "Senza categoria", "http://h/1")}},
        {"#EXTINF:-1 group-title=\"G\",First\n#EXTINF:-1,Second\nhttp://h/1\n",
         {live("Second", "Senza categoria", "http://h/1")}},
        {"#EXTINF:-1,T\n#EXTVLCOPT:http-user-agent=x\n# note\nhttp://h/1\n",
         {live("T", "Senza categoria", "http://h/1")}},
        {"http://h/0\n#EXTINF:-1,T\nhttp://h/1\n", {live("T", "Senza categoria", "http://h/1")}},
        {"#EXTINF:-1,T\nnot an address\nhttp://h/1\n#EXTINF:-1,U\nhttp://h/2\n",
         {live("U", "Senza categoria", "http://h/2")}},
        {"#EXTINF:-1,T\nrtmp://h/1\nhttp://h/1\n#EXTINF:-1,U\nhttp:///nohost\n#EXTINF:-1,V\nHTTPS://H/3\n",
         {live("V", "Senza categoria", "HTTPS://H/3")}},
        {"#extinf:-1,T\nhttp://h/1\n#EXTINF:-1,U\nhttp://h/2\n", {live("U", "Senza categoria", "http://h/2")}},
        {"\xEF\xBB\xBF#EXTINF:-1,T\n  http://h/1  \n", {live("T", "Senza categoria", "http://h/1")}},
        {"#EXTINF:-1,Caf\xC3\xA9 \xFF\xFE\nhttp://h/1\n", {live("Café \uFFFD\uFFFD", "Senza categoria", "http://h/1")}},
        {"#EXTINF:-1,Same\nhttp://h/1\n#EXTINF:-1,Again\nhttp://h/1\n",
         {live("Same", "Senza categoria", "http://h/1"), live("Again", "Senza categoria", "http://h/1")}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(entries(QByteArray("#EXTM3U\n") + c.body), c.expected) << c.body;
        // Each case runs again with CRLF endings and must give the same entries, so a carriage
        // return before a line feed is dropped, though a lone one does not split lines.
        QByteArray crlf = QByteArray("#EXTM3U\n") + c.body;
        crlf.replace("\n", "\r\n");
        EXPECT_EQ(entries(crlf), c.expected) << "CRLF: " << c.body;
    }
}

// The kind comes from a whole path segment equal to movie or series in any case, after
// percent-decoding. Host names, query text, and segments such as movies or movie.mkv do not count,
// and such addresses stay live. With both segments present, as in series/x/movie, the result is
// movie.
TEST(M3UParserTest, KindComesFromWholePathComponents)
{
    const struct
    {
        const char *url;
        MediaKind kind;
    } cases[] = {
        {"http://h/live/user/pass/1.ts", MediaKind::live},
        {"http://h/movie/user/pass/1.mkv", MediaKind::movie},
        {"http://h/Movie/1.mkv", MediaKind::movie},
        {"http://h/MOVIE", MediaKind::movie},
        {"http://h/movies/1.mkv", MediaKind::live},
        {"http://h/series/user/pass/1.mkv", MediaKind::series},
        {"http://h/Series/1", MediaKind::series},
        {"http://h/series/x/movie/1", MediaKind::movie},
        {"http://h/%6Dovie/1", MediaKind::movie},
        {"http://movie.example.com/1.ts", MediaKind::live},
        {"http://h/get.php?type=movie&kind=series", MediaKind::live},
        {"http://h/movie.mkv", MediaKind::live},
    };
    for (const auto &c : cases) {
        const auto result = entries(QByteArray("#EXTM3U\n#EXTINF:-1,T\n") + c.url + "\n");
        ASSERT_EQ(result.size(), 1) << c.url;
        EXPECT_EQ(result[0].kind, c.kind) << c.url;
    }
}

TEST(M3UParserTest, LineLimitIsExactOnTerminatedAndLastLines)
{
    // longComment(n) is a comment line of exactly n bytes: '#' followed by n - 1 x's; longTitle(n)
    // likewise fills a metadata line to n bytes.
    const auto longComment = [](qsizetype bytes) { return QByteArray("#") + QByteArray(bytes - 1, 'x'); };
    const auto longTitle = [](qsizetype bytes) {
        const QByteArray prefix = "#EXTINF:-1,";
        return prefix + QByteArray(bytes - prefix.size(), 'n');
    };
    const qsizetype max = M3UParser::kMaxLineBytes;
    const QByteArray head = "#EXTM3U\n" + kEntry;

    // A line of exactly kMaxLineBytes is accepted and reading continues past it; 203 shows the
    // same for an unterminated last line.
    EXPECT_EQ(entries(head + longComment(max) + "\n" + "#EXTINF:-1,B\nhttp://h/b\n").size(), 2);
    EXPECT_EQ(entries(head + longComment(max)).size(), 1);
    // The limit counts the bytes before the line feed: a carriage return is part of the line.
    for (const QByteArray &tooLong : {head + longComment(max) + "\r\n" + kEntry,
                                      head + longComment(max + 1) + "\n" + kEntry, head + longComment(max + 1)}) {
        const auto result = read(tooLong);
        ASSERT_TRUE(std::holds_alternative<LibraryError::Kind>(result));
        EXPECT_EQ(std::get<LibraryError::Kind>(result), LibraryError::Kind::oversizedLine);
    }

    const auto titled = entries("#EXTM3U\n" + longTitle(max) + "\nhttp://h/t\n");
    ASSERT_EQ(titled.size(), 1);
    // The whole title survives: its length is the limit minus the 11 bytes of "#EXTINF:-1,".
    EXPECT_EQ(titled[0].name.size(), max - qsizetype(strlen("#EXTINF:-1,")));
}

TEST(M3UParserTest, ReadsManyChunksInFileOrderAndPassesConsumerErrorsOn)
{
    QByteArray bytes = "#EXTM3U\n";
    // 20,000 entries give a file of several chunks, so entries straddle chunk boundaries; every
    // 997th entry is checked for order and content, with groups cycling through G0 to G6.
    const int count = 20'000; // well over one chunk
    for (int i = 0; i < count; ++i)
        bytes += "#EXTINF:-1 group-title=\"G" + QByteArray::number(i % 7) + "\"," + QByteArray::number(i) +
            "\nhttp://h/live/" + QByteArray::number(i) + ".ts\n";
    // Without this the test would prove nothing about reading across chunks.
    ASSERT_GT(bytes.size(), 2 * M3UParser::kChunkBytes);

    const auto all = entries(bytes);
    ASSERT_EQ(all.size(), count);
    for (int i = 0; i < count; i += 997)
        EXPECT_EQ(all[i],
                  live(QByteArray::number(i), "G" + QByteArray::number(i % 7),
                       "http://h/live/" + QByteArray::number(i) + ".ts"));

    // A type nothing else throws, so EXPECT_THROW proves the consumer's own exception reaches the
    // caller unwrapped.
    struct Stop
    {
    };
    PlaylistFile file(bytes);
    int consumed = 0;
    EXPECT_THROW(M3UParser::parse(file.path(),
                                  [&](const Channel &) {
                                      if (++consumed == 1000)
                                          throw Stop();
                                  }),
                 Stop);
    // Parsing stops at the throw: no channel after the thousandth is handed on.
    EXPECT_EQ(consumed, 1000);
}

TEST(M3UParserTest, CountsTheEntriesItLeavesOutForWantOfAUsableAddress)
{
    // Repeats are the store's business: the reader hands both on.
    const QByteArray playlist = "#EXTM3U\n"
                                "#EXTINF:-1,A\nhttp://h/a\n"
                                "#EXTINF:-1,A again\nhttp://h/a\n"
                                "#EXTINF:-1,Not the web\nftp://h/b\n"
                                "#EXTINF:-1,No host\nhttp://\n"
                                "#EXTINF:-1,Never met an address\n"
                                "#EXTINF:-1,C\n#EXTVLCOPT:network-caching=1000\nhttp://h/c\n"
                                "http://h/no-entry-line\n"
                                "#EXTINF:-1 no separating comma\nhttp://h/d\n"
                                "#EXTINF:-1,Last line of the file\n";
    PlaylistFile file(playlist);
    qint64 handed = 0;
    const M3UParser::ReadCounts counts = M3UParser::parse(file.path(), [&](const Channel &) { ++handed; });
    // Three are handed on: A, A again and C. Four are left out: the ftp and hostless addresses,
    // the metadata cut off by C's metadata, and the last line, which has no address. The
    // comma-less line is no metadata, and the address with no metadata before it counts in neither
    // figure.
    EXPECT_EQ(counts, (M3UParser::ReadCounts{3, 4}));
    EXPECT_EQ(counts.entries, handed);

    // The line pass alone pairs five entries and leaves two lines that met no address.
    const M3UParser::ReadCounts paired = M3UParser::readEntries(file.path(), [](M3UParser::PendingEntry) {});
    // The line pass also pairs the ftp and hostless addresses, so its five are the three handed on
    // plus those two.
    EXPECT_EQ(paired, (M3UParser::ReadCounts{5, 2}));
}

TEST(M3UParserTest, ReportsHowFarItHasReadAfterEachChunk)
{
    QByteArray bytes = "#EXTM3U\n";
    const int count = 30'000;
    for (int i = 0; i < count; ++i)
        bytes += "#EXTINF:-1," + QByteArray::number(i) + "\nhttp://h/" + QByteArray::number(i) + ".ts\n";
    ASSERT_GT(bytes.size(), 3 * M3UParser::kChunkBytes);
    PlaylistFile file(bytes);

    QList<M3UParser::ReadProgress> reports;
    // The empty third argument is a default std::stop_token, which can never be stopped.
    M3UParser::parse(
        file.path(), [](const Channel &) {}, {}, [&](const M3UParser::ReadProgress &read) { reports << read; });
    // One report per chunk, rounded up: a file of 2.5 chunks would give 3 reports.
    ASSERT_EQ(reports.size(), (bytes.size() + M3UParser::kChunkBytes - 1) / M3UParser::kChunkBytes);
    for (qsizetype i = 1; i < reports.size(); ++i) {
        // Each report advances by one full chunk, except the last, which advances by what remains.
        EXPECT_EQ(reports[i].bytesRead - reports[i - 1].bytesRead,
                  std::min<qint64>(M3UParser::kChunkBytes, bytes.size() - reports[i - 1].bytesRead));
        // Every chunk here holds complete entries, so the entry count strictly grows from report
        // to report.
        EXPECT_GT(reports[i].entries, reports[i - 1].entries);
    }
    EXPECT_EQ(reports.last().bytesRead, bytes.size());
    EXPECT_EQ(reports.last().entries, count);
}

TEST(M3UParserTest, CancellationIsNoticedEvery512LinesAndAtTheEnd)
{
    std::stop_source source;
    // Stop is requested before parsing starts, so the test shows exactly where the parser looks at
    // the token.
    source.request_stop();

    QByteArray many = "#EXTM3U\n";
    for (int i = 0; i < 600; ++i)
        many += "#EXTINF:-1,T\nhttp://h/" + QByteArray::number(i) + "\n";
    PlaylistFile manyFile(many);
    int consumed = 0;
    EXPECT_THROW(M3UParser::parse(
                     manyFile.path(), [&](const Channel &) { ++consumed; }, source.get_token()),
                 platform::Cancelled);
    EXPECT_EQ(consumed, 255); // line 512 is the address of entry 256, checked before it is read

    PlaylistFile fewFile("#EXTM3U\n" + kEntry);
    consumed = 0;
    EXPECT_THROW(M3UParser::parse(
                     fewFile.path(), [&](const Channel &) { ++consumed; }, source.get_token()),
                 platform::Cancelled);
    // Three lines never reach the periodic check, yet the check at the end still throws after the
    // one entry was handed on; a cancelled parse may already have delivered channels.
    EXPECT_EQ(consumed, 1);
}

TEST(M3UParserTest, UnreadableFilesFailWithTheFileSystemError)
{
    QTemporaryDir dir;
    const auto noop = [](const Channel &) {};
    // A missing file and a directory both raise std::filesystem::filesystem_error rather than a
    // LibraryError, so read would not catch them.
    EXPECT_THROW(M3UParser::parse(dir.filePath(QStringLiteral("missing.m3u")), noop),
                 std::filesystem::filesystem_error);
    EXPECT_THROW(M3UParser::parse(dir.path(), noop), std::filesystem::filesystem_error);
}

// Pairs are key=value, separated by whitespace, with spaces allowed around '='. Values may use
// double or single quotes; a backslash escapes only a quote or a backslash and is otherwise kept.
// An unterminated quote runs to the end, and a closing quote ends the value even without a
// following space. Keys are lowercased, and the later duplicate wins. An empty key or a missing
// value is dropped, but an empty quoted value is kept.
TEST(M3UParserTest, AttributesFollowTheQuotingRules)
{
    using Map = QHash<QString, QString>;
    const struct
    {
        const char *text;
        Map expected;
    } cases[] = {
        {"-1 tvg-id=\"a\" tvg-name='b c'", {{"tvg-id", "a"}, {"tvg-name", "b c"}}},
        {"  key", {}},
        {"key=", {}},
        {"key =  ", {}},
        {"key = value", {{"key", "value"}}},
        {"a=\"unterminated, with comma", {{"a", "unterminated, with comma"}}},
        {"a=\"x\\\\y\"", {{"a", "x\\y"}}},
        {"a=\"x\\zy\"", {{"a", "x\\zy"}}},
        {"a=\"end\\", {{"a", "end\\"}}},
        {"a='say \"hi\"' b=\"it's\"", {{"a", "say \"hi\""}, {"b", "it's"}}},
        {"=v a=1", {{"a", "1"}}},
        {"A=1 a=2", {{"a", "2"}}},
        {"a=\"\" b=", {{"a", ""}}},
        {"a=O'Brien b=2", {{"a", "O'Brien"}, {"b", "2"}}},
        {"a=\"x\"y=1", {{"a", "x"}, {"y", "1"}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(M3UParser::parseAttributes(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// The title follows the first comma outside quotes. Inside quotes an escaped quote does not close
// them; outside, a backslash escapes nothing, so x\,b still splits at the comma and \" opens a
// quote. The title is trimmed, a missing group is an empty string, and only an absolute web logo
// is kept.
TEST(M3UParserTest, MetadataNeedsACommaOutsideQuotes)
{
    const struct
    {
        const char *line;
        std::optional<M3UParser::Metadata> expected;
    } cases[] = {
        {"#EXTINF:-1 tvg-name=\"x\"", std::nullopt},
        {"#EXTINF:-1 tvg-name=\"a,b\"", std::nullopt},
        {"#EXTINF:-1 tvg-name=\"a\\\",b\"", std::nullopt},
        {"#EXTINF:-1 a=x\\,b", M3UParser::Metadata{"b", "", std::nullopt}},
        {"#EXTINF:-1 a=\\\",b", std::nullopt},
        {"#EXTINF:-1 tvg-name=\"N\" group-title=\"G\" tvg-logo=\"https://h/l\", T ",
         M3UParser::Metadata{"T", "G", WebURL::fromString(QStringLiteral("https://h/l"))}},
        {"#EXTINF:-1 tvg-logo=\"//h/l\",T", M3UParser::Metadata{"T", "", std::nullopt}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(M3UParser::parseMetadata(QString::fromUtf8(c.line)), c.expected) << c.line;
}

// Only http and https with a host pass. Text that parses as written is kept byte for byte.
// Otherwise, forbidden ASCII is percent-escaped in place, and a '%' not followed by two hex digits
// becomes %25, while valid escapes such as %41 stay.
TEST(M3UParserTest, AddressesAreReadAsThePlatformReadsThem)
{
    // The absolute text each line gives as an address; none where the line is no address.
    const struct
    {
        const char *text;
        const char *expected;
    } cases[] = {
        {"http://h/a", "http://h/a"},
        {"HTTPS://Example.COM/a?b=c", "HTTPS://Example.COM/a?b=c"},
        {"http://user:pw@h:8080/x", "http://user:pw@h:8080/x"},
        // What parses as written stays byte for byte: escapes, non-ASCII path and host alike.
        {"http://h/a%20b/%7Euser?x=%7C&y=%22#f%25", "http://h/a%20b/%7Euser?x=%7C&y=%22#f%25"},
        {"http://h/caf\xC3\xA9/\xE2\x82\xAC?q=\xC3\xBC", "http://h/caf\xC3\xA9/\xE2\x82\xAC?q=\xC3\xBC"},
        {"http://b\xC3\xBC"
         "cher.de/x",
         "http://b\xC3\xBC"
         "cher.de/x"},
        // ASCII characters no address may hold are written as escapes where they stand.
        {"http://host/movie/user/pass/Big Film (2020).mkv", "http://host/movie/user/pass/Big%20Film%20(2020).mkv"},
        {"http://h/find?q=a b&t=c d#x y", "http://h/find?q=a%20b&t=c%20d#x%20y"},
        {"http://h/live/1.ts|User-Agent=Mozilla/5.0 (X11; Linux x86_64)",
         "http://h/live/1.ts%7CUser-Agent=Mozilla/5.0%20(X11;%20Linux%20x86_64)"},
        {"http://h/\"quoted\"/<a>", "http://h/%22quoted%22/%3Ca%3E"},
        {"http://h/{id}?v={x}", "http://h/%7Bid%7D?v=%7Bx%7D"},
        {"http://h/a\\b", "http://h/a%5Cb"},
        {"http://h/a^b`c", "http://h/a%5Eb%60c"},
        {"http://h/100%/a%2?p=50%off%41", "http://h/100%25/a%252?p=50%25off%41"},
        {"http://us er:p|w@h/x", "http://us%20er:p%7Cw@h/x"},
        // Non-ASCII text stays as written beside the escapes; a host that needs repair takes its IDNA form.
        {"http://h/caf\xC3\xA9 cr\xC3\xA8me.mkv", "http://h/caf\xC3\xA9%20cr\xC3\xA8me.mkv"},
        {"http://b\xC3\xBC"
         "cher.de:8080/Big Film.mkv",
         "http://xn--bcher-kva.de:8080/Big%20Film.mkv"},
        // What no encoding makes an address.
        {"http://h:abc/x", nullptr},
        {"http://h:8o/a b", nullptr},
        {"http://", nullptr},
        {"http:///path", nullptr},
        {"http:///a b", nullptr},
        {"//h/a", nullptr},
        {"//h/a b", nullptr},
        {"h/a b", nullptr},
        {"ftp://h/a", nullptr},
        {"ftp://h/a b", nullptr},
        {"file:///etc/passwd", nullptr},
        {"http://h ost/x", nullptr},
        {"http://[::1/a b", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const auto url = M3UParser::validWebURL(QString::fromUtf8(c.text));
        // ASSERT stops at the first case whose acceptance differs, before its text is compared.
        ASSERT_EQ(url.has_value(), c.expected != nullptr) << c.text;
        if (url) {
            EXPECT_EQ(url->absoluteString(), QString::fromUtf8(c.expected)) << c.text;
            // The encoded text is an address as it stands: reading it again changes nothing.
            EXPECT_EQ(M3UParser::validWebURL(url->absoluteString()), url) << c.text;
        }
    }
}

TEST(M3UParserTest, APlaylistInUtf16OrUtf32IsReadByItsByteOrderMark)
{
    // A comment line long enough to bring the emoji, a surrogate pair in UTF-16, to the end of the
    // first chunk the reader takes.
    const QString head = QStringLiteral("#EXTM3U\n#");
    const QString tail = QStringLiteral("\n#EXTINF:-1 group-title=\"Città\",😀 Notizie\nhttp://h/news.ts\n"
                                        "#EXTINF:-1,Ünï\nhttp://h/u.ts\n");
    // Before the emoji come the mark, the head, the x's and the text before it: units + 1 code
    // units in all. With chunk size C, UTF-16 puts the emoji at (C-2)/2 × 2 = C-2, so its four
    // bytes end at C+2. UTF-32 puts it at ((C-2)/4) × 4 = C-4, so it ends at C. Every character
    // before it is one code unit in both encodings.
    const auto padded = [&](qsizetype unitBytes) {
        // The mark is one unit; the emoji starts in the last unit that fits before the chunk's end.
        const qsizetype units = (M3UParser::kChunkBytes - 2) / unitBytes - 1;
        const qsizetype before = QStringLiteral("\n#EXTINF:-1 group-title=\"Città\",").size();
        return QChar(0xFEFF) + head + QString(units - head.size() - before, u'x') + tail;
    };
    const struct
    {
        const char *name;
        QStringConverter::Encoding encoding;
        qsizetype unitBytes;
    } cases[] = {
        {"UTF-16LE", QStringConverter::Utf16LE, 2},
        {"UTF-16BE", QStringConverter::Utf16BE, 2},
        {"UTF-32LE", QStringConverter::Utf32LE, 4},
        {"UTF-32BE", QStringConverter::Utf32BE, 4},
    };
    const QList<Entry> expected = {live("😀 Notizie", "Città", "http://h/news.ts"),
                                   live("Ünï", "Senza categoria", "http://h/u.ts")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same text without padding fits in the first chunk, so only the mark decides the
        // encoding here.
        const QByteArray small = encoded(c.encoding, QChar(0xFEFF) + head + tail);
        EXPECT_EQ(entries(small), expected);

        const QByteArray large = encoded(c.encoding, padded(c.unitBytes));
        ASSERT_GT(large.size(), M3UParser::kChunkBytes);
        // In UTF-16 the emoji's pair crosses the chunk's end; a UTF-32 unit never does (the chunk is
        // a multiple of four bytes), and ends right before it.
        const QByteArray emoji = encoded(c.encoding, QStringLiteral("😀"));
        // The byte offset of the emoji in the encoded file, checked against the chunk end worked
        // out in padded.
        const qsizetype at = large.indexOf(emoji);
        ASSERT_EQ(at + emoji.size(), c.unitBytes == 2 ? M3UParser::kChunkBytes + 2 : M3UParser::kChunkBytes);
        EXPECT_EQ(entries(large), expected);
    }
    // Without its mark, UTF-16 is no playlist text: refused as before, never read as garbage entries.
    EXPECT_EQ(read(encoded(QStringConverter::Utf16LE, head + tail)),
              (std::variant<QList<Entry>, LibraryError::Kind>(LibraryError::Kind::invalidPlaylist)));
}
