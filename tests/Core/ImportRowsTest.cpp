/*
 * Checks ImportRows, which reads an M3U playlist with the help of a scratch folder and gives back
 * one row per address through a Merge, in identifier order. Each test writes a playlist file and
 * builds ImportRows on it. It calls finishReading before taking any rows. Then it compares the
 * merged rows with what M3UParser alone yields, or maps a failed read to a short name. Row turns
 * both sides into plain text, so they can be compared with == and printed by gtest.
 */
#include "Core/ImportRows.h"
#include "Core/LibraryError.h"
#include "Core/LibrarySearchKey.h"
#include "Core/M3UParser.h"
#include "Platform/Cancellation.h"
#include "support/TestHelpers.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

// A row as the store would write it, in plain texts.
struct Row
{
    QString id;
    QString name;
    QString category;
    QString kind;
    QString url;
    QString logo; // "NULL" when there is none
    // The search key, as librarySearchKey makes it from the name, a space and the category.
    QString searchKey;

    // Defaulted equality compares all seven texts, so a row matches only if every field agrees.
    friend bool operator==(const Row &, const Row &) = default;
    friend std::ostream &operator<<(std::ostream &out, const Row &r)
    {
        // Only the first eight characters of the id are printed, which keeps failure messages
        // short.
        return out << r.id.left(8).toStdString() << " | " << r.name.toStdString() << " | " << r.category.toStdString()
                   << " | " << r.kind.toStdString() << " | " << r.url.toStdString() << " | " << r.logo.toStdString()
                   << " | " << r.searchKey.toStdString();
    }
};

// Converts an ImportRow, whose texts are UTF-8 bytes, into a Row. A missing logo becomes the text
// NULL, so it compares equal to the reference side.
Row rowOf(const ImportRow &row)
{
    // The identifier comes as hex characters with a size, so they are read as Latin-1 of exactly
    // that length.
    const auto hex = row.hexIdentifier();
    return {QString::fromLatin1(hex.data(), qsizetype(hex.size())),
            QString::fromUtf8(row.name),
            QString::fromUtf8(row.category),
            MediaKinds::rawValue(row.kind),
            QString::fromUtf8(row.url),
            row.logo ? QString::fromUtf8(*row.logo) : QStringLiteral("NULL"),
            QString::fromUtf8(row.searchKey)};
}

// What the reader alone makes of the file: the first entry of each address, in playlist order.
QList<Row> firstEntries(const QString &path)
{
    QList<Row> rows;
    QSet<QString> seen;
    // Keeps the first entry seen for each id and drops later entries for the same address, the
    // rule ImportRows must follow too.
    M3UParser::parse(path, [&](const Channel &c) {
        if (seen.contains(c.id))
            return;
        seen.insert(c.id);
        // The key is built from the name, a space and the group, the same input the import's own
        // key is expected to come from.
        rows.append({c.id, c.name, c.group, MediaKinds::rawValue(c.kind), c.url.absoluteString(),
                     c.logoURL ? c.logoURL->absoluteString() : QStringLiteral("NULL"),
                     librarySearchKey(c.name + u' ' + c.group)});
    });
    return rows;
}

// Runs one whole read and names how it ended: a LibraryError kind, cancelled, file for a
// filesystem error, or success.
QString failureOf(const QString &playlist, const QString &scratch, std::stop_token cancellation = {})
{
    try {
        ImportRows rows(playlist, scratch, cancellation);
        // These failures show only once reading has been driven to its end.
        rows.finishReading();
    } catch (const LibraryError &error) {
        // The names are indexed by the kind's integer value, so their order has to follow
        // LibraryError::Kind.
        static const char *const kinds[] = {"database", "invalidPlaylist", "oversizedLine", "noChannels"};
        return QString::fromLatin1(kinds[int(error.kind())]);
    } catch (const platform::Cancelled &) {
        return QStringLiteral("cancelled");
    } catch (const std::filesystem::filesystem_error &) {
        return QStringLiteral("file");
    }
    return QStringLiteral("success");
}

} // namespace

TEST(ImportRowsTest, RowsComeInIdentifierOrderOnceEachWithTheirFirstEntry)
{
    // Addresses come back later in the file under other names and categories, near and far (so
    // in the same run and in others), names are plain, accented and wide, some entries have no
    // logo and some are no entry at all.
    QByteArray playlist = "#EXTM3U\n";
    for (int i = 0; i < 3000; ++i) {
        // Repeats come from the formula. For i = 6 it gives 233 % 6 = 5, the entry just before.
        // For any i above 11 the 37 * i term is a multiple of i, so it gives 11, an address from
        // far back.
        const int stream = i % 7 == 6 ? (i * 37 + 11) % i : i;
        const QByteArray name = i % 5 == 0 ? "Cinéma " + QByteArray::number(i)
            : i % 11 == 0                  ? "\xEF\xBC\xB4\xEF\xBC\xB6 " + QByteArray::number(i)
                                           : "Channel " + QByteArray::number(i);
        const QByteArray logo = i % 3 == 0 ? " tvg-logo=\"http://h/logo/" + QByteArray::number(i) + ".png\"" : "";
        // The kind is taken from the stream number, so a repeated address keeps the same kind in
        // its path.
        const char *kind = stream % 4 == 0 ? "movie" : (stream % 4 == 1 ? "series" : "live");
        playlist += "#EXTINF:-1 group-title=\"Group " + QByteArray::number(i % 13) + "\"" + logo + "," + name +
            "\nhttp://h/" + kind + "/u/p/" + QByteArray::number(stream) + ".ts\n";
        // The rtsp entries are added at i = 0, 97, 194 and so on, 31 in all. They are not taken as
        // addresses and never become rows.
        if (i % 97 == 0)
            playlist += "#EXTINF:-1,Not an address\nrtsp://h/" + QByteArray::number(i) + "\n";
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("playlist.m3u"));
    ASSERT_TRUE(testsupport::writeFile(path, playlist));
    // 428 of the 3000 entries have i % 7 == 6 and repeat an address, so 2572 rows are expected,
    // which lies within the bounds checked next.
    const QList<Row> expected = firstEntries(path);
    ASSERT_GT(expected.size(), 2000);
    ASSERT_LT(expected.size(), 3000);

    // Runs of a few rows each make the merge meet every case; the usual size makes a few runs.
    for (const size_t runBytes : {size_t(2048), ImportRows::kRunBytes}) {
        ImportRows rows(path, dir.path(), {}, runBytes);
        rows.finishReading();
        // rowCount is expected to count all 3000 http entries, repeats included, while the merge
        // yields only the first of each address.
        EXPECT_EQ(rows.rowCount(), 3000);

        std::map<qint64, Row> byPosition;
        QString previousId;
        ImportRows::Merge merge = rows.rows();
        while (const std::optional<ImportRow> row = merge.next()) {
            const Row plain = rowOf(*row);
            // Strictly increasing ids prove both the order and that no address comes out twice.
            EXPECT_LT(previousId, plain.id) << runBytes;
            previousId = plain.id;
            // Each row's position must be unique. Sorting by position puts the rows back in
            // playlist order for the comparison.
            EXPECT_TRUE(byPosition.emplace(row->position, plain).second);
        }
        QList<Row> inPlaylistOrder;
        for (const auto &[position, row] : byPosition)
            inPlaylistOrder.append(row);
        EXPECT_EQ(inPlaylistOrder, expected) << runBytes;

        // A second pass gives the same rows again.
        qint64 again = 0;
        // rows() may be called again after a full pass, and the new Merge must yield the same
        // number of rows.
        ImportRows::Merge second = rows.rows();
        while (second.next())
            ++again;
        EXPECT_EQ(again, expected.size());
    }
    // The scratch file has no name: nothing is left in the folder but the playlist.
    EXPECT_EQ(testsupport::filesIn(dir.path()), QStringList{"playlist.m3u"});
}

TEST(ImportRowsTest, ReadingFailuresComeOutWithTheirOwnType)
{
    QTemporaryDir dir;
    const auto playlist = [&](const QByteArray &bytes) {
        static int count = 0;
        // The static counter gives each playlist its own file name, p1.m3u, p2.m3u and so on.
        const QString path = dir.filePath(QStringLiteral("p%1.m3u").arg(++count));
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return path;
    };
    const QByteArray good = testsupport::numberedPlaylist(QStringLiteral("n"), 2000);
    std::stop_source cancelled;
    // The token is already stopped when ImportRows is built.
    cancelled.request_stop();

    // The no-header case drops the first eight bytes of the good playlist, the length of its
    // header line. The over-long case adds a line of kMaxLineBytes + 2 bytes after valid entries.
    // The last two cases point at a file or folder that does not exist.
    const struct
    {
        const char *label;
        QString playlist;
        QString scratch;
        std::stop_token cancellation;
        const char *failure;
    } cases[] = {
        {"good", playlist(good), dir.path(), {}, "success"},
        {"no header", playlist(good.mid(8)), dir.path(), {}, "invalidPlaylist"},
        {"no entries", playlist("#EXTM3U\n#EXTINF:-1,x\nrtsp://h/x\n"), dir.path(), {}, "noChannels"},
        {"over-long line",
         playlist(good + "#" + QByteArray(M3UParser::kMaxLineBytes + 1, 'x') + "\n"),
         dir.path(),
         {},
         "oversizedLine"},
        {"cancelled", playlist(good), dir.path(), cancelled.get_token(), "cancelled"},
        {"missing playlist", dir.filePath(QStringLiteral("missing.m3u")), dir.path(), {}, "file"},
        {"no scratch folder", playlist(good), dir.filePath(QStringLiteral("missing")), {}, "file"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failureOf(c.playlist, c.scratch, c.cancellation), QString::fromLatin1(c.failure)) << c.label;
}
