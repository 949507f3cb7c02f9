// The catalog screen on a real store: cards by identifier in playlist order, the filter, the totals,
// opening a category, the clear button, the empty and busy states, what survives navigation and
// language changes, the navigation bar and the mirrored layout.
#include "Screens/Catalog/CatalogView.h"

#include "App/InterfaceLanguage.h"
#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "Look/EmptyLibraryView.h"
#include "Look/Theme.h"
#include "Screens/Catalog/CategoryGridModel.h"
#include "Screens/Catalog/CategoryGridView.h"
#include "support/AwaitTask.h"
#include "support/TestHelpers.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using testsupport::awaitTask;

// Readable failure messages for texts and lists of texts.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// One playlist entry to generate: the group becomes its category, and the kind is written into its
// stream path.
struct Entry
{
    QString name;
    QString group;
    MediaKind kind;
};

// Builds M3U text with one EXTINF line per entry, with the group in group-title. The stream path
// is formed from the kind's raw value and a running number from 1, so each path differs even for
// equal names; the second entry, for example, ends in /2.ts. Names and groups are inserted as they
// are, so they must hold no quotes or line breaks.
QByteArray playlist(const QList<Entry> &entries)
{
    QByteArray text = "#EXTM3U\n";
    int number = 0;
    for (const Entry &entry : entries) {
        text += QStringLiteral("#EXTINF:-1 group-title=\"%1\",%2\nhttp://example.com/%3/%4.ts\n")
                    .arg(entry.group, entry.name, MediaKinds::rawValue(entry.kind))
                    .arg(++number)
                    .toUtf8();
    }
    return text;
}

// Prefixes each category id with category_, the form in which cards expose their identifier and
// cardIndex looks them up.
QStringList ids(const QStringList &categoryIds)
{
    QStringList result;
    for (const QString &id : categoryIds)
        result << QStringLiteral("category_") + id;
    return result;
}

// Each test gets its own temporary directory and library model with the interface in Italian, so
// the expected texts below are Italian.
class CatalogViewTest : public ::testing::Test
{
protected:
    // Applied once per suite because the theme acts on the whole application.
    static void SetUpTestSuite() { Theme::apply(*qApp); }

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // A fixed language makes texts such as the totals and placeholders predictable whatever
        // the machine's locale.
        setLanguage(QStringLiteral("it"));
        library = std::make_unique<LibraryModel>(root.path());
        // A null database means the library could not open its storage in the temporary directory,
        // so no test could run.
        ASSERT_NE(library->database(), nullptr);
    }

    void TearDown() override
    {
        // The window owns the view, so resetting it removes the view while the library it refers
        // to is still alive. Restoring Italian keeps the shared language selection from leaking
        // into the next test.
        window.reset();
        setLanguage(QStringLiteral("it"));
    }

    // Sets the selection and applies it to the interface, then delivers the queued LanguageChange
    // events at once so widgets retranslate before the next assertion.
    static void setLanguage(const QString &code)
    {
        AppLanguage::shared().setSelection(code);
        InterfaceLanguage::apply(AppLanguage::shared());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    }

    // Each import writes a new numbered file, so repeated imports in one test never overwrite each
    // other. It waits for the import task to finish before checking that no error was left.
    void import(const QList<Entry> &entries)
    {
        const QString path = root.filePath(QStringLiteral("playlist-%1.m3u").arg(++imports));
        ASSERT_TRUE(testsupport::writeFile(path, playlist(entries)));
        awaitTask(library->importFile(QUrl::fromLocalFile(path)));
        ASSERT_FALSE(library->errorMessage().has_value()) << library->errorMessage()->toStdString();
    }

    // The screen as the tab holds it: the first page of a navigation stack in a window.
    void showView(QSize size = {900, 800})
    {
        // An empty second page lets tests switch away and back as navigation would. Waiting for
        // exposure gives the widgets their real geometry before anything is measured.
        window = std::make_unique<QStackedWidget>();
        view = new CatalogView(*library, window.get());
        window->addWidget(view);
        otherPage = new QWidget(window.get());
        window->addWidget(otherPage);
        window->resize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Tests that rely on focus and key handling need the window active first.
    void activate() const
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Looks up a view child by object name and records a non-fatal failure naming it when it is
    // missing. Null is returned in that case.
    template<typename T = QWidget> T *child(const char *name) const
    {
        T *found = view->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QLineEdit *filter() const { return child<QLineEdit>("categoryFilter"); }
    QToolButton *clearButton() const { return child<QToolButton>("clearCategoryFilter"); }
    CategoryGridView *grid() const { return child<CategoryGridView>("categoryGrid"); }
    QString countText() const { return child<QLabel>("categoryCount")->text(); }
    QString text(const char *labelName) const { return child<QLabel>(labelName)->text(); }

    // Clicks the segment named by the picker prefix plus the kind's raw value, as a user would.
    void chooseKind(MediaKind kind) const
    {
        auto *segment =
            view->findChild<QAbstractButton *>(QStringLiteral("mediaKindPicker_") + MediaKinds::rawValue(kind));
        ASSERT_NE(segment, nullptr);
        QTest::mouseClick(segment, Qt::LeftButton);
    }

    // Types as a keyboard would, one character at a time, outside Latin-1 too.
    void type(const QString &characters) const
    {
        // Each character is sent with Key_unknown and the character as its text, so the field
        // inserts it as typed input even when no key code exists for it.
        for (const QChar character : characters)
            QTest::sendKeyEvent(QTest::Click, filter(), Qt::Key_unknown, QString(character), Qt::NoModifier);
    }

    // Clearing first makes each case start from an empty field; an empty string leaves it empty.
    void replaceFilter(const QString &characters) const
    {
        filter()->clear();
        type(characters);
    }

    // The identifiers of the cards, in the grid's order.
    QStringList cardIdentifiers() const
    {
        QStringList result;
        // Rows are read from the grid's model in order, so this follows what the grid shows,
        // filter included.
        const QAbstractItemModel *model = grid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            result << model->index(row, 0).data(CategoryGridModel::IdentifierRole).toString();
        return result;
    }

    QStringList cardTitles() const
    {
        QStringList result;
        const QAbstractItemModel *model = grid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            result << model->index(row, 0).data(Qt::DisplayRole).toString();
        return result;
    }

    // Counts as shown only when the grid is hidden at the same time, so both being visible fails.
    bool emptyStateShown() const
    {
        auto *empty = child<EmptyLibraryView>("catalogEmptyState");
        return empty->isVisible() && !grid()->isVisible();
    }

    QTemporaryDir root;
    std::unique_ptr<LibraryModel> library;
    std::unique_ptr<QStackedWidget> window;
    CatalogView *view = nullptr;
    QWidget *otherPage = nullptr;
    // Numbers the playlist files written by import.
    int imports = 0;
};

// Eight entries in seven categories. News holds two live entries, and Sport appears as both a live
// and a movie group, which makes two categories because identifiers pair the kind with the group.
const QList<Entry> kMixedCatalog{
    {QStringLiteral("Uno"), QStringLiteral("News"), MediaKind::live},
    {QStringLiteral("Due"), QStringLiteral("Azione"), MediaKind::movie},
    {QStringLiteral("Tre"), QStringLiteral("Sport"), MediaKind::live},
    {QStringLiteral("Quattro"), QStringLiteral("Drammi"), MediaKind::series},
    {QStringLiteral("Cinque"), QStringLiteral("Bambini"), MediaKind::live},
    {QStringLiteral("Sei"), QStringLiteral("Commedia"), MediaKind::movie},
    {QStringLiteral("Sette"), QStringLiteral("News"), MediaKind::live},
    {QStringLiteral("Otto"), QStringLiteral("Sport"), MediaKind::movie},
};

} // namespace

TEST_F(CatalogViewTest, CardsAreTheKindsCategoriesInPlaylistOrderAndTheCountMatchesThem)
{
    import(kMixedCatalog);
    showView();

    // Within a kind, order follows first appearance in the playlist. Live gives News, Sport,
    // Bambini, even though News appears again later.
    const struct
    {
        MediaKind kind;
        QStringList identifiers;
    } cases[] = {
        {MediaKind::movie, ids({"movie:Azione", "movie:Commedia", "movie:Sport"})},
        {MediaKind::series, ids({"series:Drammi"})},
        {MediaKind::live, ids({"live:News", "live:Sport", "live:Bambini"})},
    };
    // Live is the kind chosen when the screen opens.
    EXPECT_EQ(view->kind(), MediaKind::live);
    for (const auto &c : cases) {
        chooseKind(c.kind);
        EXPECT_EQ(view->kind(), c.kind);
        EXPECT_EQ(cardIdentifiers(), c.identifiers);
        // The count is the number of cards, for example 3 for movie.
        EXPECT_EQ(countText(), QString::number(c.identifiers.size()));
        EXPECT_EQ(text("catalogHeaderSubtitle"), MediaKinds::subtitle(c.kind));
        for (const QString &identifier : c.identifiers)
            EXPECT_TRUE(view->cardIndex(identifier).isValid()) << identifier.toStdString();
    }
    // A card names its category and its entries, for the eye and for assistive technology alike.
    const QModelIndex news = view->cardIndex(QStringLiteral("category_live:News"));
    // The name is the group and the description counts its entries: News holds Uno and Sette,
    // hence 2.
    EXPECT_EQ(news.data(Qt::AccessibleTextRole).toString(), QStringLiteral("News"));
    EXPECT_EQ(news.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Contenuti: 2"));
}

TEST_F(CatalogViewTest, FilterIgnoresCaseAccentsAndWidthFollowsTheLanguageAndTrimsNothing)
{
    // One live entry per title, each title being its own category.
    const QStringList titles{
        QStringLiteral("Sport"), QStringLiteral("Àrte e Cultura"), QStringLiteral("NEWS 24"),
        QStringLiteral("IRMAK"), QStringLiteral("İstanbul"),       QStringLiteral("Bambini"),
    };
    QList<Entry> entries;
    for (const QString &title : titles)
        entries << Entry{title + QStringLiteral(" 1"), title, MediaKind::live};
    // A movie group containing sport shows that filtering stays within the chosen kind: sport
    // finds only the live Sport.
    entries << Entry{QStringLiteral("Film"), QStringLiteral("Sport estremo"), MediaKind::movie};
    import(entries);
    showView();

    const struct
    {
        const char *language;
        QString filter;
        QStringList shown;
    } cases[] = {
        {"it", QString(), titles},
        {"it", QStringLiteral("sport"), {QStringLiteral("Sport")}},
        {"it", QStringLiteral("SPORT"), {QStringLiteral("Sport")}},
        {"it", QStringLiteral("ｓｐｏｒｔ"), {QStringLiteral("Sport")}},
        {"it", QStringLiteral("arte"), {QStringLiteral("Àrte e Cultura")}},
        {"it", QStringLiteral("ARTÉ E CÙLTURA"), {QStringLiteral("Àrte e Cultura")}},
        {"it", QStringLiteral("news 2"), {QStringLiteral("NEWS 24")}},
        // Not trimmed: a space finds titles holding one, a trailing space none without.
        {"it", QStringLiteral(" "), {QStringLiteral("Àrte e Cultura"), QStringLiteral("NEWS 24")}},
        {"it", QStringLiteral("sport "), {}},
        {"it", QStringLiteral(" sport"), {}},
        {"it", QStringLiteral("calcio"), {}},
        // The dotted capital is an i with a dot, so it matches i in every language; the dotless
        // ı is the lower case of I only in Turkish.
        {"it", QStringLiteral("istanbul"), {QStringLiteral("İstanbul")}},
        {"it", QStringLiteral("ırmak"), {}},
        {"tr", QStringLiteral("ırmak"), {QStringLiteral("IRMAK")}},
        {"tr", QStringLiteral("istanbul"), {QStringLiteral("İstanbul")}},
    };
    // The language is set before each filter, so every case runs under its own case rules.
    for (const auto &c : cases) {
        setLanguage(QString::fromLatin1(c.language));
        replaceFilter(c.filter);
        // The search text is kept exactly as typed, spaces included.
        EXPECT_EQ(view->categorySearch(), c.filter);
        EXPECT_EQ(cardTitles(), c.shown) << c.language << " [" << c.filter.toStdString() << "]";
        // The count is written with the current language's number formatting.
        EXPECT_EQ(countText(), L10n::number(c.shown.size()));
    }

    // A language whose case rules differ folds the shown filter again at once.
    setLanguage(QStringLiteral("it"));
    replaceFilter(QStringLiteral("ırmak"));
    EXPECT_TRUE(cardTitles().isEmpty());
    setLanguage(QStringLiteral("tr"));
    EXPECT_EQ(cardTitles(), QStringList{QStringLiteral("IRMAK")});
}

TEST_F(CatalogViewTest, TotalsCountTheWholeCatalogWhateverTheKindAndFilter)
{
    import(kMixedCatalog);
    showView();
    // 8 entries in 7 categories across all kinds; neither the kind nor the filter changes these
    // figures.
    const QString totals = QStringLiteral("Contenuti: 8 · Categorie: 7");
    EXPECT_EQ(text("catalogTotals"), totals);
    EXPECT_EQ(text("catalogHeaderCaption"), QStringLiteral("LA TUA TELEVISIONE"));

    chooseKind(MediaKind::series);
    EXPECT_EQ(text("catalogTotals"), totals);
    // A filter that matches nothing brings the card count to 0 but leaves the totals alone.
    type(QStringLiteral("nessun titolo"));
    EXPECT_EQ(countText(), QStringLiteral("0"));
    EXPECT_EQ(text("catalogTotals"), totals);

    // Totals are written with the language's grouping.
    QList<Entry> many;
    // 1200 entries whose groups cycle by i % 3 give 3 categories. The totals fall to 3 categories,
    // so this import replaced the earlier catalog, and Italian writes 1200 with a dot grouping.
    for (int i = 0; i < 1200; ++i)
        many << Entry{QStringLiteral("Canale %1").arg(i), QStringLiteral("Gruppo %1").arg(i % 3), MediaKind::live};
    import(many);
    EXPECT_EQ(text("catalogTotals"), QStringLiteral("Contenuti: 1.200 · Categorie: 3"));
}

TEST_F(CatalogViewTest, ACardOpensItsCategoryByMouseKeyboardAndAssistiveTechnology)
{
    import(kMixedCatalog);
    showView();
    QSignalSpy opened(view, &CatalogView::categorySelected);
    const auto openedCategory = [&opened]() { return opened.takeFirst().at(0).value<ChannelCategory>(); };
    // The last value is the entry count: Sport and Bambini hold 1 entry each, News holds 2.
    const ChannelCategory sport{QStringLiteral("live:Sport"), QStringLiteral("Sport"), MediaKind::live, 1};
    const ChannelCategory news{QStringLiteral("live:News"), QStringLiteral("News"), MediaKind::live, 2};
    const ChannelCategory children{QStringLiteral("live:Bambini"), QStringLiteral("Bambini"), MediaKind::live, 1};

    // By mouse: a left click on the card opens it; the gap beside it and the right button do not.
    const QRect card = view->revealCard(QStringLiteral("category_live:Sport"));
    ASSERT_TRUE(card.isValid());
    QTest::mouseClick(grid()->viewport(), Qt::RightButton, {}, card.center());
    // Four pixels left of the card lands in the gap between cards, which must open nothing; the
    // right button on the card opens nothing either.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, card.topLeft() - QPoint(4, 0));
    EXPECT_EQ(opened.count(), 0);
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, card.center());
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(openedCategory(), sport);

    // By keyboard: the arrows move between cards, Return, Enter and Space open the current one.
    grid()->setFocus();
    // News is current: Return opens it, Right moves to Sport and keypad Enter opens it, then Right
    // moves to Bambini and Space opens it. The order follows the live cards.
    grid()->setCurrentIndex(view->cardIndex(QStringLiteral("category_live:News")));
    QTest::keyClick(grid(), Qt::Key_Return);
    QTest::keyClick(grid(), Qt::Key_Right);
    QTest::keyClick(grid(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(grid(), Qt::Key_Right);
    QTest::keyClick(grid(), Qt::Key_Space);
    ASSERT_EQ(opened.count(), 3);
    EXPECT_EQ(openedCategory(), news);
    EXPECT_EQ(openedCategory(), sport);
    EXPECT_EQ(openedCategory(), children);

    // By assistive technology: each card is a cell named after its title, pressed through its action.
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid());
    ASSERT_NE(table, nullptr);
    QAccessibleInterface *cell = nullptr;
    // Cells are searched by accessible name because their order among the table's children is not
    // assumed.
    for (int i = 0; i < table->childCount() && !cell; ++i) {
        if (QAccessibleInterface *candidate = table->child(i);
            candidate && candidate->text(QAccessible::Name) == QStringLiteral("Bambini"))
            cell = candidate;
    }
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Description), QStringLiteral("Contenuti: 1"));
    ASSERT_NE(cell->actionInterface(), nullptr);
    ASSERT_FALSE(cell->actionInterface()->actionNames().isEmpty());
    // Performs the cell's first action, as assistive technology would.
    cell->actionInterface()->doAction(cell->actionInterface()->actionNames().first());
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(openedCategory(), children);
    // Opening through the action leaves no selection behind.
    EXPECT_TRUE(grid()->selectionModel()->selectedIndexes().isEmpty());
}

TEST_F(CatalogViewTest, TabReachesEveryControlInOrderAndEachHasAName)
{
    import(kMixedCatalog);
    showView();
    activate();
    filter()->setFocus();
    // Typing a character shows the clear button, so it joins the tab chain.
    type(QStringLiteral("o"));
    QStringList reached;
    // Tab is pressed until the focus returns to the filter, at most 8 steps. Each step records the
    // focused widget's object name and checks that it has an accessible name.
    for (int step = 0; step < 8 && (reached.isEmpty() || QApplication::focusWidget() != filter()); ++step) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focused);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << focused->objectName().toStdString();
        reached << focused->objectName();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // The picker is one stop, on the chosen segment; the arrows choose among its segments.
    EXPECT_EQ(reached, (QStringList{"categoryFilter", "clearCategoryFilter", "mediaKindPicker_live", "categoryGrid"}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(grid())->text(QAccessible::Name),
              QStringLiteral("Esplora le categorie"));

    auto *live = child<QAbstractButton>("mediaKindPicker_live");
    live->setFocus();
    // Right on the picker both moves the focus to the next segment and chooses its kind; Left
    // moves back.
    QTest::keyClick(live, Qt::Key_Right);
    EXPECT_EQ(view->kind(), MediaKind::movie);
    EXPECT_TRUE(child("mediaKindPicker_movie")->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(view->kind(), MediaKind::series);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(view->kind(), MediaKind::movie);
    EXPECT_EQ(cardIdentifiers(), ids({"movie:Azione", "movie:Commedia", "movie:Sport"}));
}

TEST_F(CatalogViewTest, TheGridGrowsWithItsCardsAndTheScreenScrollsToTheCardTheKeyboardReaches)
{
    QList<Entry> entries;
    for (int i = 0; i < 60; ++i)
        entries << Entry{QStringLiteral("Canale %1").arg(i), QStringLiteral("Gruppo %1").arg(i), MediaKind::live};
    import(entries);
    showView({900, 600});
    auto *scroll = child<QScrollArea>("catalogScroll");
    // The grid is as tall as all its rows, so it never scrolls itself. For example, 60 cards in 5
    // columns give 12 rows, at rows times cell height minus the 12 px gap that would follow the
    // last row.
    const int cellHeight = grid()->gridSize().height();
    const int rows = (60 + grid()->columnCount() - 1) / grid()->columnCount();
    EXPECT_EQ(grid()->height(), rows * cellHeight - 12);
    EXPECT_EQ(grid()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);

    activate();
    grid()->setFocus();
    // End moves to the last card. Posted events are flushed so any deferred scrolling has run
    // before measuring.
    QTest::keyClick(grid(), Qt::Key_End);
    QCoreApplication::sendPostedEvents();
    const QModelIndex last = view->cardIndex(QStringLiteral("category_live:Gruppo 59"));
    EXPECT_EQ(grid()->currentIndex(), last);
    const QRect card = grid()->cardRect(last);
    // The card is mapped into the outer scroll area's viewport to check that it is fully visible
    // there.
    const QRect shown(grid()->viewport()->mapTo(scroll->viewport(), card.topLeft()), card.size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << shown.y() << " in " << scroll->viewport()->height();
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);

    // The wheel over the cards scrolls the screen, not the grid.
    const int before = scroll->verticalScrollBar()->value();
    const QPointF over = QRectF(grid()->cardRect(last)).center();
    // A positive vertical delta of 120 scrolls up, so the screen's scroll value must drop while
    // the grid's stays at 0.
    QWheelEvent wheel(over, grid()->viewport()->mapToGlobal(over), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Delivered as the window system would (QTest's own way), so Qt passes it on when the grid leaves it.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(grid()->viewport(), &wheel);
    EXPECT_LT(scroll->verticalScrollBar()->value(), before);
    EXPECT_EQ(grid()->verticalScrollBar()->value(), 0);

    // The grid shrinks to the cards a filter leaves.
    type(QStringLiteral("gruppo 5"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(cardIdentifiers().size(), 11);
    EXPECT_EQ(grid()->height(), ((11 + grid()->columnCount() - 1) / grid()->columnCount()) * cellHeight - 12);
}

TEST_F(CatalogViewTest, AScreenShownWithThousandsOfCardsStartsAtItsTop)
{
    QList<Entry> entries;
    // 12000 categories give a grid far taller than the window.
    for (int i = 0; i < 12000; ++i)
        entries << Entry{QStringLiteral("Canale %1").arg(i), QStringLiteral("Gruppo %1").arg(i), MediaKind::live};
    import(entries);
    // Its own window: nothing around it lays it out before it is shown.
    CatalogView alone(*library);
    alone.resize(1200, 900);
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    // Flushing posted events lets deferred layout run. The screen must still be at its top, with
    // the filter visible.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(alone.findChild<QScrollArea *>(QStringLiteral("catalogScroll"))->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(alone.findChild<QLineEdit *>(QStringLiteral("categoryFilter"))->visibleRegion().isEmpty());
}

TEST_F(CatalogViewTest, ColumnsAdaptToTheWidthWithCardsAtLeastTheMinimumSize)
{
    QList<Entry> entries;
    for (int i = 0; i < 9; ++i)
        entries << Entry{QStringLiteral("Canale %1").arg(i), QStringLiteral("Gruppo %1").arg(i), MediaKind::live};
    import(entries);
    showView();
    const struct
    {
        int windowWidth;
        int columns;
    } cases[] = {{360, 1}, {400, 2}, {560, 3}, {900, 5}, {1400, 8}};
    // Windows from 360 to 1400 wide must give 1 to 8 columns, as listed.
    for (const auto &c : cases) {
        window->resize(c.windowWidth, 700);
        QCoreApplication::sendPostedEvents();
        const QWidget *row = child("categorySectionRow");
        EXPECT_EQ(grid()->columnCount(), c.columns) << c.windowWidth;
        const QRect first = view->revealCard(QStringLiteral("category_live:Gruppo 0"));
        const QRect firstInRow = QRect(grid()->viewport()->mapTo(row->parentWidget(), first.topLeft()), first.size());
        // The first card starts at the row's left edge, so the grid adds no inset of its own, and
        // no card passes the row's right edge.
        EXPECT_EQ(firstInRow.left(), row->geometry().left()) << c.windowWidth;
        for (int i = 0; i < 9; ++i) {
            const QRect card = view->revealCard(QStringLiteral("category_live:Gruppo %1").arg(i));
            // Cards never shrink below 155 by 145, which bounds how many columns fit.
            EXPECT_GE(card.width(), 155) << c.windowWidth;
            EXPECT_GE(card.height(), 145);
            const QRect inRow(grid()->viewport()->mapTo(row->parentWidget(), card.topLeft()), card.size());
            EXPECT_LE(inRow.right(), row->geometry().right()) << c.windowWidth;
            // A card that is not the first in its row sits 12 px right of its neighbour, on the
            // same top. The first card of each later row sits 12 px below the first card of the
            // row above; with 3 columns these are cards 3 and 6.
            if (i % c.columns != 0) {
                const QRect previous = view->revealCard(QStringLiteral("category_live:Gruppo %1").arg(i - 1));
                EXPECT_EQ(card.left() - previous.right() - 1, 12) << c.windowWidth;
                EXPECT_EQ(card.top(), previous.top());
            } else if (i > 0) {
                const QRect above = view->revealCard(QStringLiteral("category_live:Gruppo %1").arg(i - c.columns));
                EXPECT_EQ(card.top() - above.bottom() - 1, 12) << c.windowWidth;
            }
        }
    }
}

TEST_F(CatalogViewTest, ClearButtonComesWithTheFirstCharacterAndEmptiesTheFilter)
{
    import(kMixedCatalog);
    showView();
    activate();
    auto *field = child("categoryFilterField");
    // The gap from the last visible control to the field's right edge is 14 px while the clear
    // button is hidden and 0 while it is shown, so the button takes the place of the trailing
    // inset.
    const auto trailingGap = [&] {
        QCoreApplication::sendPostedEvents();
        const QWidget *last = clearButton()->isVisible() ? static_cast<QWidget *>(clearButton()) : filter();
        return field->width() - last->geometry().right() - 1;
    };
    EXPECT_EQ(filter()->accessibleName(), QStringLiteral("Filtra le categorie"));
    EXPECT_EQ(filter()->placeholderText(), QStringLiteral("Filtra le categorie"));
    EXPECT_FALSE(clearButton()->isVisible());
    EXPECT_EQ(trailingGap(), 14);

    filter()->setFocus();
    type(QStringLiteral("sp"));
    EXPECT_TRUE(clearButton()->isVisible());
    EXPECT_EQ(clearButton()->accessibleName(), QStringLiteral("Cancella ricerca"));
    EXPECT_EQ(trailingGap(), 0);
    EXPECT_EQ(cardTitles(), QStringList{QStringLiteral("Sport")});

    // Clear empties the filter and hides the button. It restores the 3 live cards and leaves the
    // focus in the field.
    QTest::mouseClick(clearButton(), Qt::LeftButton);
    EXPECT_TRUE(view->categorySearch().isEmpty());
    EXPECT_FALSE(clearButton()->isVisible());
    EXPECT_EQ(trailingGap(), 14);
    EXPECT_EQ(cardTitles().size(), 3);
    EXPECT_TRUE(filter()->hasFocus());

    // Return lets go of the field and keeps the text; Escape empties it first, then lets go.
    type(QStringLiteral("news"));
    QTest::keyClick(filter(), Qt::Key_Return);
    EXPECT_FALSE(filter()->hasFocus());
    EXPECT_EQ(view->categorySearch(), QStringLiteral("news"));
    filter()->setFocus();
    // The first Escape clears the text and keeps the focus; the second, with the field already
    // empty, gives the focus up.
    QTest::keyClick(filter(), Qt::Key_Escape);
    EXPECT_TRUE(view->categorySearch().isEmpty());
    EXPECT_TRUE(filter()->hasFocus());
    QTest::keyClick(filter(), Qt::Key_Escape);
    EXPECT_FALSE(filter()->hasFocus());
}

TEST_F(CatalogViewTest, EmptyStateForAKindWithoutCategoriesAndForAFilterWithoutMatch)
{
    import({kMixedCatalog.at(0), kMixedCatalog.at(1)});
    showView();
    EXPECT_FALSE(emptyStateShown());

    const struct
    {
        MediaKind kind;
        QString filter;
    } cases[] = {{MediaKind::series, QString()}, {MediaKind::live, QStringLiteral("azione")}};
    for (const auto &c : cases) {
        chooseKind(c.kind);
        replaceFilter(c.filter);
        EXPECT_TRUE(emptyStateShown()) << MediaKinds::rawValue(c.kind).toStdString();
        EXPECT_EQ(countText(), QStringLiteral("0"));
        auto *empty = child<EmptyLibraryView>("catalogEmptyState");
        EXPECT_EQ(empty->title(), QStringLiteral("Nessuna categoria"));
        EXPECT_EQ(empty->message(),
                  QStringLiteral("Importa una playlist dalle impostazioni oppure modifica la ricerca."));
        EXPECT_EQ(empty->icon(), QString::fromLatin1(EmptyLibraryView::kDefaultIcon));
        // The totals still count the whole catalog: 2 entries in 2 categories.
        EXPECT_EQ(text("catalogTotals"), QStringLiteral("Contenuti: 2 · Categorie: 2"));
    }
    // The same filter under movie finds Azione, so the empty state goes away.
    chooseKind(MediaKind::movie);
    replaceFilter(QStringLiteral("azione"));
    EXPECT_FALSE(emptyStateShown());
    EXPECT_EQ(cardIdentifiers(), ids({"movie:Azione"}));
}

TEST_F(CatalogViewTest, KindAndFilterSurviveLeavingTheScreenLanguageChangesAndANewCatalog)
{
    import(kMixedCatalog);
    showView();
    activate();
    chooseKind(MediaKind::movie);
    filter()->setFocus();
    // The letter o matches all three movie groups: Azione, Commedia and Sport.
    type(QStringLiteral("o"));
    const QStringList shown = ids({"movie:Azione", "movie:Commedia", "movie:Sport"});
    EXPECT_EQ(cardIdentifiers(), shown);

    // Leaving the screen (a category opened) takes the focus from the filter, and nothing else;
    // coming back, the keyboard is on the cards.
    ASSERT_TRUE(filter()->hasFocus());
    // Switching the stack page is how the test leaves the screen; on return, the focus goes to the
    // grid, not the filter.
    window->setCurrentWidget(otherPage);
    EXPECT_FALSE(filter()->hasFocus());
    window->setCurrentWidget(view);
    EXPECT_FALSE(filter()->hasFocus());
    EXPECT_TRUE(grid()->hasFocus());
    EXPECT_EQ(view->kind(), MediaKind::movie);
    EXPECT_EQ(view->categorySearch(), QStringLiteral("o"));
    EXPECT_EQ(cardIdentifiers(), shown);

    // English retranslates the labels and card descriptions but keeps the kind, the filter and the
    // cards.
    setLanguage(QStringLiteral("en"));
    EXPECT_EQ(view->kind(), MediaKind::movie);
    EXPECT_TRUE(child<QAbstractButton>("mediaKindPicker_movie")->isChecked());
    EXPECT_EQ(view->categorySearch(), QStringLiteral("o"));
    EXPECT_EQ(cardIdentifiers(), shown);
    EXPECT_EQ(text("categorySectionTitle"), QStringLiteral("Browse categories"));
    EXPECT_EQ(text("catalogHeaderSubtitle"), MediaKinds::subtitle(MediaKind::movie));
    EXPECT_EQ(child("mediaKindPicker")->accessibleName(), QStringLiteral("Content type"));
    EXPECT_EQ(child<QAbstractButton>("mediaKindPicker_live")->text(), QStringLiteral("Live TV"));
    EXPECT_EQ(filter()->accessibleName(), QStringLiteral("Filter categories"));
    EXPECT_EQ(view->cardIndex(QStringLiteral("category_movie:Azione")).data(Qt::AccessibleDescriptionRole),
              QStringLiteral("Items: 1"));

    // A new catalog brings its own categories under the same kind and filter.
    import({{QStringLiteral("A"), QStringLiteral("Horror"), MediaKind::movie},
            {QStringLiteral("B"), QStringLiteral("Western"), MediaKind::movie},
            {QStringLiteral("C"), QStringLiteral("Documentari"), MediaKind::movie},
            { QStringLiteral("D"),
              QStringLiteral("Romanzi"),
              MediaKind::live }});
    // Horror and Documentari contain o, Western does not, and Romanzi is live. So only two movie
    // cards show, in playlist order.
    EXPECT_EQ(view->kind(), MediaKind::movie);
    EXPECT_EQ(view->categorySearch(), QStringLiteral("o"));
    EXPECT_EQ(cardIdentifiers(), ids({"movie:Horror", "movie:Documentari"}));
}

TEST_F(CatalogViewTest, NavigationBarIsHiddenWithTheTitleOnlyInCompactWindows)
{
    // No import: the navigation behaviour depends only on the width.
    showView({1000, 700});
    QSignalSpy changes(view, &CatalogView::navigationAppearanceChanged);
    const struct
    {
        int width;
        bool compact;
    } cases[] = {{1000, false}, {699, true}, {360, true}, {700, false}, {1400, false}, {500, true}};
    bool compact = false;
    for (const auto &c : cases) {
        window->resize(c.width, 700);
        EXPECT_EQ(view->prefersNavigationBarHidden(), c.compact) << c.width;
        EXPECT_EQ(view->navigationTitle(), c.compact ? QStringLiteral("Catalogo") : QString()) << c.width;
        // The signal fires once exactly when compactness flips and not for resizes that keep it.
        EXPECT_EQ(changes.count(), c.compact != compact ? 1 : 0) << c.width;
        changes.clear();
        compact = c.compact;
    }
    // A language change retranslates the compact title and emits at least once.
    setLanguage(QStringLiteral("en"));
    EXPECT_EQ(view->navigationTitle(), QStringLiteral("Catalog"));
    EXPECT_GE(changes.count(), 1);
}

TEST_F(CatalogViewTest, RightToLeftLanguagesMirrorTheScreen)
{
    import(kMixedCatalog);
    // Arabic is set before the view is built, so it is created mirrored.
    setLanguage(QStringLiteral("ar"));
    showView();
    EXPECT_EQ(view->layoutDirection(), Qt::RightToLeft);
    const QRect first = view->revealCard(QStringLiteral("category_live:News"));
    const QRect second = view->revealCard(QStringLiteral("category_live:Sport"));
    // News, first in order, stands to the right of Sport in the same row.
    EXPECT_GT(first.left(), second.right());
    EXPECT_EQ(first.top(), second.top());
    // The arrows follow the screen: Left goes to the card standing on the left, Right comes back.
    grid()->setFocus();
    grid()->setCurrentIndex(view->cardIndex(QStringLiteral("category_live:News")));
    QTest::keyClick(grid(), Qt::Key_Left);
    EXPECT_EQ(grid()->currentIndex(), view->cardIndex(QStringLiteral("category_live:Sport")));
    QTest::keyClick(grid(), Qt::Key_Right);
    EXPECT_EQ(grid()->currentIndex(), view->cardIndex(QStringLiteral("category_live:News")));
    const QWidget *row = child("categorySectionRow");
    // Mirrored, the first card's right edge meets the row's right edge.
    EXPECT_EQ(grid()->viewport()->mapTo(row->parentWidget(), first.topRight()).x(), row->geometry().right());
    // The section title leads on the right, the count trails on the left.
    EXPECT_GT(child("categorySectionTitle")->x(), child("categoryCount")->x());
    // The magnifying glass and its inset lead on the right.
    const QWidget *field = child("categoryFilterField");
    // 42 px (14 + 18 + 10) lie between the filter and the field's right edge. On the left the
    // filter starts 14 px in, matching the trailing gap seen while the clear button is hidden.
    EXPECT_EQ(field->width() - filter()->geometry().right() - 1, 14 + 18 + 10);
    EXPECT_EQ(filter()->x(), 14);
}

TEST_F(CatalogViewTest, AWipedOrSmallerCatalogReplacesTheCardsWhileOneIsCurrent)
{
    import(kMixedCatalog);
    showView();
    // Row 2 is made current, so the catalog shrinks while the current index points past what
    // remains.
    grid()->setCurrentIndex(grid()->model()->index(2, 0));
    ASSERT_EQ(grid()->currentIndex().row(), 2);

    import({{ QStringLiteral("Solo"), QStringLiteral("Unica"), MediaKind::live }});
    // The one-entry import replaces every card, even though current row 2 no longer exists.
    EXPECT_EQ(cardTitles(), QStringList{QStringLiteral("Unica")});
    // Removing the playlist leaves no cards and shows the empty state.
    awaitTask(library->removePlaylist());
    EXPECT_TRUE(cardTitles().isEmpty());
    EXPECT_TRUE(emptyStateShown());
}

TEST_F(CatalogViewTest, TheKindSegmentsAreRadioButtonsWithTheChosenOneChecked)
{
    showView();
    const struct
    {
        MediaKind kind;
        const char *name;
    } segments[] = {{MediaKind::live, "mediaKindPicker_live"},
                    {MediaKind::movie, "mediaKindPicker_movie"},
                    {MediaKind::series, "mediaKindPicker_series"}};
    // Each segment is clicked in turn, then all three are checked. Each reports a radio button
    // role, and only the chosen one is checked.
    for (const auto &chosen : segments) {
        QTest::mouseClick(child<QAbstractButton>(chosen.name), Qt::LeftButton);
        ASSERT_EQ(view->kind(), chosen.kind);
        for (const auto &segment : segments) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(child(segment.name));
            ASSERT_NE(accessible, nullptr);
            EXPECT_EQ(accessible->role(), QAccessible::RadioButton) << segment.name;
            EXPECT_EQ(bool(accessible->state().checked), segment.kind == chosen.kind) << segment.name;
        }
    }
}

TEST_F(CatalogViewTest, TheCategoryCountKeepsItsDigitsOfOneWidthInTheTextsOwnFamily)
{
    import({{ QStringLiteral("Rai 1"), QStringLiteral("Generalisti"), MediaKind::live }});
    // The locale's own zero digit is used, so languages with their own digits are checked on those
    // digits; the view is rebuilt for each language.
    for (const char *language : {"it", "ar", "bn"}) {
        setLanguage(QString::fromLatin1(language));
        showView();
        auto *count = child<QLabel>("categoryCount");
        EXPECT_EQ(count->text(), L10n::number(1)) << language;
        const QFontMetricsF metrics(count->font());
        const QChar zero = L10n::locale().zeroDigit().at(0);
        // Decimal digits follow their zero in code points, so zero plus n gives each digit. Each
        // must advance as far as the zero, so the count keeps its width as its value changes.
        for (char16_t digit = 1; digit < 10; ++digit) {
            EXPECT_EQ(metrics.horizontalAdvance(QChar(char16_t(zero.unicode() + digit))),
                      metrics.horizontalAdvance(zero))
                << language;
        }
        // Only the digits: the count is in the screen's own family, not a fixed-width one.
        EXPECT_EQ(QFontInfo(count->font()).family(), QFontInfo(child<QLabel>("categorySectionTitle")->font()).family())
            << language;
    }
}
