/*
 * Gives each test a LibraryModel whose store lives under a fresh temporary folder, started and
 * awaited in SetUp with the interface language set to Italian. A test writes an M3U playlist from
 * Entry values, imports it through the library, and then builds ChannelResultsView instances with
 * makeView. The fixture owns those views until TearDown. showAndLoad must run before rows are
 * looked up. rowButton and heartButton scroll to a channel and then find its child button by
 * object name.
 */
#pragma once

// A real catalog for the channel list: a LibraryModel on a store in a temporary folder, fed by
// playlists the test writes, and the list shown offscreen at a phone-like size. Rows are found the
// way a user finds them: scrolled into view, then by identifier ("play_<id>") or accessible name.

#include "App/InterfaceLanguage.h"
#include "Core/LibraryDatabase.h"
#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"
#include "Look/EmptyLibraryView.h"
#include "Look/Theme.h"
#include "Screens/ChannelResults/ChannelResultsList.h"
#include "Screens/ChannelResults/ChannelResultsOverlay.h"
#include "Screens/ChannelResults/ChannelResultsRowButton.h"
#include "Screens/ChannelResults/ChannelResultsView.h"
#include "support/AwaitTask.h"
#include "support/TestHelpers.h"
#include "support/TestHttpServer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// Readable failures: gtest finds these beside QString and QStringList.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Joins the list with ", " so a failed comparison shows every name on one line.
inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << '[' << texts.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace channelresultstest {

// One playlist entry. Only the name has no default, so `{name}` gives a live channel in group
// "Italia" with no logo.
struct Entry
{
    QString name;
    QString group = QStringLiteral("Italia");
    MediaKind kind = MediaKind::live;
    QString logo = {};
};

// "Canale 000" ... in name order, all live, in one group.
inline QList<Entry> numberedEntries(int count, const QString &prefix = QStringLiteral("Canale"))
{
    QList<Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.append({QStringLiteral("%1 %2").arg(prefix).arg(i, 3, 10, QLatin1Char('0'))});
    return entries;
}

class ChannelResultsFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Theme::apply(*qApp); }

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The selection is set to "it" and events are processed before the library and views
        // exist, so the Italian labels the tests expect are already in place.
        InterfaceLanguage::follow(AppLanguage::shared());
        AppLanguage::shared().setSelection(QStringLiteral("it"));
        QCoreApplication::processEvents();
        library = std::make_unique<LibraryModel>(root.filePath(QStringLiteral("data")));
        // The library must have finished starting before any import or view uses it.
        testsupport::awaitTask(library->start());
    }

    void TearDown() override
    {
        // The views hold a reference to the library, so they are destroyed here while it is still
        // alive.
        views.clear();
        // Puts the language back in case a test selected another one.
        AppLanguage::shared().setSelection(QStringLiteral("it"));
        QCoreApplication::processEvents();
    }

    // Streams on a port that refuses: a player opened by a test never reaches anything.
    static QString streamAddress(const Entry &entry, int index)
    {
        // The folder follows the kind, and the index keeps every entry's address distinct within
        // one playlist.
        const char *folder = entry.kind == MediaKind::movie ? "movie"
            : entry.kind == MediaKind::series               ? "series"
                                                            : "live";
        return testsupport::refusingURL(QStringLiteral("/%1/%2.ts").arg(QLatin1String(folder)).arg(index))
            .toString(QUrl::FullyEncoded);
    }

    QString writePlaylist(const QList<Entry> &entries, const QString &name = QStringLiteral("list.m3u"))
    {
        QByteArray text = "#EXTM3U\n";
        for (int i = 0; i < entries.size(); ++i) {
            const Entry &entry = entries[i];
            // Each entry becomes two lines, for example `#EXTINF:-1 group-title="Italia",Canale
            // 000`, then its stream address. The tvg-logo attribute is written only when a logo is
            // set.
            text += "#EXTINF:-1";
            if (!entry.logo.isEmpty())
                text += " tvg-logo=\"" + entry.logo.toUtf8() + "\"";
            text += " group-title=\"" + entry.group.toUtf8() + "\"," + entry.name.toUtf8() + "\n";
            text += streamAddress(entry, i).toUtf8() + "\n";
        }
        const QString path = root.filePath(name);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(testsupport::writeFile(path, text));
        return path;
    }

    // Replaces the catalog through the library, which raises its revision.
    void importEntries(const QList<Entry> &entries, const QString &name = QStringLiteral("list.m3u"))
    {
        const qint64 before = library->revision();
        testsupport::awaitTask(library->importFile(QUrl::fromLocalFile(writePlaylist(entries, name))));
        // A successful import raises the revision by exactly one. On failure, the library's error
        // message is printed, or an empty string if there is none.
        ASSERT_EQ(library->revision(), before + 1) << qPrintable(library->errorMessage().value_or(QString()));
    }

    QList<Channel> storedChannels(bool favoritesOnly = false)
    {
        // Reads straight from the store rather than from any view, so tests can compare a view's
        // rows with what is stored.
        return testsupport::awaitTask(
            library->database()->channels(std::nullopt, std::nullopt, QString(), favoritesOnly, 500, 0));
    }

    std::optional<Channel> storedChannel(const QString &name)
    {
        for (const Channel &channel : storedChannels()) {
            if (channel.name == name)
                return channel;
        }
        // Returns the first channel with a matching name; duplicates after it are ignored.
        return std::nullopt;
    }

    void setStoredFavorite(const QString &name, bool value = true)
    {
        const std::optional<Channel> channel = storedChannel(name);
        // A failed ASSERT here returns only from this helper, not from the calling test.
        ASSERT_TRUE(channel) << qPrintable(name);
        testsupport::awaitTask(library->database()->setFavorite(channel->id, value));
    }

    ChannelResultsView &makeView(std::optional<MediaKind> kind = std::nullopt, std::optional<QString> category = {},
                                 QString query = {}, bool favoritesOnly = false,
                                 ChannelResultsView::SelectAction onSelect = {},
                                 std::optional<QString> playingChannelID = std::nullopt, LibraryModel *model = nullptr)
    {
        // Each view is kept behind a unique_ptr, so the reference returned stays valid when the
        // vector grows. A null model means the fixture's library.
        views.push_back(std::make_unique<ChannelResultsView>(model ? *model : *library, kind, std::move(category),
                                                             std::move(query), favoritesOnly, std::move(onSelect),
                                                             std::move(playingChannelID)));
        ChannelResultsView &view = *views.back();
        view.resize(420, 640);
        return view;
    }

    // Shows the list and waits for its first page.
    static bool showAndLoad(ChannelResultsView &view)
    {
        view.show();
        // Returns false if the view is not current and idle within 5000 ms.
        return QTest::qWaitFor([&] { return view.isCurrent() && !view.isLoading(); }, 5000);
    }

    static ChannelResultsRowButton *rowButton(ChannelResultsView &view, const QString &channelID)
    {
        // Returns nullptr when the view cannot scroll to that channel; the row is looked up only
        // after it is scrolled into view.
        if (!view.scrollToChannel(channelID))
            return nullptr;
        return view.findChild<ChannelResultsRowButton *>(QStringLiteral("play_") + channelID);
    }

    static QAbstractButton *heartButton(ChannelResultsView &view, const QString &channelID)
    {
        if (!view.scrollToChannel(channelID))
            return nullptr;
        return view.findChild<QAbstractButton *>(QStringLiteral("favorite_") + channelID);
    }

    static QStringList names(const QList<Channel> &channels)
    {
        QStringList result;
        for (const Channel &channel : channels)
            result << channel.name;
        return result;
    }

    static QString channelIDNamed(const ChannelResultsView &view, const QString &name)
    {
        for (const Channel &channel : view.channels()) {
            if (channel.name == name)
                return channel.id;
        }
        // Searches only the rows the view has loaded, not the store. Returns an empty string when
        // no loaded row has that name.
        return {};
    }

    // Drags the list to its end, as a user scrolling down would.
    static void scrollToEnd(ChannelResultsView &view)
    {
        QScrollBar *bar = view.list()->verticalScrollBar();
        // Setting the maximum emits the scroll bar's valueChanged signal, just as dragging to the
        // end would.
        bar->setValue(bar->maximum());
    }

    QTemporaryDir root;
    std::unique_ptr<LibraryModel> library;
    std::vector<std::unique_ptr<ChannelResultsView>> views;
};

} // namespace channelresultstest
