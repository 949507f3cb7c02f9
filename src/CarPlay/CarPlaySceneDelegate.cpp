/*
 * Drives the car screens for one connection at a time. On connect it shows a single placeholder
 * list when the car cannot play video. Otherwise it builds three catalog screens, as tabs or as
 * rows of one root list, subscribes to language, library and playback changes, and loads every
 * screen once the library's start-up load has run. Each load is a coroutine that publishes only if
 * its task is not cancelled, the connection identity still matches and the library revision is
 * unchanged. Channel rows are kept per screen so playback state can be written into them, and
 * disconnect cancels and drops everything.
 */
#include "CarPlay/CarPlaySceneDelegate.h"

#include "Car/Templates/AlertTemplate.h"
#include "Car/Templates/ListTemplate.h"
#include "Car/Templates/TabBarTemplate.h"
#include "CarPlay/CarPlayCatalog.h"
#include "CarPlay/CarPlayStreamResolver.h"
#include "CarPlay/CarPlayVideoSession.h"
#include "Core/LibraryDatabase.h"
#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "Look/Symbols.h"

#include <QScopeGuard>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

namespace {

using carplay::ListItem;
using carplay::ListSection;
using carplay::ListTemplate;
using carplay::MediaTime;
using carplay::PlaybackAction;
using carplay::PlaybackConfiguration;
using carplay::PlaybackPresentation;

constexpr auto kAppTitle = "Tolvarind IPTV";
// Timescale of every elapsed time and duration handed to the car's rows.
constexpr qint32 kTimescale = 600;

QString symbol(const char *name)
{
    return QString::fromLatin1(name);
}

// A task starts on a later turn of the event loop, as a task made on the main thread does: the
// caller finishes what it was doing before any of the task's work runs.
QCoro::Task<> nextTurn()
{
    // A zero-length timer still fires only from the event loop, so awaiting it suspends the
    // coroutine until then.
    return QCoro::sleepFor(std::chrono::milliseconds(0));
}

// Counts a task from its creation to its end.
class RunningTask
{
public:
    // The counter is shared, so it stays valid even if the delegate is gone before the task ends.
    // Copying is deleted, so each increment meets exactly one decrement.
    explicit RunningTask(std::shared_ptr<int> count) : m_count(std::move(count)) { ++*m_count; }
    ~RunningTask() { --*m_count; }
    RunningTask(const RunningTask &) = delete;
    RunningTask &operator=(const RunningTask &) = delete;

private:
    std::shared_ptr<int> m_count;
};

// Rows the car cannot play natively get no presentation and no action. Times start at zero until
// updatePlayingIndicators fills them for the loaded channel.
PlaybackConfiguration builtConfiguration(bool supportsNativeVideo)
{
    if (!supportsNativeVideo)
        return {PlaybackPresentation::none, PlaybackAction::none, MediaTime::zero(), MediaTime::zero()};
    return {PlaybackPresentation::video, PlaybackAction::play, MediaTime::zero(), MediaTime::zero()};
}

// Both texts are lookup keys for L10n::tr, so they appear in the current language, each as a
// single variant.
void setEmptyTexts(ListTemplate &list, const char *title, const char *subtitle)
{
    list.setEmptyViewTitleVariants({L10n::tr(QString::fromUtf8(title))});
    list.setEmptyViewSubtitleVariants({L10n::tr(QString::fromUtf8(subtitle))});
}

} // namespace

// Cancelling only sets the flag: a running coroutine stops at its next check of it, after its
// current await.
struct CarPlaySceneDelegate::Task
{
    bool cancelled = false;
    void cancel() { cancelled = true; }
};

// A categories screen filters by media kind alone; a channels screen also filters by category
// title and by favourites.
struct CarPlaySceneDelegate::Content
{
    enum class Kind { categories, channels };

    Kind kind = Kind::categories;
    std::optional<MediaKind> mediaKind;
    std::optional<QString> category;
    bool favoritesOnly = false;

    static Content categories(std::optional<MediaKind> kind) { return {Kind::categories, kind, std::nullopt, false}; }
    static Content channels(std::optional<MediaKind> kind, std::optional<QString> category, bool favoritesOnly)
    {
        return {Kind::channels, kind, std::move(category), favoritesOnly};
    }
};

// One car list and its paging state. The delegate owns it; tasks and row handlers hold it weakly.
struct CarPlaySceneDelegate::CatalogScreen
{
    CatalogScreen(const QString &title, const QString &image, Content content)
        : listTemplate(carplay::make<ListTemplate>(title, QList<ListSection>{})), content(std::move(content))
    {
        // The same title serves as the list title and as the tab title.
        listTemplate->setTabTitle(title);
        listTemplate->setTabImage(image);
        // Until the first load replaces them: the catalog is still being opened.
        setEmptyTexts(*listTemplate, "Apro il catalogo…", "La playlist viene letta dall’archivio di Tolvarind IPTV.");
    }

    const std::shared_ptr<ListTemplate> listTemplate;
    const Content content;
    // Start of the page on screen and of the next load; a page row writes it before loading.
    qint64 offset = 0;
    // Flag of this screen's latest load; starting another load cancels it.
    std::shared_ptr<Task> task;
    // Channel id paired with its row, rebuilt on each channel load and empty for category screens;
    // updatePlayingIndicators walks these pairs.
    QList<std::pair<QString, std::shared_ptr<ListItem>>> channelRows;
};

// Uses the app-wide library model.
CarPlaySceneDelegate::CarPlaySceneDelegate() : CarPlaySceneDelegate(LibraryModel::shared()) { }

CarPlaySceneDelegate::CarPlaySceneDelegate(LibraryModel &library, QObject *parent)
    : QObject(parent), m_library(library), m_media(CarPlayVideoSession::shared())
{
    // Single-shot and restarted by every change, so it fires once after the last change of a
    // burst.
    m_reloadDebounce.setSingleShot(true);
    m_reloadDebounce.setTimerType(Qt::PreciseTimer);
    m_reloadDebounce.setInterval(kReloadDebounce);
    connect(&m_reloadDebounce, &QTimer::timeout, this, [this] { reloadScreens(); });

    m_progressThrottle.setSingleShot(true);
    m_progressThrottle.setTimerType(Qt::PreciseTimer);
    m_progressThrottle.setInterval(kProgressThrottle);
    // At the end of a window, a change seen during it sends the latest state and opens a new
    // window. With no such change the window just ends, and the next change goes out at once.
    // Example: changes at 0, 0.2 and 0.7 of a window give one update at once and one more at the
    // window's end.
    connect(&m_progressThrottle, &QTimer::timeout, this, [this] {
        if (!std::exchange(m_progressPending, false))
            return;
        updatePlayingIndicators(m_media.playback().isPlaying());
        m_progressThrottle.start();
    });
}

CarPlaySceneDelegate::~CarPlaySceneDelegate()
{
    // Cancelled so coroutines still suspended find their flags set; they also find their pointer
    // to this delegate null.
    if (m_startupTask)
        m_startupTask->cancel();
    cancelScreenTasks();
}

void CarPlaySceneDelegate::templateApplicationSceneDidConnect(carplay::TemplateApplicationScene &,
                                                              carplay::InterfaceController &interfaceController)
{
    // A new identity for each connection: tasks started now compare it later to tell whether their
    // connection is still the current one.
    m_interfaceController = &interfaceController;
    m_connectionID = QUuid::createUuid();
    interfaceController.setPrefersDarkUserInterfaceStyle(true);
    // This object is the configuration's delegate; supportsVideoPlayback picks between the
    // placeholder and the catalog.
    m_sessionConfiguration = std::make_unique<carplay::SessionConfiguration>(this);
    m_supportsVideo = m_sessionConfiguration->supportsVideoPlayback();

    if (!m_supportsVideo) {
        // The app's name is a name, not a text to translate.
        auto unavailable = carplay::make<ListTemplate>(QString::fromLatin1(kAppTitle), QList<ListSection>{});
        setEmptyTexts(*unavailable, "Video CarPlay non disponibile",
                      "Servono iOS 27 e un’auto che supporti il video in CarPlay.");
        // No screens, subscriptions or tasks exist on this path, yet disconnect resets the same
        // state anyway.
        interfaceController.setRootTemplate(unavailable, false, [](bool, std::optional<carplay::TemplateError>) {});
        return;
    }

    configureRoot(interfaceController);
    observeChanges();
    // Kept so disconnect and the destructor can cancel the start-up load.
    auto task = std::make_shared<Task>();
    m_startupTask = task;
    // The lambda captures nothing: its arguments are copied into the coroutine frame, so they live
    // as long as the coroutine even though the lambda is a temporary.
    [](QPointer<CarPlaySceneDelegate> self, std::shared_ptr<Task> task, QUuid identifier,
       std::shared_ptr<int> running) -> QCoro::Task<void> {
        const RunningTask counted(std::move(running));
        // Yields so this connect callback returns before any loading starts.
        co_await nextTurn();
        if (!self)
            co_return;
        // The app's one start-up load, shared with the window: returns at once once it has run.
        co_await self->m_library.start();
        // Dropped if disconnect or the destructor cancelled it, if the delegate is gone, or if a
        // reconnect renewed the identity while the library was starting.
        if (task->cancelled || !self || self->m_connectionID != identifier)
            co_return;
        self->reloadScreens();
    }(this, task, m_connectionID, m_runningTasks);
}

void CarPlaySceneDelegate::templateApplicationSceneDidDisconnect(carplay::TemplateApplicationScene &,
                                                                 carplay::InterfaceController &)
{
    // Renewed first, so no start-up or load task still running can pass its identity check.
    m_connectionID = QUuid::createUuid();
    if (m_startupTask)
        m_startupTask->cancel();
    m_startupTask.reset();
    // After this, no library, language or playback signal reaches this connection's handlers.
    for (const QMetaObject::Connection &subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
    m_subscriptions.clear();
    // A pending debounced reload or progress update would otherwise fire after the car has gone.
    m_reloadDebounce.stop();
    m_progressThrottle.stop();
    m_progressPending = false;
    // Forgotten so the next connection's first playing state always goes out.
    m_lastIsPlaying.reset();
    // Must run before the screens are cleared, since it reaches the tasks through them.
    cancelScreenTasks();
    m_rootScreens.clear();
    m_channelScreen.reset();
    m_interfaceController = nullptr;
    // Playback started for this car stops with it.
    m_media.stop();
    m_sessionConfiguration.reset();
    m_supportsVideo = false;
}

void CarPlaySceneDelegate::configureRoot(carplay::InterfaceController &interfaceController)
{
    // Built anew on each call, also after a language change, so titles and tab names take the
    // current language; the previous screens are released.
    m_rootScreens = {
        std::make_shared<CatalogScreen>(L10n::tr(QStringLiteral("TV")),
                                        symbol(Symbols::name("antenna.radiowaves.left.and.right")),
                                        Content::categories(MediaKind::live)),
        std::make_shared<CatalogScreen>(L10n::tr(QStringLiteral("Categorie")), symbol(Symbols::name("square.grid.2x2")),
                                        Content::categories(std::nullopt)),
        std::make_shared<CatalogScreen>(L10n::tr(QStringLiteral("Preferiti")), symbol(Symbols::name("star.fill")),
                                        Content::channels(std::nullopt, std::nullopt, true)),
    };

    std::shared_ptr<carplay::Template> root;
    // The tab bar is used only when it can show all three screens, since TabBarTemplate would drop
    // the rest. A car showing 2 tabs gets the root list instead.
    if (carplay::TabBarTemplate::maximumTabCount() >= m_rootScreens.size()) {
        QList<std::shared_ptr<carplay::Template>> tabs;
        for (const auto &screen : std::as_const(m_rootScreens))
            tabs.append(screen->listTemplate);
        root = carplay::make<carplay::TabBarTemplate>(tabs);
    } else {
        // Too few tabs for the three screens: one list leads to them instead.
        const int limit = CarPlayPagePolicy(ListTemplate::maximumItemCount()).maximumItems;
        ListSection section;
        for (const auto &screen : std::as_const(m_rootScreens)) {
            if (section.items.size() >= limit)
                break;
            const ListTemplate &list = *screen->listTemplate;
            auto row = carplay::make<ListItem>(list.title(), std::nullopt, list.tabImage());
            row->setAccessoryType(carplay::AccessoryType::disclosureIndicator);
            // The screen is held weakly: once configureRoot replaces the screens, a row of an old
            // root list only completes.
            row->setHandler([self = QPointer(this),
                             weakScreen = std::weak_ptr(screen)](ListItem &, ListItem::Completion completion) {
                const std::shared_ptr<CatalogScreen> screen = weakScreen.lock();
                if (self && screen)
                    self->push(screen->listTemplate, completion);
                else
                    completion();
            });
            section.items.append(row);
        }
        root = carplay::make<ListTemplate>(QString::fromLatin1(kAppTitle), QList<ListSection>{section});
    }

    // This callback loads the screens only when the root was set; a failure loads nothing here.
    interfaceController.setRootTemplate(root, false,
                                        [self = QPointer(this)](bool success, std::optional<carplay::TemplateError>) {
                                            if (success && self)
                                                self->reloadScreens();
                                        });
}

void CarPlaySceneDelegate::reloadScreens()
{
    // With no car there is nothing to load, so a debounce that fires late stops here.
    if (!m_interfaceController)
        return;
    // Iterates over a copy of the list; each load cancels that screen's earlier load, and the
    // pushed channel screen reloads after the roots.
    for (const auto &screen : QList(m_rootScreens))
        load(screen);
    if (const std::shared_ptr<CatalogScreen> screen = m_channelScreen)
        load(screen);
}

void CarPlaySceneDelegate::observeChanges()
{
    // Qt signals hand nothing to a new subscriber: each stream reads its current value itself
    // right after subscribing, as the published properties of the phone deliver theirs.
    m_subscriptions.append(connect(
        &AppLanguage::shared(), &AppLanguage::didChange, this, [this] { changeLanguage(); }, Qt::QueuedConnection));

    m_subscriptions.append(connect(&m_library, &LibraryModel::snapshotChanged, this, [this] { scheduleReload(); }));
    m_subscriptions.append(connect(&m_library, &LibraryModel::revisionChanged, this, [this] { scheduleReload(); }));
    m_subscriptions.append(
        connect(&m_library, &LibraryModel::favoriteChangeChanged, this, [this] { scheduleReload(); }));
    // Picks up whatever the library holds now, through the same debounce.
    scheduleReload();

    m_subscriptions.append(connect(&m_media, &CarPlayVideoSession::errorMessageChanged, this,
                                   [this](const std::optional<QString> &message) {
                                       if (message)
                                           showError(*message);
                                   }));
    // A message already set at subscription time is shown at once.
    if (const std::optional<QString> message = m_media.errorMessage())
        showError(*message);

    CarPlayVideoPlaybackController &playback = m_media.playback();
    // Passes on only changes of the playing state; m_lastIsPlaying holds the last state sent.
    const auto playingChanged = [this](bool isPlaying) {
        if (m_lastIsPlaying == isPlaying)
            return;
        m_lastIsPlaying = isPlaying;
        updatePlayingIndicators(isPlaying);
    };
    m_subscriptions.append(connect(&playback, &CarPlayVideoPlaybackController::isPlayingChanged, this, playingChanged));
    // Reset so the call below always sends the current state.
    m_lastIsPlaying.reset();
    playingChanged(playback.isPlaying());

    m_subscriptions.append(
        connect(&playback, &CarPlayVideoPlaybackController::elapsedChanged, this, [this] { progressChanged(); }));
    m_subscriptions.append(
        connect(&playback, &CarPlayVideoPlaybackController::durationChanged, this, [this] { progressChanged(); }));
    // Sends the current progress now, which also opens the first throttle window.
    progressChanged();
}

// Example: changes at 0 and at 100 ms give a single reload, kReloadDebounce after the 100 ms
// change.
void CarPlaySceneDelegate::scheduleReload()
{
    // Every change restarts the wait, so a burst of changes loads once, after its last change.
    m_reloadDebounce.start();
}

void CarPlaySceneDelegate::progressChanged()
{
    // The first pair of a quiet second goes out at once; later ones wait for the second to end,
    // and only the latest of them goes out then.
    if (m_progressThrottle.isActive()) {
        // The throttle's timeout sends the state as it is then, so any number of changes in one
        // window merge into one update.
        m_progressPending = true;
        return;
    }
    updatePlayingIndicators(m_media.playback().isPlaying());
    m_progressThrottle.start();
}

void CarPlaySceneDelegate::changeLanguage()
{
    if (!m_interfaceController)
        return;
    // The old screens' loads are cancelled and the pushed channel screen is dropped. The whole
    // root is then rebuilt in the new language and reloads once it is set.
    cancelScreenTasks();
    m_channelScreen.reset();
    configureRoot(*m_interfaceController);
}

void CarPlaySceneDelegate::cancelScreenTasks()
{
    // Only sets flags; the screens and their lists stay as they are.
    for (const auto &screen : std::as_const(m_rootScreens)) {
        if (screen->task)
            screen->task->cancel();
    }
    if (m_channelScreen && m_channelScreen->task)
        m_channelScreen->task->cancel();
}

void CarPlaySceneDelegate::load(const std::shared_ptr<CatalogScreen> &screen, std::function<void()> completion)
{
    // A newer load always supersedes an older one of the same screen.
    if (screen->task)
        screen->task->cancel();
    auto task = std::make_shared<Task>();
    screen->task = task;
    // The car's row limit is read when the load is requested, not when it runs.
    const CarPlayPagePolicy policy(ListTemplate::maximumItemCount());

    // Like the start-up task, this lambda takes everything as copied arguments; catalogRevision is
    // the library revision at the time of the request.
    [](QPointer<CarPlaySceneDelegate> self, std::weak_ptr<CatalogScreen> weakScreen, std::shared_ptr<Task> task,
       QUuid identifier, qint64 catalogRevision, CarPlayPagePolicy policy, std::function<void()> completion,
       std::shared_ptr<int> running) -> QCoro::Task<void> {
        const RunningTask counted(std::move(running));
        // However the load ends, the row that asked for it stops being busy.
        const auto finish = qScopeGuard([&completion] {
            if (completion)
                completion();
        });
        // Yields so the caller, such as a row handler that pushes this screen, finishes first.
        co_await nextTurn();
        const std::shared_ptr<CatalogScreen> screen = weakScreen.lock();
        if (!self || !screen)
            co_return;
        // A load is current only if it is not cancelled, the delegate exists, the connection is
        // the one it began on and the library revision has not moved.
        const auto isCurrent = [&] {
            return !task->cancelled && self && self->m_connectionID == identifier &&
                self->m_library.revision() == catalogRevision;
        };

        QList<std::shared_ptr<ListItem>> items;
        const Content &content = screen->content;
        // Categories come straight from the snapshot, with no await.
        if (content.kind == Content::Kind::categories) {
            const auto page =
                CarPlayCatalog::categories(self->m_library.snapshot(), content.mediaKind, screen->offset, policy);
            // Kept even when the result is dropped below: the next load starts from the snapped page.
            screen->offset = page.offset;
            for (const ChannelCategory &category : page.items)
                items.append(self->categoryItem(category));
            items += self->pagination(screen, page.previousOffset, page.nextOffset);
            // A categories page has no channel rows to mark as playing.
            screen->channelRows.clear();
        } else {
            std::optional<CarPlayCatalogPage<Channel>> page;
            // Without a database the page stays empty, and the list shows the unavailable texts.
            if (LibraryDatabase *database = self->m_library.database()) {
                try {
                    page = co_await CarPlayCatalog::channels(*database, content.mediaKind, content.category,
                                                             content.favoritesOnly, screen->offset, policy);
                } catch (...) {
                    page.reset();
                }
            }
            if (!page) {
                // A stale failure leaves the list as it was.
                if (isCurrent()) {
                    setEmptyTexts(*screen->listTemplate, "Catalogo non disponibile",
                                  "Apri Tolvarind IPTV su iPhone e verifica la playlist.");
                    screen->listTemplate->updateSections({});
                }
                co_return;
            }
            // A stale result keeps the offset and rows of the page already shown.
            if (!isCurrent())
                co_return;
            screen->offset = page->offset;
            screen->channelRows.clear();
            for (const Channel &channel : std::as_const(page->items)) {
                const std::shared_ptr<ListItem> row = self->channelItem(channel);
                screen->channelRows.append({channel.id, row});
                items.append(row);
            }
            items += self->pagination(screen, page->previousOffset, page->nextOffset);
        }

        if (!isCurrent())
            co_return;
        // These texts show only when the page has no rows. A library with channels but an empty
        // page reads as no content, and an empty library as no playlist.
        if (self->m_library.snapshot().channelCount > 0)
            setEmptyTexts(*screen->listTemplate, "Nessun contenuto",
                          "Aggiorna la playlist o aggiungi preferiti su iPhone.");
        else
            setEmptyTexts(*screen->listTemplate, "Nessuna playlist",
                          "Apri Tolvarind IPTV su iPhone e importa la tua playlist da file o URL.");
        // An empty page sends no section at all, so the car shows the empty texts.
        screen->listTemplate->updateSections(items.isEmpty() ? QList<ListSection>{}
                                                             : QList<ListSection>{ListSection{items, {}}});
        // The fresh rows take the current playback state at once.
        self->updatePlayingIndicators(self->m_media.playback().isPlaying());
    }(this, screen, task, m_connectionID, m_library.revision(), policy, std::move(completion), m_runningTasks);
}

std::shared_ptr<ListItem> CarPlaySceneDelegate::categoryItem(const ChannelCategory &category)
{
    // The detail line joins the kind's label with the count, formatted for the current language.
    auto item = carplay::make<ListItem>(category.title,
                                        L10n::tr(QStringLiteral("%@ · Contenuti: %@"),
                                                 CarPlayCatalog::title(category.kind), L10n::number(category.count)));
    item->setAccessoryType(carplay::AccessoryType::disclosureIndicator);
    // Each tap builds a new channel screen for this category, cancels the load of the previous
    // pushed screen and replaces it. It then starts the new load and pushes; the load runs on a
    // later turn, after the push has begun.
    item->setHandler([self = QPointer(this), category](ListItem &, ListItem::Completion completion) {
        if (!self)
            return completion();
        // Titled exactly as the playlist names the category: a name, not a text to translate.
        auto screen = std::make_shared<CatalogScreen>(category.title, symbol(Symbols::name("headphones")),
                                                      Content::channels(category.kind, category.title, false));
        if (self->m_channelScreen && self->m_channelScreen->task)
            self->m_channelScreen->task->cancel();
        self->m_channelScreen = screen;
        self->load(screen);
        self->push(screen->listTemplate, completion);
    });
    return item;
}

std::shared_ptr<ListItem> CarPlaySceneDelegate::channelItem(const Channel &channel)
{
    // The revision the row was built from; the handler ignores taps once it has moved.
    const qint64 catalogRevision = m_library.revision();
    bool supportsNativeVideo = true;
    try {
        // Only whether the resolver throws ResolutionError matters here; its result is discarded,
        // and any other exception propagates out of channelItem.
        CarPlayStreamResolver::videoURL(channel, m_library.sourceURL());
    } catch (const CarPlayStreamResolver::ResolutionError &) {
        supportsNativeVideo = false;
    }
    const QString detail = supportsNativeVideo
        ? L10n::tr(QStringLiteral("Video a veicolo parcheggiato · %@"), channel.group)
        : L10n::tr(QStringLiteral("Disponibile nel player su iPhone · %@"), channel.group);
    // A favourite shows the star whether or not it plays natively.
    const QString image = channel.isFavorite ? symbol(Symbols::name("star.fill"))
        : supportsNativeVideo                ? symbol(Symbols::name("play.rectangle"))
                                             : symbol(Symbols::name("iphone"));

    auto item = carplay::make<ListItem>(channel.name, detail, image);
    item->setPlayingIndicatorLocation(carplay::PlayingIndicatorLocation::trailing);
    // Read back by updatePlayingIndicators to rebuild the row's configuration.
    item->setUserInfo(supportsNativeVideo);
    item->setPlaybackConfiguration(builtConfiguration(supportsNativeVideo));
    // Phone-only rows ask the session all the same: its refusal reaches the driver as an alert.
    item->setHandler([self = QPointer(this), catalogRevision, channel](ListItem &, ListItem::Completion completion) {
        // Completes the row on every path out of the handler.
        const auto finish = qScopeGuard(completion);
        // Ignored while the catalog is busy or has changed since the row was built: the list reloads anyway.
        if (!self || self->m_library.isBusy() || self->m_library.revision() != catalogRevision)
            return;
        CarPlayVideoPlaybackController &playback = self->m_media.playback();
        const std::optional<Channel> &loaded = self->m_media.channel();
        // The loaded channel with a player toggles between pause and resume; any other tap starts
        // the tapped channel.
        if (loaded && loaded->id == channel.id && playback.hasPlayer()) {
            if (playback.isPlaying())
                playback.pause();
            else
                playback.resume();
            return;
        }
        self->m_media.play(channel);
    });
    return item;
}

QList<std::shared_ptr<ListItem>> CarPlaySceneDelegate::pagination(const std::shared_ptr<CatalogScreen> &screen,
                                                                  std::optional<qint64> previous,
                                                                  std::optional<qint64> next)
{
    // Previous comes before next, each only when its offset exists; these are the two rows the
    // page policy keeps free.
    QList<std::shared_ptr<ListItem>> rows;
    if (previous)
        rows.append(pageItem(L10n::tr(QStringLiteral("Pagina precedente")), *previous, screen));
    if (next)
        rows.append(pageItem(L10n::tr(QStringLiteral("Pagina successiva")), *next, screen));
    return rows;
}

std::shared_ptr<ListItem> CarPlaySceneDelegate::pageItem(const QString &title, qint64 offset,
                                                         const std::shared_ptr<CatalogScreen> &screen)
{
    auto item = carplay::make<ListItem>(title);
    item->setHandler([self = QPointer(this), weakScreen = std::weak_ptr(screen),
                      offset](ListItem &, ListItem::Completion completion) {
        const std::shared_ptr<CatalogScreen> screen = weakScreen.lock();
        if (!self || !screen)
            return completion();
        // Written before the load, which reads it on its next turn; a category load may then snap
        // it to the last page.
        screen->offset = offset;
        // The row stays busy until the new page is on screen, or the load has ended another way.
        self->load(screen, completion);
    });
    return item;
}

void CarPlaySceneDelegate::updatePlayingIndicators(bool isPlaying)
{
    // The root screens plus the pushed channel screen, if any.
    QList<std::shared_ptr<CatalogScreen>> screens = m_rootScreens;
    if (m_channelScreen)
        screens.append(m_channelScreen);
    const std::optional<Channel> &loaded = m_media.channel();
    const CarPlayVideoPlaybackController &playback = m_media.playback();
    for (const auto &screen : std::as_const(screens)) {
        for (const auto &[id, row] : std::as_const(screen->channelRows)) {
            // A row plays only while its channel is the loaded one and playback runs.
            const bool selected = loaded && loaded->id == id;
            row->setPlaying(isPlaying && selected);
            const QVariant &info = row->userInfo();
            // Only a boolean true counts as native video. Any other user info marks a phone-only
            // row, which keeps PlaybackConfiguration's defaults for presentation and action.
            const bool supportsNativeVideo = info.typeId() == QMetaType::Bool && info.toBool();
            PlaybackConfiguration configuration;
            if (supportsNativeVideo) {
                configuration.preferredPresentation = PlaybackPresentation::video;
                // Example: with channel A loaded and playing, A's row offers pause and carries the
                // real elapsed time and duration, while B's row offers play with both times at
                // zero.
                configuration.playbackAction = row->isPlaying() ? PlaybackAction::pause : PlaybackAction::play;
            }
            configuration.elapsedTime = MediaTime::fromSeconds(selected ? playback.elapsed() : 0, kTimescale);
            configuration.duration = MediaTime::fromSeconds(selected ? playback.duration() : 0, kTimescale);
            row->setPlaybackConfiguration(configuration);
        }
    }
}

void CarPlaySceneDelegate::push(std::shared_ptr<carplay::Template> pushed, std::function<void()> completion)
{
    carplay::InterfaceController *controller = m_interfaceController;
    // With no car, or with the template already on top, the row completes at once.
    if (!controller || controller->topTemplate() == pushed)
        return completion();
    // A template already on the stack is popped back to, not pushed a second time.
    if (controller->templates().contains(pushed)) {
        controller->popToTemplate(pushed, true,
                                  [completion](bool, std::optional<carplay::TemplateError>) { completion(); });
        return;
    }
    controller->pushTemplate(
        pushed, true, [self = QPointer(this), completion](bool success, std::optional<carplay::TemplateError>) {
            // The row stops being busy before any error alert is shown.
            completion();
            if (!success && self)
                self->showError(
                    L10n::tr(QStringLiteral("Impossibile aprire questa schermata. Torna al catalogo e riprova.")));
        });
}

void CarPlaySceneDelegate::showError(const QString &message)
{
    carplay::InterfaceController *controller = m_interfaceController;
    // One alert at a time: a message that comes while one is up is dropped, not queued.
    if (!controller || controller->presentedTemplate())
        return;
    // The alert's only action dismisses whatever the controller presents, if a car is still
    // connected then.
    carplay::AlertAction close(L10n::tr(QStringLiteral("OK")), carplay::AlertAction::Style::cancel,
                               [self = QPointer(this)](const carplay::AlertAction &) {
                                   if (self && self->m_interfaceController)
                                       self->m_interfaceController->dismissTemplate(
                                           true, [](bool, std::optional<carplay::TemplateError>) {});
                               });
    auto alert = carplay::make<carplay::AlertTemplate>(QStringList{message}, QList<carplay::AlertAction>{close});
    controller->presentTemplate(alert, true, [](bool, std::optional<carplay::TemplateError>) {});
}
