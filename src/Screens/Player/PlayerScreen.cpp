/*
 * Runs the player screen: it owns the playback controller, puts the channel shelf beside the video
 * when the arrangement reports a division, and stacks the chrome over the video. Playback signals,
 * seeking and control changes all go through scheduleRender, which queues one render per batch;
 * render applies the phase rule when the phase has changed, then draws the chrome and the video.
 * Controls hide on a single-shot timer that scheduleControlsHide starts only while playing, with
 * no division, buffering, seek or assistive technology. coverDidAppear and coverDidDisappear
 * bracket presentation, and audio session and background events reach playback only in between.
 */
#include "Screens/Player/PlayerScreen.h"

#include "Localization/L10n.h"
#include "Platform/Interface/Arrangement.h"
#include "Platform/Interface/AssistiveTechnology.h"
#include "Platform/Media/AudioSession.h"
#include "Screens/ChannelResults/ChannelResultsView.h"
#include "Screens/Player/PlayerChannelShelf.h"
#include "Screens/Player/PlayerChrome.h"
#include "Screens/Player/PlayerPanePlacement.h"
#include "Screens/Player/PlayerUnobscuredRegion.h"
#include "Screens/Player/PlayerVideoContent.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

using Kind = VLCPlaybackPhase::Kind;

namespace {

// Holds the engine used when the constructor gets none; it stays empty until
// setDefaultEngineForTesting fills it.
std::shared_ptr<Engine> &defaultEngine()
{
    static std::shared_ptr<Engine> engine;
    return engine;
}

} // namespace

// Without a scope, one is built from the channel's own kind and group.
PlayerScreen::PlayerScreen(LibraryModel &library, Channel channel, std::optional<PlayerChannelScope> selectionScope,
                           std::shared_ptr<Engine> engine, QWidget *parent)
    : QWidget(parent), m_library(library), m_channel(std::move(channel)),
      m_selectionScope(selectionScope.value_or(PlayerChannelScope{m_channel.kind, m_channel.group, QString(), false})),
      m_playback(std::make_unique<VLCPlaybackController>(false, engine ? std::move(engine) : defaultEngine()))
{
    setObjectName(QStringLiteral("playerScreen"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // Both groups are set so the screen stays black with white text when the window loses focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, Qt::black);
        palette.setColor(group, QPalette::WindowText, Qt::white);
        palette.setColor(group, QPalette::Highlight, accent());
    }
    setPalette(palette);
    // Seeding the rendered phase with the current one means the first render does not run the
    // phase rule for the starting phase.
    m_renderedPhase = m_playback->phase();

    m_hideControlsTask = new QTimer(this);
    m_hideControlsTask->setSingleShot(true);
    m_hideControlsTask->setTimerType(Qt::PreciseTimer);
    // Once the wait is over the hide goes ahead; only cancelling the timer stops it. In full screen
    // a pointer resting on the controls, or an open menu, keeps them for another wait.
    connect(m_hideControlsTask, &QTimer::timeout, this, [this] {
        if (isFullScreen() && m_chrome->isInUse()) {
            m_hideControlsTask->start(m_timing.controlsHideDelay);
            return;
        }
        setControlsVisible(false, true);
    });

    m_arrangement = new platform::Arrangement(this);

    m_shelf = new PlayerChannelShelf(library, m_selectionScope, m_channel.id,
                                     [this](const Channel &selected) { selectChannel(selected); });
    m_shelfPane = new PlayerUnobscuredRegion(*m_arrangement, m_shelf, this);
    m_shelfPane->setObjectName(QStringLiteral("player.shelfPane"));

    m_videoPane = new QWidget(this);
    m_videoPane->setObjectName(QStringLiteral("player.videoPane"));
    m_videoContent = new PlayerVideoContent(*this);
    m_videoRegion = new PlayerUnobscuredRegion(*m_arrangement, m_videoContent, m_videoPane);
    m_chrome = new PlayerChrome(*this);
    m_chromeRegion = new PlayerUnobscuredRegion(*m_arrangement, m_chrome, m_videoPane);
    auto *stack = new QGridLayout(m_videoPane);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_videoRegion, 0, 0);
    // The video and the chrome share one grid cell, and raise puts the chrome on top, so it
    // overlays the video and receives its clicks.
    stack->addWidget(m_chromeRegion, 0, 0);
    m_chromeRegion->raise();

    m_playback->attach(m_videoContent->surface());

    // Every listed change only schedules a render, so a burst of them is drawn once.
    for (const auto changed :
         {&VLCPlaybackController::phaseChanged, &VLCPlaybackController::isBufferingChanged,
          &VLCPlaybackController::isPlayingChanged, &VLCPlaybackController::isAudioOnlyChanged,
          &VLCPlaybackController::elapsedChanged, &VLCPlaybackController::durationChanged,
          &VLCPlaybackController::positionChanged, &VLCPlaybackController::isSeekableChanged,
          &VLCPlaybackController::audioTracksChanged, &VLCPlaybackController::subtitleTracksChanged,
          &VLCPlaybackController::suspensionReasonChanged, &VLCPlaybackController::isLiveChanged,
          &VLCPlaybackController::volumeChanged, &VLCPlaybackController::isMutedChanged,
          &VLCPlaybackController::noticeChanged})
        connect(m_playback.get(), changed, this, &PlayerScreen::scheduleRender);
    connect(m_arrangement, &platform::Arrangement::regionsChanged, this, &PlayerScreen::applyDivisionChange);
    connect(&platform::ScenePhase::shared(), &platform::ScenePhase::phaseChanged, this, &PlayerScreen::applyScenePhase);
    platform::AudioSession &session = platform::AudioSession::shared();
    // While the cover is not presented, audio session events are dropped rather than handled.
    connect(&session, &platform::AudioSession::interruption, this, [this](const QVariantMap &userInfo) {
        if (m_presented)
            m_playback->handleAudioInterruption(userInfo);
    });
    connect(&session, &platform::AudioSession::routeChange, this, [this](const QVariantMap &userInfo) {
        if (m_presented)
            m_playback->handleAudioRouteChange(userInfo);
    });

    // Full screen is excluded here just as applyDivisionChange excludes it, so both agree from the
    // start.
    m_hasActiveDivision = m_arrangement->hasDivision() && !isFullScreen();
    layoutPanes();
    render();
}

PlayerScreen::~PlayerScreen() = default;

void PlayerScreen::setDefaultEngineForTesting(std::shared_ptr<Engine> engine)
{
    defaultEngine() = std::move(engine);
}

void PlayerScreen::openFromChannelLists()
{
    ChannelResultsView::setPlayerFactory(
        [](LibraryModel &library, const Channel &channel, const PlayerChannelScope &scope) -> QWidget * {
            return new PlayerScreen(library, channel, scope);
        });
}

QColor PlayerScreen::accent()
{
    return QColor::fromRgbF(0.69f, 0.96f, 0.36f);
}

QString PlayerScreen::timeLabel(double seconds)
{
    // The controller publishes finite times; anything else reads as nothing played.
    const qint64 total = std::isfinite(seconds) ? std::max<qint64>(0, qint64(std::trunc(seconds))) : 0;
    // Written in the language's own digits, as every other number on screen is.
    if (total >= 3600)
        return L10n::localizedDigits(
            QString::asprintf("%lld:%02lld:%02lld", total / 3600, total % 3600 / 60, total % 60));
    return L10n::localizedDigits(QString::asprintf("%lld:%02lld", total / 60, total % 60));
}

bool PlayerScreen::isControlsHidePending() const
{
    return m_hideControlsTask->isActive();
}

// MARK: controls visibility

void PlayerScreen::setControlsVisible(bool visible, bool animated)
{
    m_controlsVisible = visible;
    // ORed so an animated request made earlier in the same batch survives a later unanimated one
    // until render takes the flag.
    m_animateChrome = m_animateChrome || animated;
    scheduleRender();
}

void PlayerScreen::cancelControlsHide()
{
    m_hideControlsTask->stop();
}

void PlayerScreen::revealControls()
{
    if (!m_controlsVisible)
        setControlsVisible(true, true);
    // Each reveal restarts the wait from its full delay, even when the controls were already
    // shown.
    scheduleControlsHide();
}

void PlayerScreen::pointerMoved()
{
    if (isFullScreen())
        revealControls();
}

void PlayerScreen::scheduleControlsHide()
{
    // Cancelling first means any call restarts the wait, and each early return leaves the controls
    // shown with no hide pending.
    cancelControlsHide();
    if (m_hasActiveDivision)
        return;
    if (m_playback->phase().kind() != Kind::Playing)
        return;
    if (m_playback->isBuffering())
        return;
    if (m_isSeeking)
        return;
    if (platform::AssistiveTechnology::isRunning())
        return;
    m_hideControlsTask->start(m_timing.controlsHideDelay);
}

void PlayerScreen::toggleControls()
{
    // With a division the controls stay put, since they are never scheduled to hide there either.
    if (m_hasActiveDivision)
        return;
    setControlsVisible(!m_controlsVisible, true);
    scheduleControlsHide();
}

// Called only from render when the phase has changed: playing starts the hide wait, and any other
// phase pins the controls on screen.
void PlayerScreen::applyPhaseRule()
{
    if (m_playback->phase().kind() == Kind::Playing) {
        scheduleControlsHide();
        return;
    }
    setControlsVisible(true);
    cancelControlsHide();
}

void PlayerScreen::applyScenePhase(platform::ScenePhase::Phase phase)
{
    // Coming back does nothing: a suspended stream waits for the user's resume.
    if (!m_presented || phase != platform::ScenePhase::Phase::Background)
        return;
    m_playback->enteredBackground();
    setControlsVisible(true);
}

void PlayerScreen::applyDivisionChange()
{
    // In full screen the video takes the whole window: the list beside it steps aside.
    const bool hasDivision = m_arrangement->hasDivision() && !isFullScreen();
    // Only a real change of division shows the controls and restarts the wait, but the panes are
    // laid out on every call.
    if (hasDivision != m_hasActiveDivision) {
        m_hasActiveDivision = hasDivision;
        setControlsVisible(true);
        scheduleControlsHide();
    }
    layoutPanes();
}

// MARK: channel, close and keys

void PlayerScreen::selectChannel(const Channel &selected)
{
    // Choosing the playing channel again does not restart the stream.
    if (selected.id == m_channel.id)
        return;
    // The seek state is reset and the hide cancelled, so the controls stay shown until a later
    // phase change or action schedules the hide again.
    m_isSeeking = false;
    m_seekPosition = 0;
    setControlsVisible(true);
    cancelControlsHide();
    m_channel = selected;
    m_shelf->setPlayingChannelID(m_channel.id);
    m_playback->start(m_channel.url, m_channel.name, m_channel.kind == MediaKind::live);
    scheduleRender();
}

void PlayerScreen::playNeighbour(int step)
{
    ChannelResultsView *list = m_shelf->list();
    const QList<Channel> &rows = list->channels();
    if (rows.isEmpty() || !list->isCurrent() || step == 0)
        return;
    const auto playing =
        std::find_if(rows.cbegin(), rows.cend(), [this](const Channel &row) { return row.id == m_channel.id; });
    // The playing entry, or the one past it, may lie beyond the pages read so far: read on, then
    // step again from there, unless another entry was chosen meanwhile.
    const qsizetype wanted = playing == rows.cend() ? rows.size() : qsizetype(playing - rows.cbegin()) + step;
    if (wanted >= rows.size() && list->hasMore()) {
        // The callback holds the current id, so a channel chosen while the list loads cancels the
        // step.
        list->loadThrough(wanted, this, [this, step, from = m_channel.id](bool listed) {
            if (listed && m_channel.id == from)
                playNeighbour(step);
        });
        return;
    }
    // A channel the list does not hold (it left the list meanwhile) steps onto the list's end.
    const qsizetype index = playing == rows.cend() ? (step > 0 ? 0 : rows.size() - 1) : wanted;
    if (index < 0 || index >= rows.size())
        return;
    selectChannel(rows.at(index));
}

void PlayerScreen::close()
{
    // Playback shuts down before the cover is dismissed.
    m_playback->shutdown();
    if (auto *cover = platform::FullScreenCover::containing(this))
        cover->dismiss();
}

bool PlayerScreen::isFullScreen() const
{
    return window()->isFullScreen();
}

void PlayerScreen::toggleFullScreen()
{
    QWidget *w = window();
    if (w->isFullScreen()) {
        w->setWindowState(m_windowStateBeforeFullScreen.value_or(Qt::WindowNoState));
        m_windowStateBeforeFullScreen.reset();
    } else {
        // The state before full screen is kept, so a maximized window comes back maximized.
        m_windowStateBeforeFullScreen = w->windowState();
        w->setWindowState(w->windowState() | Qt::WindowFullScreen);
    }
}

void PlayerScreen::togglePlayback()
{
    m_playback->togglePlayback();
    scheduleControlsHide();
}

void PlayerScreen::jumpBackward()
{
    m_playback->jump(-15);
    scheduleControlsHide();
}

void PlayerScreen::jumpForward()
{
    m_playback->jump(15);
    scheduleControlsHide();
}

void PlayerScreen::toggleAudioOnly()
{
    m_playback->toggleAudioOnly();
    scheduleControlsHide();
}

void PlayerScreen::setVolume(int percent)
{
    if (m_playback->isMuted())
        m_playback->setMuted(false);
    m_playback->setVolume(percent);
    scheduleControlsHide();
}

void PlayerScreen::toggleMute()
{
    m_playback->setMuted(!m_playback->isMuted());
    scheduleControlsHide();
}

void PlayerScreen::keyPressEvent(QKeyEvent *event)
{
    // The keys do what the buttons do, and only where the buttons are offered; a key the player
    // acts on brings the controls back, so its effect shows.
    const bool repeat = event->isAutoRepeat();
    // Shift is not excluded, so Shift with an arrow still seeks or changes the volume.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Transport keys act only while the phase has not stopped.
    const bool transport = !m_playback->phase().hasStopped();
    switch (event->key()) {
    case Qt::Key_Escape:
        // Full screen is left first; the player closes only from the window.
        if (!repeat)
            isFullScreen() ? toggleFullScreen() : close();
        break;
    case Qt::Key_F11:
        if (!repeat)
            toggleFullScreen();
        break;
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
        if (!repeat && transport) {
            togglePlayback();
            revealControls();
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (plain && transport && m_playback->canSeek()) {
            if (event->key() == Qt::Key_Left)
                jumpBackward();
            else
                jumpForward();
            revealControls();
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (plain && transport) {
            // setVolume unmutes first, so an arrow key on a muted player brings the sound back.
            setVolume(m_playback->volume() + (event->key() == Qt::Key_Up ? kVolumeStep : -kVolumeStep));
            revealControls();
        }
        break;
    case Qt::Key_M:
        if (plain && !repeat && transport) {
            toggleMute();
            revealControls();
        }
        break;
    case Qt::Key_PageUp:
    case Qt::Key_MediaPrevious:
        if (!repeat)
            playNeighbour(-1);
        break;
    case Qt::Key_PageDown:
    case Qt::Key_MediaNext:
        if (!repeat)
            playNeighbour(1);
        break;
    default:
        // Keys the player does not handle go to the base class unaccepted, so they travel on;
        // every handled case falls through to accept.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool PlayerScreen::eventFilter(QObject *watched, QEvent *event)
{
    // A window state change may toggle full screen, which decides whether the division counts.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        applyDivisionChange();
    return QWidget::eventFilter(watched, event);
}

void PlayerScreen::watchWindow(QWidget *window)
{
    // Asking for the same window again does nothing, so the filter is never installed twice.
    if (m_watchedWindow == window)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = window;
    if (m_watchedWindow)
        m_watchedWindow->installEventFilter(this);
}

// MARK: seek slider

void PlayerScreen::beginSeeking()
{
    // Starting from the current position means a press with no drag seeks to where playback
    // already is.
    m_seekPosition = m_playback->position();
    m_isSeeking = true;
    // The hide stays cancelled through the drag; scheduleControlsHide also returns early while
    // seeking.
    cancelControlsHide();
    scheduleRender();
}

void PlayerScreen::setSeekPosition(double fraction)
{
    m_seekPosition = fraction;
    scheduleRender();
}

void PlayerScreen::endSeeking()
{
    m_playback->seek(m_seekPosition);
    // Cleared before scheduleControlsHide, which would otherwise return without starting the
    // timer.
    m_isSeeking = false;
    scheduleControlsHide();
    scheduleRender();
}

// MARK: lifecycle

void PlayerScreen::coverDidAppear()
{
    // Set first so audio session events reach playback from now on.
    m_presented = true;
    // Full screen changes reach the window only; the shelf follows them.
    watchWindow(window());
    applyDivisionChange();
    m_playback->startIfNeeded(m_channel.url, m_channel.name, m_channel.kind == MediaKind::live);
}

void PlayerScreen::coverDidDisappear()
{
    m_presented = false;
    watchWindow(nullptr);
    cancelControlsHide();
    m_playback->shutdown();
    // A full screen the player switched on ends with it.
    if (m_windowStateBeforeFullScreen && window()->isFullScreen())
        window()->setWindowState(*m_windowStateBeforeFullScreen);
    m_windowStateBeforeFullScreen.reset();
}

// MARK: layout and drawing

void PlayerScreen::layoutPanes()
{
    const QRect all = rect();
    QRect video = all;
    QRect shelf(0, 0, 0, all.height());
    if (m_hasActiveDivision) {
        const QList<platform::ReservedRegion> divisions =
            m_arrangement->reservedRegions(platform::ReservedRegion::Kind::Division);
        // With a window 1200 wide and a division 320 wide, left-to-right gives the shelf 0 to 320
        // and the video 320 to 1200; right-to-left puts the shelf at 880. The width is clamped to
        // the window.
        const int width = std::clamp(int(std::lround(divisions.constFirst().frame.width())), 0, all.width());
        const bool shelfOnLeft = PlayerPanePlacement::channelEdge(layoutDirection()) == HorizontalEdge::Leading;
        shelf = QRect(shelfOnLeft ? 0 : all.width() - width, 0, width, all.height());
        video = QRect(shelfOnLeft ? width : 0, 0, all.width() - width, all.height());
    }
    m_shelfPane->setGeometry(shelf);
    // Without a division the shelf is hidden with zero width, and the video takes the whole
    // screen.
    m_shelfPane->setVisible(m_hasActiveDivision);
    m_videoPane->setGeometry(video);
    // Each region recomputes its content only after the pane geometry is set.
    for (PlayerUnobscuredRegion *region : {m_shelfPane, m_videoRegion, m_chromeRegion})
        region->updateContentGeometry();
}

void PlayerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanes();
}

void PlayerScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        scheduleRender();
    else if (event->type() == QEvent::LayoutDirectionChange)
        layoutPanes();
}

void PlayerScreen::scheduleRender()
{
    // Changes made together (an engine event publishes several fields) are drawn once, after all of
    // them, and the phase rule sees the fields as they stand at the end.
    if (m_renderPending)
        return;
    m_renderPending = true;
    // Queued, so render runs after the current event has been handled, and the pending flag lets
    // only one be queued at a time.
    QMetaObject::invokeMethod(this, &PlayerScreen::render, Qt::QueuedConnection);
}

void PlayerScreen::render()
{
    if (m_playback->phase() != m_renderedPhase) {
        m_renderedPhase = m_playback->phase();
        applyPhaseRule();
    }
    // The chrome stays shown in any phase other than playing, and while loading shows, whatever
    // m_controlsVisible says.
    const bool chromeShown =
        m_controlsVisible || m_playback->phase().kind() != Kind::Playing || m_playback->showsLoading();
    m_chrome->render();
    // The animate flag is taken and cleared here, so only this render animates.
    m_chrome->setColumnShown(chromeShown, std::exchange(m_animateChrome, false), int(m_timing.fade.count()));
    m_videoContent->render();
    // Whatever the phase rule changed above is drawn already.
    m_renderPending = false;
    Q_EMIT rendered();
}
