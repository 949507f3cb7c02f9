// tolvarind-bench: generate a provider-shaped playlist, import it through the real store, look at
// any page from the shell and time the page queries. Every figure comes from the real code paths.
#include "Core/LibraryDatabase.h"
#include "Core/LibraryError.h"
#include "Core/LibrarySearchKey.h"
#include "Core/M3UParser.h"
#include "Core/SQLiteStatement.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <QCoro/QCoroTask>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A small deterministic generator, so the same N always gives the same file.
class Random
{
public:
    // The state must not be zero: with a zero state every shift and xor below gives zero again, so
    // the sequence would never move. Each seed used in this file is nonzero.
    explicit Random(quint64 seed) : m_state(seed) { }
    // A 64-bit xorshift step with shifts 13, 7 and 17: each call advances the state and returns
    // it, so one seed always yields the same sequence.
    quint64 next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    // Gives a value from 0 to n - 1 by remainder, for example below(100) in 0..99; n must be
    // positive, since zero divides by zero.
    int below(int n) { return int(next() % quint64(n)); }

private:
    quint64 m_state;
};

// Thirty-eight words that word() draws from, both for entry names and for category titles.
const char *const kWords[] = {"Sport",   "News",   "Cinema", "Rai",     "Canale",  "Calcio", "Serie",  "Film",
                              "Kids",    "Music",  "Doc",    "Storia",  "Natura",  "Cucina", "Viaggi", "Arte",
                              "Scienza", "Meteo",  "Motori", "Tennis",  "Basket",  "Golf",   "Comedy", "Drama",
                              "Azione",  "Horror", "Anime",  "Classic", "Premium", "Plus",   "Uno",    "Due",
                              "Tre",     "Italia", "Europa", "World",   "Prime",   "Max"};
const char *const kCountries[] = {"IT", "UK", "FR", "DE", "ES", "US", "PT", "NL", "AL", "RO", "PL", "TR"};
const char *const kQualities[] = {"HD", "FHD", "SD", "4K", "HEVC"};
// Category numbers run from 0 to 999 for each label, so a generated file has at most 1000 groups
// of each of its three labels.
constexpr int kCategoriesPerKind = 1000;

QByteArray word(Random &random)
{
    return kWords[random.below(int(std::size(kWords)))];
}

// A rare token per entry: five letters and digits, different for nearly every entry.
QByteArray code(quint64 index)
{
    // Thirty-two characters, so below(32) reaches every one. Seeding by the index means code(i) is
    // the same wherever it is called, which is how query() rebuilds a rare search text without
    // reading the file.
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
    Random random(index * 7919 + 17);
    QByteArray text;
    for (int i = 0; i < 5; ++i)
        text += alphabet[random.below(32)];
    return text;
}

QByteArray category(const char *kind, int number)
{
    // Seeded by the number and the label's first letter, so a given label and number always give
    // the same title. The country comes from number % 12; for example LIVE with 25 gives "UK| LIVE
    // <word> 25".
    Random random(quint64(number) * 31 + quint64(kind[0]));
    return QByteArray(kCountries[number % std::size(kCountries)]) + "| " + kind + " " + word(random) + " " +
        QByteArray::number(number);
}

// Writes count entries to path, replacing the file, and returns 1 if it cannot be opened. A count
// of zero, or a text that toLongLong cannot read, leaves only the header line.
int generate(qint64 count, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    // A fixed seed, so the whole file depends only on count. Every draw below is taken in a fixed
    // order; adding, removing or reordering one changes every later entry.
    Random random(42);
    QByteArray out = "#EXTM3U x-tvg-url=\"http://provider.example.com:8080/xmltv.php?username=user1&password=pass1\"\n";
    for (qint64 i = 0; i < count; ++i) {
        // One roll sets the kind, the label and the extension together, about 70% live, 20% movie
        // and 10% series. A roll of 85, for example, gives movie, VOD and mkv.
        const int roll = random.below(100);
        const char *kind = roll < 70 ? "live" : (roll < 90 ? "movie" : "series");
        const char *label = roll < 70 ? "LIVE" : (roll < 90 ? "VOD" : "SERIE");
        const QByteArray group = category(label, random.below(kCategoriesPerKind));
        // The name holds a country, two words, the entry's own code and a quality. The code makes
        // names nearly unique, so rare searches find few rows.
        const QByteArray name = QByteArray(kCountries[random.below(int(std::size(kCountries)))]) + ": " + word(random) +
            " " + word(random) + " " + code(quint64(i)) + " " + kQualities[random.below(int(std::size(kQualities)))];
        qint64 stream = 100000 + i;
        // About one entry in a hundred after the tenth reuses an earlier stream number, from 1 to
        // min(i - 1, 1000) entries back. For i = 11 that is entries 1 to 10. Requiring i > 10
        // keeps the bound handed to below() positive.
        if (i > 10 && random.below(100) == 0)
            stream = 100000 + i - 1 - random.below(int(std::min<qint64>(i - 1, 1000))); // a duplicate address
        const char *extension = roll < 70 ? "ts" : "mkv";

        // Each of cases 0, 1 and 2 hits about one entry in 200. Case 0 breaks out of the switch
        // and still gets the normal address line below. Cases 1 and 2 continue past it, and past
        // this iteration's flush check.
        switch (random.below(200)) {
        case 0: // no separating comma: the metadata is none and the address is skipped
            out += "#EXTINF:-1 tvg-name=\"" + name + "\" group-title=\"" + group + "\"\n";
            break;
        case 1: // not a web address
            out += "#EXTINF:-1," + name + "\nrtmp://provider.example.com/" + kind + "/" + QByteArray::number(stream) +
                "\n";
            continue;
        case 2: // an address without metadata
            out += "http://provider.example.com:8080/" + QByteArray(kind) + "/user1/pass1/orphan" +
                QByteArray::number(i) + "." + extension + "\n";
            continue;
        default:
            // The tvg-id uses code(i + 1'000'000), so it differs from the code in the name. The
            // logo number wraps every 50000 entries, so later entries share logo addresses.
            out += "#EXTINF:-1 tvg-id=\"" + code(quint64(i) + 1'000'000) + ".it\" tvg-name=\"" + name + ", " +
                word(random) + "\" tvg-logo=\"http://logos.example.com/picons/" + QByteArray::number(i % 50000) +
                ".png\" group-title=\"" + group + "\"," + name + "\n";
        }
        out += "http://provider.example.com:8080/" + QByteArray(kind) + "/user1/pass1/" + QByteArray::number(stream) +
            "." + extension + "\n";
        // The buffer is written out once it passes 1 MiB, so memory stays bounded whatever the
        // count.
        if (out.size() > (1 << 20)) {
            file.write(out);
            out.clear();
        }
    }
    file.write(out);
    return 0;
}

// Runs a store call to its end on this thread's event loop; a failure is printed and ends the program
// with status 1 (QCoro::waitFor alone would wait for ever on a task that throws).
template<typename T> QCoro::Task<std::optional<T>> reported(QCoro::Task<T> task)
{
    // Catching here lets the task always finish, so the waitFor in completed() returns even when
    // the store throws.
    try {
        co_return co_await task;
    } catch (const LibraryError &error) {
        std::fprintf(stderr, "failed: %s %s\n", error.what(), qPrintable(error.detail()));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
    }
    // Reached only after a caught failure; completed() turns this empty result into exit status 1.
    co_return std::nullopt;
}

template<typename T> T completed(QCoro::Task<T> task)
{
    // This blocks by running the event loop until the wrapped task ends.
    std::optional<T> result = QCoro::waitFor(reported(std::move(task)));
    if (!result)
        std::exit(1);
    return std::move(*result);
}

double peakRSSMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB.
    return double(usage.ru_maxrss) / 1024.0;
}

QString storeFile(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("library.sqlite"));
}

// What the files of an import take on the store's disk, sampled while it runs: the store, its log
// and its index by name, and every file the process holds open on that disk after unlinking it
// (the import's scratch file, SQLite's sorter files), by their blocks.
class DiskSampler
{
public:
    // Records the device of the store's folder, so only unlinked files on that same disk are
    // counted. The thread starts in the body, after every member is initialised. It samples every
    // 20 ms until stop() and takes one last sample after the stop flag is seen.
    explicit DiskSampler(const QString &storePath) : m_storePath(storePath)
    {
        struct stat folder = {};
        ::stat(QFile::encodeName(QFileInfo(storePath).absolutePath()).constData(), &folder);
        m_device = folder.st_dev;
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            sample();
        });
    }
    // Joining here stops the thread before the members it writes are destroyed.
    ~DiskSampler() { stop(); }

    // A second call finds the thread no longer joinable and only sets the flag again.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Both peaks are written by the sampler thread without atomics; import() reads them only after
    // stop() has joined it.
    qint64 peakLog() const { return m_peakLog; }
    qint64 peakTotal() const { return m_peakTotal; }
    // The step of the import that was running when the disk was fullest.
    void setStep(const char *step) { m_step = step; }
    const char *peakStep() const { return m_peakStep; }

private:
    // st_blocks counts 512-byte units, so this is the space actually allocated rather than the
    // apparent length.
    static qint64 onDisk(const struct stat &info) { return qint64(info.st_blocks) * 512; }

    void sample()
    {
        qint64 total = 0;
        // A missing store, log or shared-memory file is skipped. The log peak uses st_size, its
        // apparent length, while the total uses allocated blocks.
        for (const char *suffix : {"", "-wal", "-shm"}) {
            struct stat info = {};
            if (::stat(QFile::encodeName(m_storePath + QLatin1String(suffix)).constData(), &info) != 0)
                continue;
            total += onDisk(info);
            if (std::strcmp(suffix, "-wal") == 0)
                m_peakLog = std::max(m_peakLog, qint64(info.st_size));
        }
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        // stat follows each descriptor link to its file. Only regular files with no remaining name
        // (st_nlink 0) on the store's device are counted, which leaves out the named store files
        // already counted above.
        for (const QString &name : descriptors.entryList(QDir::Files | QDir::System)) {
            struct stat info = {};
            const QString path = descriptors.filePath(name);
            if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
                info.st_nlink != 0 || info.st_dev != m_device)
                continue;
            total += onDisk(info);
        }
        // The step stored is the one running when this new maximum was seen.
        if (total > m_peakTotal) {
            m_peakTotal = total;
            m_peakStep = m_step.load();
        }
    }

    QString m_storePath;
    dev_t m_device = 0;
    std::atomic<bool> m_stop = false;
    qint64 m_peakLog = 0;
    qint64 m_peakTotal = 0;
    // Starts on the same label as the first entry of steps in import(), so a peak reached before
    // any phase report is attributed to that step.
    std::atomic<const char *> m_step = "old rows removed";
    const char *m_peakStep = "";
    std::thread m_thread;
};

// The store and the sampler share one path, so the sampler watches the files that this import
// writes.
int import(const QString &playlist, const QString &folder)
{
    LibraryDatabase store(storeFile(folder));
    DiskSampler disk(storeFile(folder));
    QElapsedTimer timer;
    // When each step of the import began, in seconds from the start.
    std::vector<std::pair<const char *, double>> steps{{"old rows removed", 0}};
    // The observer reads timer, which starts only after this line; phases are reported only while
    // importPlaylist runs, after the start. Each report stores the label of the step that begins
    // at that moment.
    store.setImportPhaseObserver([&](LibraryDatabase::ImportPhase phase) {
        using Phase = LibraryDatabase::ImportPhase;
        // Any phase other than these four is labelled as the summary step.
        const char *next = phase == Phase::reading ? "playlist read and sorted (rest of it)"
            : phase == Phase::inserting            ? "rows inserted"
            : phase == Phase::indexing             ? "indexes built, metadata written"
            : phase == Phase::committing           ? "committed"
                                                   : "summary, log emptied";
        steps.emplace_back(next, double(timer.nsecsElapsed()) / 1e9);
        disk.setStep(next);
    });
    timer.start();
    const LibrarySnapshot snapshot =
        completed(store.importPlaylist(playlist, QDateTime::currentDateTimeUtc(), std::nullopt));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("entries stored: %lld\nseconds: %.3f\nentries per second: %.0f\ncategories: %lld\npeak RSS: %.1f MiB\n",
                snapshot.channelCount, seconds, double(snapshot.channelCount) / seconds,
                qint64(snapshot.categories.size()), peakRSSMiB());
    // A closing mark at the total time lets the loop give each step the gap to the next start. For
    // example, starts at 0, 0.4 and 2.1 with a total of 5.0 print 0.4 s, 1.7 s and 2.9 s. The
    // closing mark's null label is never printed.
    steps.emplace_back(nullptr, seconds);
    for (size_t i = 0; i + 1 < steps.size(); ++i)
        std::printf("  %-40s %.3f s\n", steps[i].first, steps[i + 1].second - steps[i].second);
    // Stopping first takes the last sample and joins the thread before the peaks are read.
    disk.stop();
    struct stat info = {};
    ::stat(QFile::encodeName(storeFile(folder)).constData(), &info);
    std::printf("store file after: %.1f MB\npeak log: %.1f MB\npeak on disk (store, log, scratch): %.1f MB, in "
                "\"%s\"\n",
                double(info.st_size) / 1e6, double(disk.peakLog()) / 1e6, double(disk.peakTotal()) / 1e6,
                disk.peakStep());
    return 0;
}

// The reader alone, with the search-key folding the import adds per entry.
int parseOnly(const QString &playlist)
{
    // Only the reader and the folding are timed; nothing is stored.
    QElapsedTimer timer;
    timer.start();
    qint64 entries = 0;
    qint64 folded = 0;
    M3UParser::parse(playlist, [&](const Channel &c) {
        ++entries;
        folded += librarySearchKey(c.name + u' ' + c.group).size();
    });
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("entries read: %lld\nseconds: %.3f\nentries per second: %.0f\npeak RSS: %.1f MiB\n", entries, seconds,
                double(entries) / seconds, peakRSSMiB());
    // The folded length is used, so the folding work counts toward the time, and a run that read
    // nothing returns 1.
    return folded > 0 ? 0 : 1;
}

// SQLite's own plain path for comparison: the same rows, computed beforehand, inserted through the
// schema as it stands (indexes in place) with a 256 MB page cache in one transaction.
int rawInsert(const QString &playlist, const QString &folder)
{
    struct Row
    {
        QByteArray id, name, category, kind, url, logo, key;
    };
    // All rows and their search keys are built before the timer starts, so only the inserts are
    // timed.
    std::vector<Row> rows;
    M3UParser::parse(playlist, [&](const Channel &c) {
        rows.push_back({c.id.toUtf8(), c.name.toUtf8(), c.group.toUtf8(), MediaKinds::rawValue(c.kind).toUtf8(),
                        c.url.absoluteString().toUtf8(),
                        c.logoURL ? c.logoURL->absoluteString().toUtf8() : QByteArray(),
                        librarySearchKey(c.name + u' ' + c.group).toUtf8()});
    });
    const QString path = QDir(folder).filePath(QStringLiteral("raw.sqlite"));
    QDir().mkpath(folder);
    // Old store, log and shared-memory files are removed, so each run inserts into an empty table.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    SQLiteConnection db(raw);
    // A negative cache_size is in KiB, so -262144 gives the 256 MB page cache. The two indexes
    // exist before the inserts, so the timed inserts maintain them.
    executeSQL(raw,
               "PRAGMA page_size=16384; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA secure_delete=ON;"
               "PRAGMA cache_size=-262144;"
               "CREATE TABLE channels (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, category TEXT NOT NULL,"
               " kind TEXT NOT NULL, url TEXT NOT NULL, logo_url TEXT, search_key TEXT NOT NULL);"
               "CREATE INDEX channels_category ON channels(kind, category, name COLLATE NOCASE);"
               "CREATE INDEX channels_name ON channels(name COLLATE NOCASE, id);");
    QElapsedTimer timer;
    timer.start();
    // All rows go in one transaction, committed once at the end.
    executeSQL(raw, "BEGIN IMMEDIATE");
    // OR IGNORE drops any row whose id is already present, so duplicate ids are not errors; rows
    // counts the rows read, not the rows kept.
    SQLiteStatement insert(raw,
                           "INSERT OR IGNORE INTO channels(id, name, category, kind, url, logo_url, search_key)\n"
                           "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const Row &row : rows) {
        // Clearing the bindings on each row matters for the logo: an empty logo is left unbound
        // and so stored as NULL, instead of keeping the previous row's value.
        sqlite3_reset(insert.get());
        sqlite3_clear_bindings(insert.get());
        const QByteArray *fields[] = {&row.id, &row.name, &row.category, &row.kind, &row.url, &row.logo, &row.key};
        for (int i = 0; i < 7; ++i) {
            if (i == 5 && row.logo.isEmpty())
                continue;
            // SQLITE_TRANSIENT makes SQLite copy the text, so the bound data need not outlive this
            // call.
            sqlite3_bind_text(insert.get(), i + 1, fields[i]->constData(), int(fields[i]->size()), SQLITE_TRANSIENT);
        }
        insert.complete();
    }
    executeSQL(raw, "COMMIT");
    std::printf("rows: %zu\nraw insert seconds: %.3f\n", rows.size(), double(timer.nsecsElapsed()) / 1e9);
    return 0;
}

struct PageOptions
{
    std::optional<MediaKind> kind;
    std::optional<QString> category;
    QString query;
    bool favorites = false;
    // By default there is no kind, category, text or favourites filter, and the page is the first
    // 50 rows.
    int limit = 50;
    qint64 offset = 0;
};

int page(const QString &folder, const PageOptions &o)
{
    LibraryDatabase store(storeFile(folder));
    const QList<Channel> rows = completed(store.channels(o.kind, o.category, o.query, o.favorites, o.limit, o.offset));
    // One tab-separated line per row: id, raw kind, name.
    for (const Channel &c : rows)
        std::printf("%s\t%s\t%s\n", qPrintable(c.id), qPrintable(MediaKinds::rawValue(c.kind)), qPrintable(c.name));
    return 0;
}

// Calls body runs + 1 times and times all but the first; runs must be at least 1 or ms is empty.
// For 21 runs the median is ms[10] and p95 is ms[19], the second slowest; for 51 runs they are
// ms[25] and ms[48].
template<typename Body> void measure(const char *label, int runs, Body body)
{
    body(); // a first run warms the page cache, as the second visit of a screen would
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        body();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p95 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
    std::printf("%-34s median %8.2f ms   p95 %8.2f ms\n", label, median, p95);
}

// The first search of a store just opened, with nothing in its page cache: at once (it waits for
// what the search reads, read in the background after the summary) or once that is in.
void firstSearches(const QString &folder, const QString &text)
{
    // Each pass opens a new store, takes the summary and asks for the search preparation, as a
    // fresh start does. The first pass searches at once, the second only after 2 s.
    for (const bool atOnce : {true, false}) {
        LibraryDatabase store(storeFile(folder));
        completed(store.snapshot());
        QCoro::waitFor(store.prepareSearch());
        if (!atOnce)
            QThread::msleep(2000);
        QElapsedTimer timer;
        timer.start();
        const qsizetype rows = completed(store.channels(std::nullopt, std::nullopt, text, false, 80, 0)).size();
        std::printf("first search \"%s\" (%lld rows) after opening, %s: %.2f ms\n", qPrintable(text), qint64(rows),
                    atOnce ? "asked with the summary on screen" : "2 s later, page cache empty",
                    double(timer.nsecsElapsed()) / 1e6);
    }
}

int query(const QString &folder)
{
    LibraryDatabase store(storeFile(folder));
    QElapsedTimer cold;
    cold.start();
    // Timed first, while the store is fresh, so this is the cold summary.
    const LibrarySnapshot snapshot = completed(store.snapshot());
    std::printf("entries: %lld, categories: %lld\nsummary, first after opening: %.2f ms\n", snapshot.channelCount,
                qint64(snapshot.categories.size()), double(cold.nsecsElapsed()) / 1e6);
    // As the program does once the summary is on screen: what searches read is read in the
    // background, and a search asked for at once waits for it.
    cold.restart();
    QCoro::waitFor(store.prepareSearch());
    // A text that matches nothing, so the time measured is mostly the wait for what prepareSearch
    // reads.
    completed(store.channels(std::nullopt, std::nullopt, QStringLiteral("zzzzq"), false, 50, 0));
    std::printf("search keys in, after the summary (a search asked for at once waits for them): %.2f ms\n",
                double(cold.nsecsElapsed()) / 1e6);
    cold.restart();
    completed(store.channels(std::nullopt, std::nullopt, QStringLiteral("sport"), false, 50, 0));
    std::printf("first search once they are in (\"sport\"): %.2f ms\n", double(cold.nsecsElapsed()) / 1e6);
    // Without a category there is nothing to filter on, so the run ends with status 1 before any
    // measuring.
    if (snapshot.categories.isEmpty())
        return 1;
    const ChannelCategory category = snapshot.categories.first();

    // Favourites are added only when the store has none, so repeated runs reuse the same set. The
    // stride is channelCount / 300, at least 1. For example, 600000 entries give a stride of 2000
    // and 300 favourites, each the single row at that offset of the first page order.
    if (completed(store.channels(std::nullopt, std::nullopt, QString(), true, 1, 0)).isEmpty()) {
        // A few hundred favourites spread over the catalog, as a user would collect them.
        for (qint64 offset = 0; offset < snapshot.channelCount;
             offset += std::max<qint64>(1, snapshot.channelCount / 300)) {
            const auto one = completed(store.channels(std::nullopt, std::nullopt, QString(), false, 1, offset));
            if (!one.isEmpty())
                QCoro::waitFor(store.setFavorite(one.first().id, true));
        }
    }
    const auto pageOf = [&](std::optional<MediaKind> kind, std::optional<QString> title, QString text, bool favorites,
                            qint64 offset, int limit = 50) {
        // Everything but the store is captured by value, so each timed call repeats exactly the
        // same query.
        return [&store, kind, title, text, favorites, offset, limit] {
            completed(store.channels(kind, title, text, favorites, limit, offset));
        };
    };
    // The token that generate() gave the entry at index channelCount / 2, so on a generated store
    // this search is expected to match very few rows.
    const QString rare = QString::fromLatin1(code(quint64(snapshot.channelCount / 2)));
    measure("first page", 51, pageOf(std::nullopt, std::nullopt, QString(), false, 0));
    measure("kind and category page", 51, pageOf(category.kind, category.title, QString(), false, 0));
    measure("favourites page", 51, pageOf(std::nullopt, std::nullopt, QString(), true, 0));
    // On a store with 400000 entries or fewer this offset gives an empty page.
    measure("deep page (offset 400000)", 21, pageOf(std::nullopt, std::nullopt, QString(), false, 400'000));
    measure("search common (\"sport\")", 21, pageOf(std::nullopt, std::nullopt, QStringLiteral("sport"), false, 0));
    measure("search common (\"rai\")", 21, pageOf(std::nullopt, std::nullopt, QStringLiteral("rai"), false, 0));
    measure(qPrintable(QStringLiteral("search rare (\"%1\")").arg(rare)), 21,
            pageOf(std::nullopt, std::nullopt, rare, false, 0));
    measure("search absent (\"zzzzq\")", 21, pageOf(std::nullopt, std::nullopt, QStringLiteral("zzzzq"), false, 0));
    measure("search two letters (\"tv\")", 21, pageOf(std::nullopt, std::nullopt, QStringLiteral("tv"), false, 0));
    measure("search one letter (\"a\")", 21, pageOf(std::nullopt, std::nullopt, QStringLiteral("a"), false, 0));
    measure("search \"a\", 500 rows at 100000", 21,
            pageOf(std::nullopt, std::nullopt, QStringLiteral("a"), false, 100'000, 500));
    measure("search \"sport\" in kind and category", 21,
            pageOf(category.kind, category.title, QStringLiteral("sport"), false, 0));
    measure("search \"sport\" among favourites", 21,
            pageOf(std::nullopt, std::nullopt, QStringLiteral("sport"), true, 0));
    measure("summary", 11, [&] { completed(store.snapshot()); });
    std::printf("peak RSS: %.1f MiB\n", peakRSSMiB());
    return 0;
}

// The first search of a freshly opened store, one store per line, for a broad and a narrow text.
int firstSearch(const QString &folder, const QStringList &texts)
{
    for (const QString &text : texts)
        firstSearches(folder, text);
    std::printf("peak RSS: %.1f MiB\n", peakRSSMiB());
    return 0;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: tolvarind-bench generate N FILE\n"
                 "       tolvarind-bench import FILE STORE_DIR\n"
                 "       tolvarind-bench parse FILE\n"
                 "       tolvarind-bench rawinsert FILE DIR\n"
                 "       tolvarind-bench page STORE_DIR [--kind K] [--category C] [--query TEXT] [--favorites]"
                 " [--limit N] [--offset M]\n"
                 "       tolvarind-bench query STORE_DIR\n"
                 "       tolvarind-bench firstsearch STORE_DIR TEXT...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // The application object provides the event loop that QCoro::waitFor runs.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    try {
        const QString command = args[0];
        // Each command needs its exact argument count; any other count falls through to usage() at
        // the end.
        if (command == u"generate" && args.size() == 3)
            return generate(args[1].toLongLong(), args[2]);
        if (command == u"import" && args.size() == 3)
            return import(args[1], args[2]);
        if (command == u"parse" && args.size() == 2)
            return parseOnly(args[1]);
        if (command == u"rawinsert" && args.size() == 3)
            return rawInsert(args[1], args[2]);
        if (command == u"query" && args.size() == 2)
            return query(args[1]);
        if (command == u"firstsearch" && args.size() >= 3)
            return firstSearch(args[1], args.mid(2));
        // In the option loop, an option that needs a value but comes last, or an unknown option,
        // ends with usage().
        if (command == u"page" && args.size() >= 2) {
            PageOptions options;
            for (qsizetype i = 2; i < args.size(); ++i) {
                const QString &option = args[i];
                const bool hasValue = i + 1 < args.size();
                if (option == u"--favorites")
                    options.favorites = true;
                else if (option == u"--kind" && hasValue)
                    options.kind = MediaKinds::fromRaw(args[++i]);
                else if (option == u"--category" && hasValue)
                    options.category = args[++i];
                else if (option == u"--query" && hasValue)
                    options.query = args[++i];
                else if (option == u"--limit" && hasValue)
                    options.limit = args[++i].toInt();
                else if (option == u"--offset" && hasValue)
                    options.offset = args[++i].toLongLong();
                else
                    return usage();
            }
            return page(args[1], options);
        }
    } catch (const LibraryError &error) {
        std::fprintf(stderr, "failed: %s %s\n", error.what(), qPrintable(error.detail()));
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return usage();
}
