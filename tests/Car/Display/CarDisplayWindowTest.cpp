// The car display window driven as a user drives it: its own buttons, tabs and rows, by mouse and
// by keyboard. The end-to-end test plays an HLS clip on real Qt Multimedia from the loopback server.
#include "CarPlay/CarSceneFixture.h"
#include "CarPlay/FakePlatformPlayer.h"

#include "App/InterfaceLanguage.h"
#include "Car/Display/CarDisplayWindow.h"
#include "Car/Display/CarListModel.h"
#include "Car/Display/CarSettingsPanel.h"
#include "Car/Display/CarVideoView.h"
#include "Localization/AppLanguage.h"
#include "Look/Theme.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>

using namespace carfixture;
using testsupport::waitUntil;

namespace {

class CarDisplayWindowTest : public CarSceneTest
{
protected:
    void SetUp() override
    {
        CarSceneTest::SetUp();
        Theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        window = std::make_unique<carplay::CarDisplayWindow>(
            *delegate, [] { return CarPlayVideoSession::shared().playback().videoLayer(); });
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        CarSceneTest::TearDown();
    }

    template<typename T> T *find(const char *name) const { return window->findChild<T *>(QString::fromLatin1(name)); }

    carplay::CarScreen &screen() const { return *window->carScreen(); }

    QModelIndex rowIndex(const QString &text) const
    {
        const carplay::CarListModel &model = *screen().listModel();
        for (int r = 0; r < model.rowCount(); ++r) {
            if (model.index(r).data().toString() == text)
                return model.index(r);
        }
        return {};
    }

    // Waits for the row on the car screen and clicks it.
    bool click(const QString &text) const
    {
        if (!waitUntil([&] { return rowIndex(text).isValid(); }, 5000))
            return false;
        QListView *view = screen().listView();
        const QModelIndex index = rowIndex(text);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        return true;
    }

    // What the keyboard reaches with Tab: the visible, enabled controls of the focus chain.
    QList<QWidget *> tabReachable() const
    {
        QList<QWidget *> reached;
        QWidget *focus = window->nextInFocusChain();
        for (int step = 0; step < 60 && focus != window.get(); ++step, focus = focus->nextInFocusChain()) {
            if (focus->isVisible() && focus->focusPolicy() & Qt::TabFocus && focus->isEnabled())
                reached << focus;
        }
        return reached;
    }

    // The row of the car list as a screen reader meets it: its spoken name starts with the row's text.
    QAccessibleInterface *accessibleRow(const QString &text) const
    {
        // A listening screen reader has the view drop its accessible rows on every reload. Offscreen
        // nobody listens and Qt keeps rows that point at a reloaded model, so the list is met afresh.
        if (QAccessibleInterface *stale = QAccessible::queryAccessibleInterface(screen().listView()))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(stale));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(screen().listView());
        for (int i = 0; list && i < list->childCount(); ++i) {
            if (QAccessibleInterface *row = list->child(i); row && row->text(QAccessible::Name).startsWith(text))
                return row;
        }
        return nullptr;
    }

    // What a screen reader does to activate something: its first action.
    static bool activate(QAccessibleInterface *accessible)
    {
        QAccessibleActionInterface *actions = accessible ? accessible->actionInterface() : nullptr;
        if (!actions || actions->actionNames().isEmpty())
            return false;
        actions->doAction(actions->actionNames().first());
        return true;
    }

    std::unique_ptr<carplay::CarDisplayWindow> window;
};

} // namespace

TEST_F(CarDisplayWindowTest, PlaysAChannelOnTheCarScreenFromConnectionToDisconnection)
{
    testsupport::TestHttpServer server;
    testsupport::serveMedia(server);
    importPlaylist({{"Clip HLS", "Demo", server.url(QStringLiteral("/media/hls-vod/index.m3u8")).toString()},
                    {"Solo telefono", "Demo", "http://127.0.0.1:9/live/solo.mkv"}});

    QTest::mouseClick(find<QPushButton>("carDisplay.connection"), Qt::LeftButton);
    ASSERT_TRUE(window->scene().isConnected());
    auto *categories = find<QToolButton>("carDisplay.tab.1");
    ASSERT_TRUE(categories);
    EXPECT_EQ(categories->text(), QStringLiteral("Categorie"));
    QTest::mouseClick(categories, Qt::LeftButton);
    ASSERT_TRUE(click(QStringLiteral("Demo")));
    ASSERT_TRUE(waitUntil([&] { return screen().shownList() && screen().shownList()->title() == "Demo"; }));
    EXPECT_TRUE(find<QToolButton>("carDisplay.back")->isVisible());
    ASSERT_TRUE(click(QStringLiteral("Clip HLS")));

    carplay::CarVideoView *video = screen().videoView();
    ASSERT_TRUE(waitUntil([&] { return screen().isVideoShown() && video->framesReceived() > 3; }, testsupport::kOpenMs))
        << CarPlayVideoSession::shared().errorMessage().value_or(QString()).toStdString();
    // Full screen: Tab reaches the video's own controls and the settings, nothing hidden under the video.
    QStringList underTheVideo;
    for (QWidget *reached : tabReachable()) {
        if (screen().isAncestorOf(reached) && !video->isAncestorOf(reached))
            underTheVideo << reached->objectName();
    }
    EXPECT_TRUE(underTheVideo.isEmpty()) << underTheVideo.join(u' ').toStdString();
    const QImage picture = video->grab().toImage();
    const QRgb centre = picture.pixel(picture.width() / 2, picture.height() / 2);
    EXPECT_NE(centre & 0xffffff, 0u) << "the car video should show a picture, not black";
    EXPECT_EQ(video->videoOutput(), CarPlayVideoSession::shared().playback().videoLayer());

    // Back to the list: the clip plays on, and its row says so.
    QTest::mouseClick(find<QToolButton>("carDisplay.video.back"), Qt::LeftButton);
    EXPECT_FALSE(screen().isVideoShown());
    EXPECT_TRUE(find<QToolButton>("carDisplay.nowPlaying")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return rowIndex("Clip HLS").data(carplay::CarListModel::PlayingRole).toBool(); }));
    EXPECT_EQ(rowIndex("Clip HLS").data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("In riproduzione"));
    EXPECT_TRUE(CarPlayVideoSession::shared().playback().isPlaying());

    // Back at the first list only "In riproduzione" stands beside the title, which stays in the
    // middle of the bar all the same.
    QTest::mouseClick(find<QToolButton>("carDisplay.back"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !find<QToolButton>("carDisplay.back")->isVisible(); }));
    EXPECT_TRUE(find<QToolButton>("carDisplay.nowPlaying")->isVisible());
    auto *title = find<QLabel>("carDisplay.title");
    const QWidget *bar = title->parentWidget();
    EXPECT_NEAR(title->mapTo(bar, title->rect().center()).x(), bar->rect().center().x(), 1);

    QTest::mouseClick(find<QPushButton>("carDisplay.connection"), Qt::LeftButton);
    EXPECT_FALSE(window->scene().isConnected());
    EXPECT_FALSE(CarPlayVideoSession::shared().playback().hasPlayer());
    EXPECT_FALSE(CarPlayVideoSession::shared().playback().isPlaybackOwner());
    EXPECT_FALSE(screen().isVideoShown());
    EXPECT_EQ(find<QLabel>("carDisplay.emptyTitle")->text(), QStringLiteral("Auto non collegata"));
    EXPECT_EQ(find<QLabel>("carDisplay.status")->text(), QStringLiteral("Auto non collegata"));
}

TEST_F(CarDisplayWindowTest, SettingsTakeEffectAtTheNextConnection)
{
    importPlaylist({{"Notizie", "News", "http://127.0.0.1:9/live/notizie.m3u8"}});
    QTest::mouseClick(find<QPushButton>("carDisplay.connection"), Qt::LeftButton);
    ASSERT_TRUE(find<QToolButton>("carDisplay.tab.0"));

    // Changed while connected: the connected car keeps what it had.
    find<QSpinBox>("carDisplay.maximumTabCount")->setValue(2);
    find<QCheckBox>("carDisplay.supportsVideo")->setChecked(false);
    EXPECT_TRUE(
        std::dynamic_pointer_cast<carplay::TabBarTemplate>(window->scene().interfaceController()->rootTemplate()));
    EXPECT_EQ(window->scene().capabilities().maximumTabCount, carplay::CarCapabilities().maximumTabCount);

    window->disconnectCar();
    window->connectCar();
    EXPECT_FALSE(find<QToolButton>("carDisplay.tab.0") && find<QToolButton>("carDisplay.tab.0")->isVisible());
    EXPECT_EQ(find<QLabel>("carDisplay.emptyTitle")->text(), QStringLiteral("Video in auto non disponibile"));

    find<QCheckBox>("carDisplay.supportsVideo")->setChecked(true);
    window->disconnectCar();
    window->connectCar();
    // Two tabs allowed: the root is one list of the three screens.
    ASSERT_TRUE(waitUntil([&] { return rowIndex(QStringLiteral("Preferiti")).isValid(); }));
    EXPECT_EQ(screen().shownList()->title(), QStringLiteral("Tolvarind IPTV"));
}

TEST_F(CarDisplayWindowTest, EverythingCanBeDoneWithTheKeyboard)
{
    FakePlayerFactory factory;
    importPlaylist({{"Notizie", "News", "http://127.0.0.1:9/live/notizie.m3u8"}});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto *connection = find<QPushButton>("carDisplay.connection");
    connection->setFocus();
    QTest::keyClick(connection, Qt::Key_Space);
    ASSERT_TRUE(window->scene().isConnected());

    // Every control the keyboard reaches says what it is.
    QStringList unnamed;
    for (QWidget *focus : tabReachable()) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focus);
        if (!accessible || accessible->text(QAccessible::Name).isEmpty())
            unnamed << focus->objectName();
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u' ').toStdString();

    auto *categories = find<QToolButton>("carDisplay.tab.1");
    categories->setFocus();
    QTest::keyClick(categories, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return rowIndex(QStringLiteral("News")).isValid(); }));
    QListView *list = screen().listView();
    list->setFocus();
    list->setCurrentIndex(rowIndex(QStringLiteral("News")));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return rowIndex(QStringLiteral("Notizie")).isValid(); }));
    EXPECT_EQ(window->scene().interfaceController()->templates().size(), 2);

    list->setCurrentIndex(rowIndex(QStringLiteral("Notizie")));
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return CarPlayVideoSession::shared().channel().has_value(); }));

    // Escape goes back; an alert takes the keyboard and Escape presses its cancel button.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(window->scene().interfaceController()->templates().size(), 1);
    factory.last()->setItemStatus(FakePlayerState::Status::failed);
    ASSERT_TRUE(waitUntil([&] { return window->scene().interfaceController()->presentedTemplate() != nullptr; }));
    auto *ok = find<QPushButton>("carDisplay.alert.action.0");
    ASSERT_TRUE(waitUntil([&] { return ok && ok->hasFocus(); }));
    // The keyboard lands on the button; a screen reader says the message with it.
    const auto alert =
        std::dynamic_pointer_cast<carplay::AlertTemplate>(window->scene().interfaceController()->presentedTemplate());
    ASSERT_TRUE(alert);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(ok)->text(QAccessible::Description),
              alert->titleVariants().value(0));
    QTest::keyClick(ok, Qt::Key_Escape);
    EXPECT_EQ(window->scene().interfaceController()->presentedTemplate(), nullptr);
}

TEST_F(CarDisplayWindowTest, AScreenReaderSwitchesTabs)
{
    importPlaylist({{"Notizie", "News", "http://127.0.0.1:9/live/notizie.m3u8"}});
    window->connectCar();

    // The first tab is already picked, so checking it again must keep it picked.
    for (const auto &[tab, title] : {std::pair{"carDisplay.tab.1", "Categorie"}, std::pair{"carDisplay.tab.0", "TV"},
                                     std::pair{"carDisplay.tab.0", "TV"}}) {
        SCOPED_TRACE(tab);
        ASSERT_TRUE(activate(QAccessible::queryAccessibleInterface(find<QToolButton>(tab))));
        ASSERT_TRUE(screen().shownList());
        EXPECT_EQ(screen().shownList()->title(), QString::fromUtf8(title));
        for (QToolButton *button : window->findChildren<QToolButton *>(QRegularExpression("^carDisplay\\.tab\\.\\d$")))
            EXPECT_EQ(button->isChecked(), button->objectName() == QLatin1String(tab))
                << button->objectName().toStdString();
    }
}

TEST_F(CarDisplayWindowTest, AScreenReaderPressesRows)
{
    FakePlayerFactory factory;
    importPlaylist({{"Notizie", "News", "http://127.0.0.1:9/live/notizie.m3u8"}});
    window->connectCar();
    carplay::InterfaceController &car = *window->scene().interfaceController();

    // The category row is on both tabs: under the live section and under all sections.
    for (const char *tab : {"carDisplay.tab.0", "carDisplay.tab.1"}) {
        SCOPED_TRACE(tab);
        QTest::mouseClick(find<QToolButton>(tab), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return accessibleRow(QStringLiteral("News")) != nullptr; }));
        ASSERT_TRUE(activate(accessibleRow(QStringLiteral("News"))));
        ASSERT_TRUE(waitUntil([&] { return accessibleRow(QStringLiteral("Notizie")) != nullptr; }));
        EXPECT_EQ(car.templates().size(), 2);
        EXPECT_EQ(screen().shownList()->title(), QStringLiteral("News"));
        ASSERT_TRUE(activate(QAccessible::queryAccessibleInterface(find<QToolButton>("carDisplay.back"))));
        ASSERT_TRUE(waitUntil([&] { return car.templates().size() == 1; }));
    }

    // A row is pressed every time, not only the first: the second press pauses what the first started.
    ASSERT_TRUE(activate(accessibleRow(QStringLiteral("News"))));
    ASSERT_TRUE(waitUntil([&] { return accessibleRow(QStringLiteral("Notizie")) != nullptr; }));
    ASSERT_TRUE(activate(accessibleRow(QStringLiteral("Notizie"))));
    ASSERT_TRUE(waitUntil([&] { return factory.made.size() == 1; }));
    factory.last()->setTimeControlStatus(FakePlayerState::Control::playing);
    ASSERT_TRUE(waitUntil([&] { return CarPlayVideoSession::shared().playback().isPlaying(); }));
    ASSERT_TRUE(activate(accessibleRow(QStringLiteral("Notizie"))));
    EXPECT_TRUE(waitUntil([&] { return factory.last()->pauseCalls == 1; }));
    EXPECT_EQ(factory.made.size(), 1);
}

// A screen reader's press is taken on the next turn; a catalog change may load the list again
// before it, and the row that then stands in its place, reading the same, is the one pressed.
TEST_F(CarDisplayWindowTest, ARowPressedAsItsListLoadsAgainIsPressedInTheNewList)
{
    importPlaylist({{"Notizie", "News", "http://127.0.0.1:9/live/notizie.m3u8"}});
    window->connectCar();
    ASSERT_TRUE(waitUntil([&] { return accessibleRow(QStringLiteral("News")) != nullptr; }));
    const std::shared_ptr<carplay::ListTemplate> list = screen().shownList();
    ASSERT_TRUE(list);

    const struct
    {
        const char *name;
        QString text; // the reloaded row's
        int presses;
    } cases[] = {{"the same row again", QStringLiteral("News"), 1}, {"another row", QStringLiteral("Sport"), 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitUntil([&] { return accessibleRow(QStringLiteral("News")) != nullptr; }));
        int presses = 0;
        const auto reloaded = carplay::make<carplay::ListItem>(c.text);
        reloaded->setHandler([&presses](carplay::ListItem &, carplay::ListItem::Completion completion) {
            ++presses;
            completion();
        });
        ASSERT_TRUE(activate(accessibleRow(QStringLiteral("News"))));
        list->updateSections({carplay::ListSection{{reloaded}, {}}});
        QTest::qWait(100);
        EXPECT_EQ(presses, c.presses);
        list->updateSections({carplay::ListSection{{carplay::make<carplay::ListItem>(QStringLiteral("News"))}, {}}});
    }
}

TEST_F(CarDisplayWindowTest, ALanguageChangeLeavesTheListAsWideAsTheScreen)
{
    // Enough categories for the car's first list to scroll.
    QList<Entry> entries;
    for (int i = 0; i < 40; ++i) {
        entries.append({QStringLiteral("Canale %1").arg(i), QStringLiteral("Gruppo %1").arg(i),
                        QStringLiteral("http://127.0.0.1:9/live/%1.m3u8").arg(i)});
    }
    importPlaylist(entries);
    QTest::mouseClick(find<QPushButton>("carDisplay.connection"), Qt::LeftButton);
    QListView *list = screen().listView();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() > 10; }));

    for (const char *language : {"de", "ar", "ru", "it"}) {
        AppLanguage::shared().setSelection(QString::fromLatin1(language));
        InterfaceLanguage::apply(AppLanguage::shared());
        // The car rebuilds its lists in the new language a moment later.
        QTest::qWait(400);
        ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() > 10; })) << language;
        ASSERT_TRUE(list->verticalScrollBar()->isVisible()) << "the list must be long enough to scroll";
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << language;
        EXPECT_LE(list->visualRect(list->model()->index(0, 0)).width(), list->viewport()->width()) << language;
    }
}
