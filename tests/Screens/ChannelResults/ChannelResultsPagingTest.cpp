// Paging of the channel list against a real store: full pages bring a footer, the footer loads by
// tap and by scrolling into view, a search waits for the typing to settle, results of an older
// catalog never reach the rows, and the overlay says why the list is empty.
#include "Screens/ChannelResults/ChannelResultsFixture.h"
#include "support/TestSupport.h"

#include "support/StoreWriteLock.h"

#include <QSignalSpy>

#include <sqlite3.h>

using namespace channelresultstest;
using namespace std::chrono_literals;

namespace {

class ChannelResultsPagingTest : public ChannelResultsFixture
{
protected:
    QString storePath() const
    {
        return root.filePath(QStringLiteral("data/Quovana/") + QLatin1String(LibraryModel::kStoreFileName));
    }

    // Another client takes the catalog table away, so the store's page query fails.
    void breakStore()
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(storePath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "ALTER TABLE channels RENAME TO channels_elsewhere", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
};

} // namespace

TEST_F(ChannelResultsPagingTest, AFullFirstPageBringsAFooterThatAnEmptyNextPageTakesAway)
{
    const struct
    {
        int entries;
        bool footer;
    } cases[] = {{79, false}, {80, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entries);
        importEntries(numberedEntries(c.entries));
        ChannelResultsView &view = makeView();
        QSignalSpy pages(&view, &ChannelResultsView::pageRequested);
        ASSERT_TRUE(showAndLoad(view));
        EXPECT_EQ(view.channels().size(), c.entries);
        EXPECT_EQ(view.hasMore(), c.footer);
        scrollToEnd(view);
        EXPECT_EQ(view.footerButton()->isVisible(), c.footer);
        if (!c.footer) {
            QTest::qWait(50);
            EXPECT_EQ(pages.size(), 1);
            continue;
        }
        // The footer came into view and asked for the next page, which is empty.
        ASSERT_TRUE(testsupport::waitUntil([&] { return (pages.size()) == (2); }, 5000));
        EXPECT_EQ(pages.at(1).at(1).toLongLong(), 80);
        ASSERT_TRUE(testsupport::waitUntil([&] { return bool(!view.isLoading()); }, 5000));
        EXPECT_FALSE(view.hasMore());
        EXPECT_FALSE(view.footerButton()->isVisible());
        EXPECT_EQ(view.channels().size(), 80);
        EXPECT_FALSE(view.hasQueryError());
    }
}

TEST_F(ChannelResultsPagingTest, TheFooterLoadsTheNextPageWhenTappedOrScrolledIntoView)
{
    importEntries(numberedEntries(200));
    ChannelResultsView &view = makeView();
    QSignalSpy pages(&view, &ChannelResultsView::pageRequested);
    ASSERT_TRUE(showAndLoad(view));
    EXPECT_EQ(names(view.channels()).first(), QStringLiteral("Canale 000"));

    // Tapped: the footer's button, found by its identifier and label.
    scrollToEnd(view);
    auto *footer = view.findChild<QAbstractButton *>(QStringLiteral("loadMore"));
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->accessibleName(), QStringLiteral("Carica altri contenuti"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return (view.channels().size()) == (160); }, 5000));
    EXPECT_EQ(pages.size(), 2);

    // Scrolled into view again: the last, short page, after which no footer is left.
    scrollToEnd(view);
    ASSERT_TRUE(testsupport::waitUntil([&] { return (view.channels().size()) == (200); }, 5000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(!view.isLoading()); }, 5000));
    EXPECT_FALSE(view.hasMore());
    EXPECT_EQ(pages.size(), 3);
    EXPECT_EQ(pages.at(2).at(1).toLongLong(), 160);
    EXPECT_EQ(names(view.channels()).last(), QStringLiteral("Canale 199"));

    // The order is the store's, one row per entry.
    QStringList expected;
    for (int i = 0; i < 200; ++i)
        expected << QStringLiteral("Canale %1").arg(i, 3, 10, QLatin1Char('0'));
    EXPECT_EQ(names(view.channels()), expected);
}

TEST_F(ChannelResultsPagingTest, AFooterThatCameIntoViewWhileBusyLoadsWhenTapped)
{
    importEntries(numberedEntries(120));
    testsupport::TestHttpServer server;
    auto missing = testsupport::HttpResponse::withStatus(404);
    missing.headerDelay = 500ms;
    server.route("/missing.m3u", missing);
    ChannelResultsView &view = makeView();
    QSignalSpy pages(&view, &ChannelResultsView::pageRequested);
    ASSERT_TRUE(showAndLoad(view));

    // A refresh that will fail keeps the library busy while the footer scrolls into view.
    library->refresh(server.url(QStringLiteral("/missing.m3u")).toString());
    ASSERT_TRUE(library->isBusy());
    scrollToEnd(view);
    QAbstractButton *footer = view.footerButton();
    EXPECT_TRUE(footer->isVisible());
    EXPECT_FALSE(footer->isEnabled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(!library->isBusy()); }, 10000));
    EXPECT_EQ(library->revision(), 1);
    EXPECT_TRUE(footer->isEnabled());
    QTest::qWait(50);
    EXPECT_EQ(pages.size(), 1); // it stayed in view: only a tap asks now

    QTest::mouseClick(footer, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return (view.channels().size()) == (120); }, 5000));
    EXPECT_EQ(pages.size(), 2);
    EXPECT_FALSE(view.hasMore());
}

TEST_F(ChannelResultsPagingTest, TypingInQuickSuccessionMakesOneQueryForTheLastText)
{
    importEntries({{QStringLiteral("abc uno")}, {QStringLiteral("abd due")}, {QStringLiteral("xyz tre")}});
    ChannelResultsView &view = makeView();
    ASSERT_TRUE(showAndLoad(view));
    EXPECT_EQ(view.channels().size(), 3);

    QSignalSpy pages(&view, &ChannelResultsView::pageRequested);
    for (const char *text : {"a", "ab", "abc"}) {
        view.setQuery(QString::fromLatin1(text));
        EXPECT_TRUE(view.isLoading());
        QTest::qWait(100);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(!view.isLoading()); }, 5000));
    QTest::qWait(300); // anything the earlier keystrokes could still have asked for
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.at(0).at(0).toString(), QStringLiteral("all|all|abc|false|%1").arg(library->revision()));
    EXPECT_EQ(names(view.channels()), QStringList{QStringLiteral("abc uno")});
}

TEST_F(ChannelResultsPagingTest, RequestIdentifiesFilterTextAndRevision)
{
    importEntries(numberedEntries(3));
    EXPECT_EQ(makeView(std::nullopt, std::nullopt, QStringLiteral("rai")).requestID(),
              QStringLiteral("all|all|rai|false|1"));
    EXPECT_EQ(makeView(MediaKind::movie, QStringLiteral("Azione"), QString(), true).requestID(),
              QStringLiteral("movie|Azione||true|1"));
}

TEST_F(ChannelResultsPagingTest, APageAskedForBeforeANewCatalogNeverReachesTheRows)
{
    importEntries(numberedEntries(100, QStringLiteral("Vecchio")));
    // Connected before the list, so it sees the rows as they stand when the new revision comes,
    // before the list reacts to it.
    ChannelResultsView *observed = nullptr;
    qsizetype rowsWhenTheRevisionChanged = -1;
    QObject context;
    QObject::connect(library.get(), &LibraryModel::revisionChanged, &context,
                     [&] { rowsWhenTheRevisionChanged = observed ? observed->channels().size() : -1; });
    ChannelResultsView &view = makeView();
    observed = &view;
    ASSERT_TRUE(showAndLoad(view));
    ASSERT_EQ(view.channels().size(), 80);

    // Keep the store busy with a favourite that waits for another client's lock, so the next
    // page is queued behind it and the import behind that page.
    testsupport::StoreWriteLock lock(storePath());
    ASSERT_TRUE(lock.isHeld());
    library->toggleFavorite(view.channels().first());
    scrollToEnd(view);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(view.isLoading()); }, 5000));
    library->importFile(QUrl::fromLocalFile(writePlaylist(numberedEntries(5, QStringLiteral("Nuovo")), "new.m3u")));
    ASSERT_TRUE(library->isBusy());

    // The old catalog's page comes back first, while the import runs: the new revision must
    // still find the 80 old rows.
    lock.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return (library->revision()) == (2); }, 10000));
    EXPECT_EQ(rowsWhenTheRevisionChanged, 80);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(view.isCurrent() && !view.isLoading()); }, 5000));
    EXPECT_EQ(names(view.channels()), names(storedChannels()));
    EXPECT_EQ(view.channels().size(), 5);
}

TEST_F(ChannelResultsPagingTest, RowsHeartsAndFooterAreDisabledWhileBusyOrNotCurrent)
{
    importEntries(numberedEntries(100));
    testsupport::TestHttpServer server;
    QFile after(writePlaylist(numberedEntries(3, QStringLiteral("Dopo")), QStringLiteral("after.m3u")));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    auto response = testsupport::HttpResponse::text(after.readAll(), "audio/x-mpegurl");
    response.headerDelay = 800ms;
    server.route("/after.m3u", response);

    int selections = 0;
    // Every name holds a "0": the search lists the whole catalog, and its typing pause keeps the
    // rows of an old revision on screen for a while after the import.
    ChannelResultsView &view =
        makeView(std::nullopt, std::nullopt, QStringLiteral("0"), false, [&](const Channel &) { ++selections; });
    ASSERT_TRUE(showAndLoad(view));
    const QString first = view.channels().first().id;
    const auto controls = [&] {
        QList<QAbstractButton *> found{rowButton(view, first), heartButton(view, first)};
        scrollToEnd(view);
        found << view.footerButton();
        return found;
    };
    for (QAbstractButton *control : controls())
        EXPECT_TRUE(control->isEnabled()) << qPrintable(control->objectName());
    ASSERT_TRUE(testsupport::waitUntil([&] { return (view.channels().size()) == (100); },
                                       5000)); // the footer came into view: the last page
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(!view.isLoading()); }, 5000));
    view.list()->verticalScrollBar()->setValue(0);

    QSignalSpy favorites(library.get(), &LibraryModel::favoriteChangeChanged);
    // Once the import is done the library is no longer busy, but until the new first page is in,
    // the old rows stay on screen and belong to no current revision: still disabled.
    int visibleWhenIdleAgain = 0;
    QObject context;
    QObject::connect(library.get(), &LibraryModel::isBusyChanged, &context, [&](bool busy) {
        if (busy)
            return;
        EXPECT_FALSE(view.isCurrent());
        EXPECT_EQ(view.channels().size(), 100);
        for (auto *control : view.list()->viewport()->findChildren<QAbstractButton *>()) {
            if (control->isVisible() && control != view.footerButton()) {
                ++visibleWhenIdleAgain;
                EXPECT_FALSE(control->isEnabled()) << qPrintable(control->objectName());
            }
        }
    });
    library->refresh(server.url(QStringLiteral("/after.m3u")).toString());
    ASSERT_TRUE(library->isBusy());
    for (QAbstractButton *control : controls()) {
        EXPECT_FALSE(control->isEnabled()) << qPrintable(control->objectName());
        // Assistive technology cannot press them either.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_TRUE(accessible);
        EXPECT_TRUE(accessible->state().disabled);
        EXPECT_FALSE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    QTest::mouseClick(rowButton(view, first), Qt::LeftButton);
    QTest::mouseClick(heartButton(view, first), Qt::LeftButton);
    EXPECT_EQ(selections, 0);

    ASSERT_TRUE(testsupport::waitUntil([&] { return (library->revision()) == (2); }, 10000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(view.isCurrent()); }, 5000));
    EXPECT_GT(visibleWhenIdleAgain, 0);
    EXPECT_EQ(favorites.size(), 0);
    EXPECT_EQ(names(view.channels()), (QStringList{"Dopo 000", "Dopo 001", "Dopo 002"}));
    ChannelResultsRowButton *row = rowButton(view, view.channels().first().id);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isEnabled());
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(selections, 1);
}

TEST_F(ChannelResultsPagingTest, TheOverlayShowsTheFirstStateThatHolds)
{
    using State = ChannelResultsOverlay::State;
    const struct
    {
        const char *name;
        bool favoritesOnly;
        const char *query;
        bool withoutStore;
        bool brokenStore;
        State state;
        const char *title;
        const char *icon;
        const char *category = nullptr;
    } cases[] = {
        // Searching wins over the favourites text while the typing settles.
        {"searching", true, "zz", false, false, State::searching, "Cerco nel catalogo…", ""},
        {"no favourites", true, "", false, false, State::noFavorites, "I tuoi preferiti, qui", "heart"},
        {"no match", false, "nessuna corrispondenza", false, false, State::noResults, "Nessun risultato",
         "magnifyingglass"},
        {"absent store, favourites", true, "", true, false, State::noFavorites, "I tuoi preferiti, qui", "heart"},
        // A list without a search is not a search that found nothing.
        {"absent store", false, "", true, false, State::noEntries, "Nessun contenuto", EmptyLibraryView::kDefaultIcon},
        {"a category no entry belongs to", false, "", false, false, State::noEntries, "Nessun contenuto",
         EmptyLibraryView::kDefaultIcon, "Sparita"},
        // Last: the store stays broken. The failure wins over the favourites text.
        {"failed store", true, "", false, true, State::unavailable, "Catalogo non disponibile",
         "antenna.radiowaves.left.and.right"},
    };
    importEntries(numberedEntries(3));
    // A data root that is a file: the store cannot be opened there.
    const QString blocked = root.filePath(QStringLiteral("not-a-folder"));
    ASSERT_TRUE(testsupport::writeFile(blocked, "x"));
    LibraryModel withoutStore(blocked);
    ASSERT_EQ(withoutStore.database(), nullptr);

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.brokenStore)
            breakStore();
        const std::optional<QString> category =
            c.category ? std::optional(QString::fromUtf8(c.category)) : std::nullopt;
        ChannelResultsView &view =
            makeView(category ? std::optional(MediaKind::live) : std::nullopt, category, QString::fromUtf8(c.query),
                     c.favoritesOnly, {}, std::nullopt, c.withoutStore ? &withoutStore : nullptr);
        view.show();
        if (c.state != State::searching) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return bool(!view.isLoading()); }, 5000));
        }
        EXPECT_TRUE(view.channels().isEmpty());
        ChannelResultsOverlay *overlay = view.overlay();
        EXPECT_TRUE(overlay->isVisible());
        EXPECT_EQ(overlay->state(), c.state);
        if (c.state == State::searching) {
            auto *searching = view.findChild<QWidget *>(QStringLiteral("channelResults.searching"));
            ASSERT_TRUE(searching);
            EXPECT_TRUE(searching->isVisible());
            EXPECT_EQ(searching->accessibleName(), QString::fromUtf8(c.title));
        } else {
            auto *empty = view.findChild<EmptyLibraryView *>(QStringLiteral("emptyLibraryView"));
            ASSERT_TRUE(empty);
            EXPECT_TRUE(empty->isVisible());
            EXPECT_EQ(empty->title(), QString::fromUtf8(c.title));
            EXPECT_EQ(empty->icon(), QString::fromUtf8(c.icon));
        }
        view.hide();
    }
}

TEST_F(ChannelResultsPagingTest, AFailedFurtherPageTakesTheFooterAwayAndKeepsTheRows)
{
    importEntries(numberedEntries(100));
    ChannelResultsView &view = makeView();
    ASSERT_TRUE(showAndLoad(view));
    breakStore();
    scrollToEnd(view);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(view.hasQueryError()); }, 5000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(!view.isLoading()); }, 5000));
    EXPECT_FALSE(view.hasMore());
    EXPECT_EQ(view.channels().size(), 80);
    EXPECT_FALSE(view.footerButton()->isVisible());
    EXPECT_FALSE(view.overlay()->isVisible());
}

TEST_F(ChannelResultsPagingTest, TheFirstPageIsAskedForWhileTheListIsShownAndAgainForANewRevision)
{
    importEntries(numberedEntries(3));
    ChannelResultsView &view = makeView(std::nullopt, std::nullopt, QStringLiteral("canale"));
    QSignalSpy pages(&view, &ChannelResultsView::pageRequested);
    QTest::qWait(350);
    EXPECT_EQ(pages.size(), 0); // not shown: nothing asked

    // Hidden while the search waits: the request is dropped and the rows stay as they were.
    view.show();
    QTest::qWait(50);
    view.hide();
    QTest::qWait(350);
    EXPECT_EQ(pages.size(), 0);
    EXPECT_TRUE(view.isLoading());

    ASSERT_TRUE(showAndLoad(view));
    EXPECT_EQ(pages.size(), 1);
    EXPECT_EQ(view.channels().size(), 3);

    // A new catalog while shown: page 1 again, of the new revision.
    importEntries(numberedEntries(4));
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(view.isCurrent() && !view.isLoading()); }, 5000));
    EXPECT_EQ(pages.size(), 2);
    EXPECT_EQ(pages.at(1).at(0).toString(), QStringLiteral("all|all|canale|false|2"));
    EXPECT_EQ(view.channels().size(), 4);
}

TEST_F(ChannelResultsPagingTest, ShownAgainTheListKeepsItsPlaceAndANewSearchStartsAtTheTop)
{
    importEntries(numberedEntries(80));
    ChannelResultsView &view = makeView();
    QSignalSpy pages(&view, &ChannelResultsView::pageRequested);
    ASSERT_TRUE(showAndLoad(view));
    ASSERT_TRUE(view.scrollToChannel(view.channels().at(40).id));
    QScrollBar *bar = view.list()->verticalScrollBar();
    const int place = bar->value();
    ASSERT_GT(place, 0);

    view.hide();
    ASSERT_TRUE(showAndLoad(view));
    EXPECT_EQ(pages.size(), 2);
    EXPECT_EQ(bar->value(), place);

    view.setQuery(QStringLiteral("Canale 0"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return (pages.size()) == (3); }, 5000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(view.isCurrent() && !view.isLoading()); }, 5000));
    EXPECT_EQ(bar->value(), 0);
}
