/*
 * Builds the car screen from three layers over the whole widget, each set to rect() on every
 * resize. The first layer is the content: a navigation bar, a page stack holding the list or an
 * empty page, and a tab bar. Above it sit the full-screen video view and then the alert view.
 * connectionChanged binds the screen to the scene's interface controller and starts a 100 ms poll
 * for the video sink. render then reads the top template, rebuilds the tab buttons, hands the list
 * to the model and picks the page. renderAlert and updateVideoVisibility decide which layer is on
 * top and where keyboard focus goes. Template signal connections are cut and remade on every
 * render, so only templates now on screen can trigger a redraw.
 */
#include "Car/Display/CarScreen.h"

#include "Car/Display/CarAlertView.h"
#include "Car/Display/CarLabel.h"
#include "Car/Display/CarListModel.h"
#include "Car/Display/CarRowDelegate.h"
#include "Car/Display/CarVideoView.h"
#include "Car/Templates/InterfaceController.h"
#include "Car/Templates/TemplateApplicationScene.h"
#include "Localization/L10n.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace carplay {

namespace {

// Fixed bar heights in pixels. The page stack, added with stretch 1, takes what remains of the
// 480-pixel minimum height: 480 - 68 - 86 = 326 px when both bars show.
constexpr int kNavigationBarHeight = 68;
constexpr int kTabBarHeight = 86;
constexpr int kIconSize = 30;

// Shared style for every button on the screen. It is transparent until hovered, shows a mint
// border only while focused so keyboard users can see where they stand, and gives a checked tab
// mint text.
QString buttonStyle()
{
    return QStringLiteral("QToolButton { color: %1; background: transparent; border: 2px solid transparent;"
                          " border-radius: 14px; padding: 4px 14px; }"
                          " QToolButton:hover { background: %2; }"
                          " QToolButton:focus { border-color: %3; }"
                          " QToolButton:checked { color: %3; }")
        .arg(Theme::primaryText().name(), Theme::surface().name(), Theme::mint().name());
}

// Every button takes StrongFocus, so both Tab and clicks give it focus. Text and icon are set by
// the caller and by retranslate.
QToolButton *makeButton(const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setMinimumHeight(52);
    button->setFont(Theme::systemFont(18, QFont::DemiBold));
    button->setStyleSheet(buttonStyle());
    return button;
}

// The car's rows are picked, never selected: a click, Return or Space presses the row at once. A
// selection comes only from assistive technology, whose one action on a row of a list selects it,
// and the screen turns that into a press.
class CarListView : public QListView
{
public:
    using QListView::QListView;

protected:
    // Mouse and key handling ask this method what to select, and NoUpdate leaves the selection
    // untouched. Presses therefore come from clicked, from the screen's event filter, or from an
    // outside selection.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &, const QEvent *) const override
    {
        return QItemSelectionModel::NoUpdate;
    }
};

// Centred variant of makeCarLabel, used for the title and the empty page's two texts.
QLabel *makeLabel(const QString &objectName, int pixelSize, QFont::Weight weight, const QColor &colour, QWidget *parent)
{
    QLabel *label = makeCarLabel(objectName, pixelSize, weight, colour, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Widgets are created in layer order: content, then video, then alert. Later siblings paint above
// earlier ones until raise() changes that. The closing retranslate and connectionChanged calls
// need every member built first.
CarScreen::CarScreen(TemplateApplicationScene &scene, VideoOutput videoOutput, QWidget *parent)
    : QWidget(parent), m_scene(scene), m_videoOutput(std::move(videoOutput))
{
    setObjectName(QStringLiteral("carDisplay.screen"));
    setMinimumSize(800, 480);
    setAutoFillBackground(true);
    // Window and Base both take the background colour, so the list's viewport, which paints Base,
    // matches the screen.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::background());
    palette.setColor(QPalette::Base, Theme::background());
    palette.setColor(QPalette::WindowText, Theme::primaryText());
    palette.setColor(QPalette::Text, Theme::primaryText());
    setPalette(palette);

    m_content = new QWidget(this);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);

    m_navigationBar = new QWidget(m_content);
    m_navigationBar->setFixedHeight(kNavigationBarHeight);
    auto *navigation = new QHBoxLayout(m_navigationBar);
    navigation->setContentsMargins(10, 6, 10, 6);
    m_back = makeButton(QStringLiteral("carDisplay.back"), m_navigationBar);
    m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back->setIcon(Symbols::icon(QStringLiteral("chevron.backward"), Theme::mint()));
    connect(m_back, &QToolButton::clicked, this, &CarScreen::goBack);
    m_title = makeLabel(QStringLiteral("carDisplay.title"), 24, QFont::Bold, Theme::primaryText(), m_navigationBar);
    m_title->setWordWrap(false);
    m_nowPlaying = makeButton(QStringLiteral("carDisplay.nowPlaying"), m_navigationBar);
    m_nowPlaying->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_nowPlaying->setIcon(Symbols::icon(QStringLiteral("play.rectangle"), Theme::mint()));
    // Now playing brings back a video the driver dismissed. updateVideoVisibility shows this
    // button only while video is available and dismissed.
    connect(m_nowPlaying, &QToolButton::clicked, this, [this] {
        m_videoDismissed = false;
        updateVideoVisibility();
    });
    // The title stays in the middle of the bar whichever buttons stand beside it: each side
    // keeps the width of the wider of the two.
    m_backSlot = new QWidget(m_navigationBar);
    auto *backSlot = new QHBoxLayout(m_backSlot);
    backSlot->setContentsMargins(0, 0, 0, 0);
    backSlot->addWidget(m_back, 0, Qt::AlignLeading | Qt::AlignVCenter);
    m_nowPlayingSlot = new QWidget(m_navigationBar);
    auto *nowPlayingSlot = new QHBoxLayout(m_nowPlayingSlot);
    nowPlayingSlot->setContentsMargins(0, 0, 0, 0);
    nowPlayingSlot->addWidget(m_nowPlaying, 0, Qt::AlignTrailing | Qt::AlignVCenter);
    // The filter sees each button's show and hide, so balanceNavigationBar runs again whenever
    // either button appears or disappears.
    m_back->installEventFilter(this);
    m_nowPlaying->installEventFilter(this);
    navigation->addWidget(m_backSlot);
    navigation->addWidget(m_title, 1);
    navigation->addWidget(m_nowPlayingSlot);
    contentLayout->addWidget(m_navigationBar);

    m_pages = new QStackedWidget(m_content);
    m_pages->setObjectName(QStringLiteral("carDisplay.pages"));
    m_listView = new CarListView(m_pages);
    m_listView->setObjectName(QStringLiteral("carDisplay.list"));
    m_model = new CarListModel(this);
    m_listView->setModel(m_model);
    m_listView->setItemDelegate(new CarRowDelegate(m_listView));
    // With uniform sizes the view takes one row's size hint for all rows, which fits the
    // delegate's fixed row height.
    m_listView->setUniformItemSizes(true);
    // SingleSelection keeps a selection possible for assistive technology, while CarListView's
    // selectionCommand blocks mouse and key selection.
    m_listView->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected) {
                const QModelIndexList indexes = selected.indexes();
                if (indexes.isEmpty())
                    return;
                // Cleared at once, so the same row can be pressed again; pressed on the next turn,
                // as the row's handler may replace the list whose selection is changing now.
                m_listView->selectionModel()->clearSelection();
                // The deferred call holds the item only weakly, so a reload before the next
                // event-loop turn frees it. The row number and text are kept so the row that took
                // its place can be found.
                const std::shared_ptr<ListItem> chosen = m_model->item(indexes.first());
                QTimer::singleShot(0, this,
                                   [this, item = std::weak_ptr(chosen), row = indexes.first().row(),
                                    text = chosen ? chosen->text() : QString()] {
                                       std::shared_ptr<ListItem> pressed = item.lock();
                                       // The list was loaded again meanwhile (the catalog changed): the
                                       // row now in its place, if it reads the same, is the one pressed.
                                       if (!pressed) {
                                           const std::shared_ptr<ListItem> standing =
                                               m_model->item(m_model->index(row, 0));
                                           // For example, row 3 reading "Jazz" is picked and the
                                           // list reloads: if the new row 3 also reads "Jazz",
                                           // that item is selected; otherwise nothing is pressed.
                                           if (standing && standing->text() == text)
                                               pressed = standing;
                                       }
                                       if (pressed)
                                           pressed->select();
                                   });
            });
    // The view scrolls by pixels rather than jumping a whole 76-pixel row at a time.
    m_listView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are as wide as the screen, whatever their texts and whether the list scrolls: a car
    // screen never scrolls sideways.
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Adjust lays the items out again on every resize, so rows follow the viewport's width.
    m_listView->setResizeMode(QListView::Adjust);
    m_listView->setFrameShape(QFrame::NoFrame);
    // Hover is switched on for both the view and its viewport, so the style option reaches the
    // delegate with a mouse-over state for the row under the pointer.
    m_listView->setAttribute(Qt::WA_Hover);
    m_listView->viewport()->setAttribute(Qt::WA_Hover);
    // The filter turns Return, Enter and Space on the list into a press of the current row (see
    // eventFilter).
    m_listView->installEventFilter(this);
    connect(m_listView, &QListView::clicked, this, &CarScreen::selectRow);
    connect(m_model, &CarListModel::modelAboutToBeReset, this, [this] {
        // The row is kept only when the model still holds the list that was shown after the
        // previous reset, that is, when the same list is reloading. Otherwise -1 is stored, which
        // qBound later turns into row 0.
        m_resetFromRow = m_model->list() == m_shownListBeforeReset.lock() ? m_listView->currentIndex().row() : -1;
    });
    connect(m_model, &CarListModel::modelReset, this, [this] {
        // Assistive technology needs a current row to stand on: the same place when the same list
        // reloads, its first row when another list comes on screen.
        m_shownListBeforeReset = m_model->list();
        // qBound clamps the remembered row into 0..rowCount-1. For example, row 5 of a list that
        // reloads with 3 rows lands on row 2. An empty list gets no current index.
        if (m_model->rowCount() > 0)
            m_listView->setCurrentIndex(m_model->index(qBound(0, m_resetFromRow, m_model->rowCount() - 1)));
        renderPage();
    });
    // The timer runs only while some row is busy. Each 50 ms tick repaints the viewport so busy
    // rows are drawn again.
    connect(m_model, &CarListModel::busyChanged, this, [this] {
        if (m_model->hasBusyRows())
            m_spinner.start();
        else
            m_spinner.stop();
    });
    m_spinner.setInterval(50);
    connect(&m_spinner, &QTimer::timeout, m_listView->viewport(), qOverload<>(&QWidget::update));

    m_emptyPage = new QWidget(m_pages);
    auto *empty = new QVBoxLayout(m_emptyPage);
    empty->setContentsMargins(48, 24, 48, 24);
    empty->setSpacing(12);
    m_emptyTitle =
        makeLabel(QStringLiteral("carDisplay.emptyTitle"), 26, QFont::DemiBold, Theme::primaryText(), m_emptyPage);
    m_emptySubtitle =
        makeLabel(QStringLiteral("carDisplay.emptySubtitle"), 18, QFont::Normal, Theme::secondaryText(), m_emptyPage);
    empty->addStretch();
    empty->addWidget(m_emptyTitle);
    empty->addWidget(m_emptySubtitle);
    empty->addStretch();
    // The list is added first, so it is the stack's current page until renderPage chooses one.
    m_pages->addWidget(m_listView);
    m_pages->addWidget(m_emptyPage);
    contentLayout->addWidget(m_pages, 1);

    m_tabBar = new QWidget(m_content);
    m_tabBar->setObjectName(QStringLiteral("carDisplay.tabs"));
    m_tabBar->setFixedHeight(kTabBarHeight);
    m_tabBar->setAutoFillBackground(true);
    QPalette tabPalette = m_tabBar->palette();
    tabPalette.setColor(QPalette::Window, Theme::surface());
    m_tabBar->setPalette(tabPalette);
    m_tabLayout = new QHBoxLayout(m_tabBar);
    m_tabLayout->setContentsMargins(12, 6, 12, 6);
    m_tabLayout->setSpacing(8);
    contentLayout->addWidget(m_tabBar);

    // The video view is parented to the screen rather than to m_content. Hiding the content for
    // full-screen video therefore leaves the video visible.
    m_video = new CarVideoView(this);
    m_video->setObjectName(QStringLiteral("carDisplay.video"));
    m_video->hide();
    m_videoBack = makeButton(QStringLiteral("carDisplay.video.back"), m_video);
    m_videoBack->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_videoBack->setIcon(Symbols::icon(QStringLiteral("chevron.backward"), Theme::primaryText()));
    // A half-transparent backing keeps the back button readable over any frame. The appended rule
    // overrides the transparent background of buttonStyle.
    m_videoBack->setStyleSheet(buttonStyle() + QStringLiteral(" QToolButton { background: rgba(0, 0, 0, 140); }"));
    auto *videoLayout = new QVBoxLayout(m_video);
    videoLayout->setContentsMargins(14, 14, 14, 14);
    videoLayout->addWidget(m_videoBack, 0, Qt::AlignLeading | Qt::AlignTop);
    videoLayout->addStretch();
    connect(m_videoBack, &QToolButton::clicked, this, [this] {
        m_videoDismissed = true;
        updateVideoVisibility();
    });
    // Video shows only once a frame has arrived, so a sink with nothing drawn yet never covers the
    // list.
    connect(m_video, &CarVideoView::firstFrameArrived, this, &CarScreen::updateVideoVisibility);

    m_alert = new CarAlertView(this);
    m_alert->hide();

    // A new sink is noticed within a tenth of a second.
    m_videoPoll.setInterval(100);
    connect(&m_videoPoll, &QTimer::timeout, this, &CarScreen::refreshVideoOutput);
    connect(&m_scene, &TemplateApplicationScene::connectionChanged, this, &CarScreen::connectionChanged);

    // retranslate must come first: it sets the button texts that balanceNavigationBar measures.
    // connectionChanged then draws the starting state from the scene.
    retranslate();
    connectionChanged(m_scene.isConnected());
}

CarScreen::~CarScreen() = default;

std::shared_ptr<ListTemplate> CarScreen::shownList() const
{
    return m_model->list();
}

bool CarScreen::isVideoShown() const
{
    // isHidden is used rather than isVisible, so the answer does not depend on whether the screen
    // itself is shown yet.
    return !m_video->isHidden();
}

// Every signal from the previous controller is dropped before the new one is taken, so a replaced
// controller can no longer trigger renders. Video, content and alert are then refreshed in that
// order.
void CarScreen::connectionChanged(bool connected)
{
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    // m_controller is a QPointer, so a controller destroyed later reads as null rather than
    // dangling.
    m_controller = connected ? m_scene.interfaceController() : nullptr;
    if (m_controller) {
        connect(m_controller, &InterfaceController::templatesChanged, this, &CarScreen::render);
        connect(m_controller, &InterfaceController::presentedTemplateChanged, this, &CarScreen::renderAlert);
        // The car player makes a new output for every stream; the screen looks for it a few times
        // a second while a car is connected and follows its frames by signal.
        m_videoPoll.start();
    } else {
        m_videoPoll.stop();
    }
    // This runs whether or not a car is connected. When disconnected it clears the sink and hides
    // the video.
    refreshVideoOutput();
    render();
    renderAlert();
}

// The model is fed from the controller's top template: the tab bar's selected template, or the top
// template itself. If that is not a list, the model gets no list and renderPage shows a blank
// empty page.
void CarScreen::render()
{
    // Connections to the previous templates are cut first, so a template no longer on screen
    // cannot call render or renderPage.
    for (const auto &connection : std::as_const(m_templateConnections))
        disconnect(connection);
    m_templateConnections.clear();

    const std::shared_ptr<Template> top = m_controller ? m_controller->topTemplate() : nullptr;
    auto tabs = std::dynamic_pointer_cast<TabBarTemplate>(top);
    std::shared_ptr<ListTemplate> list = std::dynamic_pointer_cast<ListTemplate>(tabs ? tabs->selectedTemplate() : top);

    // Focus is sampled before anything is rebuilt, because hiding tab buttons or switching pages
    // can drop it. It is handed back to the list afterwards only if it was somewhere inside the
    // screen.
    const bool focusInside = isAncestorOf(QApplication::focusWidget());
    renderTabs(tabs.get());
    if (tabs) {
        m_templateConnections.append(
            connect(tabs.get(), &TabBarTemplate::selectedTemplateChanged, this, &CarScreen::render));
        for (const auto &tab : tabs->templates())
            m_templateConnections.append(connect(tab.get(), &Template::changed, this, [this] { render(); }));
    }
    if (list) {
        m_templateConnections.append(connect(list.get(), &Template::changed, this, &CarScreen::renderPage));
        m_templateConnections.append(connect(list.get(), &ListTemplate::sectionsChanged, this, &CarScreen::renderPage));
    }
    // Back shows only when more than one template is on the stack, the same rule goBack keeps.
    m_back->setVisible(m_controller && m_controller->templates().size() > 1);
    m_navigationBar->setVisible(m_controller != nullptr);
    m_title->setText(list ? list->title() : QString());
    m_listView->setAccessibleName(list ? list->title() : QString());
    m_pages->setAccessibleName(list ? list->title() : QString());
    m_model->setList(list);
    renderPage();
    if (focusInside && !m_listView->hasFocus() && m_pages->currentWidget() == m_listView)
        m_listView->setFocus();
}

// Buttons are recreated only when a different tab bar template is shown, compared by identity
// through the weak m_shownTabs. Otherwise only the checked state, titles and icons are refreshed,
// and the existing buttons are kept.
void CarScreen::renderTabs(TabBarTemplate *tabs)
{
    const std::shared_ptr<TabBarTemplate> shown = m_shownTabs.lock();
    if (shown.get() != tabs) {
        for (QToolButton *button : std::as_const(m_tabButtons)) {
            button->hide();
            // hide() takes the button off the bar at once; deleteLater waits until control returns
            // to the event loop before freeing it.
            button->deleteLater();
        }
        m_tabButtons.clear();
        // shared_from_this recovers the owning pointer from the raw one. Only a weak reference is
        // stored, so a tab bar template freed elsewhere never matches the next one shown.
        m_shownTabs = tabs ? std::static_pointer_cast<TabBarTemplate>(tabs->shared_from_this())
                           : std::shared_ptr<TabBarTemplate>();
        if (tabs) {
            for (qsizetype i = 0; i < tabs->templates().size(); ++i) {
                QToolButton *button = makeButton(QStringLiteral("carDisplay.tab.%1").arg(i), m_tabBar);
                button->setCheckable(true);
                // One tab is always picked: checking another unchecks it, and it cannot be unchecked.
                button->setAutoExclusive(true);
                button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
                button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
                button->setFont(Theme::systemFont(15, QFont::DemiBold));
                // Toggled rather than clicked: assistive technology checks a tab without clicking it.
                connect(button, &QToolButton::toggled, this, [this, i](bool checked) {
                    const std::shared_ptr<TabBarTemplate> current = m_shownTabs.lock();
                    if (checked && current && current->selectedIndex() != i)
                        current->selectTemplate(int(i));
                });
                m_tabLayout->addWidget(button);
                m_tabButtons.append(button);
            }
        }
    }
    m_tabBar->setVisible(tabs != nullptr);
    if (!tabs)
        return;
    for (qsizetype i = 0; i < m_tabButtons.size(); ++i) {
        QToolButton *button = m_tabButtons.at(i);
        // value(i) gives a null pointer when the template list is shorter than the button list.
        // Such a button gets empty text and no icon.
        const std::shared_ptr<Template> tab = tabs->templates().value(i);
        const bool selected = i == tabs->selectedIndex();
        button->setChecked(selected);
        button->setText(tab ? tab->tabTitle() : QString());
        button->setAccessibleName(tab ? tab->tabTitle() : QString());
        // Icons are rebuilt on every pass because their colour follows the selection: mint for the
        // selected tab, secondary text for the rest.
        const QColor colour = selected ? Theme::mint() : Theme::secondaryText();
        button->setIcon(tab && !tab->tabImage().isEmpty() ? Symbols::icon(tab->tabImage(), colour) : QIcon());
    }
}

// The page is chosen in priority order. Disconnected shows a fixed message. A list with no items
// shows the list's first empty-view title and subtitle, or empty text if it has none. No list
// shows a blank empty page. Otherwise the list view shows.
void CarScreen::renderPage()
{
    const std::shared_ptr<ListTemplate> &list = m_model->list();
    if (!m_controller) {
        // While disconnected, the page's accessible name becomes the message, replacing the list
        // title that render set.
        m_pages->setAccessibleName(L10n::tr(QStringLiteral("Auto non collegata")));
        m_emptyTitle->setText(L10n::tr(QStringLiteral("Auto non collegata")));
        m_emptySubtitle->setText(L10n::tr(QStringLiteral("Collega l’auto per vedere il catalogo.")));
        m_pages->setCurrentWidget(m_emptyPage);
        return;
    }
    if (list && list->itemCount() == 0) {
        m_emptyTitle->setText(list->emptyViewTitleVariants().value(0));
        m_emptySubtitle->setText(list->emptyViewSubtitleVariants().value(0));
        m_pages->setCurrentWidget(m_emptyPage);
        return;
    }
    if (!list) {
        m_emptyTitle->clear();
        m_emptySubtitle->clear();
        m_pages->setCurrentWidget(m_emptyPage);
        return;
    }
    m_pages->setCurrentWidget(m_listView);
}

// Returns early when the presented alert is the one already shown, so a repeated signal neither
// reshows the alert nor moves focus.
void CarScreen::renderAlert()
{
    const auto alert = m_controller ? std::dynamic_pointer_cast<AlertTemplate>(m_controller->presentedTemplate())
                                    : std::shared_ptr<AlertTemplate>();
    if (alert == m_alert->alert())
        return;
    m_alert->setAlert(alert);
    // Whatever is below an alert is out of reach until it goes.
    m_content->setEnabled(!alert);
    m_video->setEnabled(!alert);
    if (alert) {
        m_alert->setGeometry(rect());
        m_alert->show();
        m_alert->raise();
        m_alert->setFocus();
    } else {
        m_alert->hide();
        // Focus goes back to whichever layer is now on top: the video's back button or the list.
        if (isVideoShown())
            m_videoBack->setFocus();
        else
            m_listView->setFocus();
    }
}

void CarScreen::refreshVideoOutput()
{
    // No sink is requested while disconnected or when no provider was given.
    QVideoSink *sink = m_controller && m_videoOutput ? m_videoOutput() : nullptr;
    // Sinks are compared by pointer, so only a different sink resets the dismissed flag.
    if (sink != m_video->videoOutput()) {
        // A new stream comes on screen even if the driver had put the last one away.
        m_videoDismissed = false;
        m_video->setVideoOutput(sink);
    }
    updateVideoVisibility();
}

void CarScreen::updateVideoVisibility()
{
    // Video is available only with a connection, a sink and at least one frame. To show, it must
    // also not be dismissed. Now playing, the way back, is visible exactly when video is available
    // but dismissed.
    const bool available = m_controller && m_video->videoOutput() && m_video->hasFrame();
    const bool show = available && !m_videoDismissed;
    m_nowPlaying->setVisible(available && m_videoDismissed);
    // The early return keeps the 100 ms poll, which calls this method every tick, from moving
    // focus again and again.
    if (show == isVideoShown())
        return;
    m_video->setVisible(show);
    // Full screen means nothing of the screen below stays within reach of the keyboard.
    m_content->setHidden(show);
    if (show) {
        m_video->setGeometry(rect());
        m_video->raise();
        // An open alert stays above the video and keeps focus; otherwise focus goes to the video's
        // back button.
        if (!m_alert->isHidden())
            m_alert->raise();
        else
            m_videoBack->setFocus();
    } else if (m_alert->isHidden()) {
        m_listView->setFocus();
    }
}

// A pop is requested only when something lies below the top template, so Escape or Back at the
// root does nothing.
void CarScreen::goBack()
{
    if (m_controller && m_controller->templates().size() > 1)
        m_controller->popTemplate(true);
}

// When the model gives no item for the index, nothing is pressed.
void CarScreen::selectRow(const QModelIndex &index)
{
    if (const std::shared_ptr<ListItem> item = m_model->item(index))
        item->select();
}

// balanceNavigationBar runs after the texts change because the slot widths depend on the button
// widths. renderPage redraws the disconnected message in the new language.
void CarScreen::retranslate()
{
    const QString back = L10n::tr(QStringLiteral("Indietro"));
    m_back->setText(back);
    m_back->setAccessibleName(back);
    m_videoBack->setText(back);
    m_videoBack->setAccessibleName(back);
    const QString nowPlaying = L10n::tr(QStringLiteral("In riproduzione"));
    m_nowPlaying->setText(nowPlaying);
    m_nowPlaying->setAccessibleName(nowPlaying);
    m_video->setAccessibleName(nowPlaying);
    balanceNavigationBar();
    renderPage();
}

void CarScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// The three layers are not managed by a layout, so each resize sets them to the full rect by hand.
void CarScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(rect());
    m_video->setGeometry(rect());
    m_alert->setGeometry(rect());
}

// Escape first puts away a showing video. On later presses it pops pushed templates one at a time.
void CarScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (isVideoShown()) {
            m_videoDismissed = true;
            updateVideoVisibility();
        } else {
            goBack();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

// Both slots take the width of the wider visible button, so the stretch-1 title stays centred. For
// example, back visible at 120 px with now playing hidden gives both slots 120 px; with both
// hidden, both slots are 0 px.
void CarScreen::balanceNavigationBar()
{
    const auto wanted = [this](QWidget *button) {
        return button->isVisibleTo(m_navigationBar) ? button->sizeHint().width() : 0;
    };
    const int side = qMax(wanted(m_back), wanted(m_nowPlaying));
    m_backSlot->setFixedWidth(side);
    m_nowPlayingSlot->setFixedWidth(side);
}

// Show and hide events pass through to the buttons after the rebalance. Return, Enter and Space on
// the list are consumed, so the view does not act on them as well.
bool CarScreen::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_back || watched == m_nowPlaying) &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        balanceNavigationBar();
        return false;
    }
    if (watched == m_listView && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) {
            selectRow(m_listView->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace carplay
