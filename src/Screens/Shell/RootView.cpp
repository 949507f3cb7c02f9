/*
 * Lays out the window as a column: the current screen on top and the activity bar at the bottom,
 * with a start-up panel floating over both and two window-modal message boxes. Each signal the
 * constructor takes from the library leads to one of four updaters. updateRoot swaps the welcome
 * screen and the tabs by channel count, and updateStartupOverlay shows the panel while an empty
 * catalog is busy. updateAlert and updateStoreOffer open, refresh or take away their box.
 * retranslate writes the visible text, so boxes are built with empty button labels that it later
 * finds by object name.
 */
#include "Screens/Shell/RootView.h"

#include "Core/StoreRecovery.h"
#include "Library/LibraryModel.h"
#include "Localization/L10n.h"
#include "Look/AccessibleRoles.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"
#include "Look/WindowModalWarning.h"
#include "Platform/Interface/ScenePhase.h"
#include "Screens/Shell/CatalogTabs.h"
#include "Screens/Shell/LibraryActivityBar.h"
#include "Screens/Welcome/PlaylistImportRequest.h"
#include "Screens/Welcome/PlaylistWelcomeView.h"

#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Forgotten before it closes, so its own "finished" handling knows it was taken away, not answered.
void takeAway(QPointer<QMessageBox> &box)
{
    // A box already deleted reads as null through the QPointer, so nothing is closed twice.
    if (QMessageBox *shown = box) {
        box = nullptr;
        shown->close();
    }
}

} // namespace

RootView::RootView(LibraryModel &library, QWidget *parent) : QWidget(parent), m_library(library)
{
    setObjectName(QStringLiteral("rootView"));
    setAutoFillBackground(true);
    setAcceptDrops(true);
    // The bar is added first; updateRoot inserts each screen at index 0, which keeps the bar last
    // in the column.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_activityBar = new LibraryActivityBar(library, this);
    m_layout->addWidget(m_activityBar);

    // The panel is a child outside the layout, so its geometry is set by hand in
    // updateStartupOverlay and resizeEvent.
    m_startupOverlay = makeStartupOverlay();

    // A new snapshot can change the channel count, which decides both the screen and whether the
    // start-up panel shows.
    connect(&library, &LibraryModel::snapshotChanged, this, [this] {
        updateRoot();
        updateStartupOverlay();
    });
    connect(&library, &LibraryModel::isBusyChanged, this, &RootView::updateStartupOverlay);
    connect(&library, &LibraryModel::activityChanged, this, &RootView::updateStartupOverlay);
    connect(&library, &LibraryModel::progressChanged, this, &RootView::updateStartupOverlay);
    connect(&library, &LibraryModel::isCancellableChanged, this, &RootView::updateStartupOverlay);
    connect(&library, &LibraryModel::errorMessageChanged, this, &RootView::updateAlert);
    connect(&library, &LibraryModel::storeProblemChanged, this, &RootView::updateStoreOffer);
    connect(&platform::ScenePhase::shared(), &platform::ScenePhase::phaseChanged, this,
            [this](platform::ScenePhase::Phase phase) {
                // Only a change counts: the launch itself is the start-up load's business.
                if (phase == platform::ScenePhase::Phase::Active)
                    m_library.refreshIfNeeded();
            });

    // retranslate needs the start-up labels that makeStartupOverlay made. updateAlert and
    // updateStoreOffer run last and open a box at once if the library already holds a message or a
    // store problem.
    updateRoot();
    updateStartupOverlay();
    retranslate();
    updateAlert();
    updateStoreOffer();
}

CatalogTabs *RootView::catalogTabs() const
{
    // Null as well when the screen was already deleted, since m_content is a QPointer.
    return m_showsTabs ? qobject_cast<CatalogTabs *>(m_content.data()) : nullptr;
}

QWidget *RootView::welcomeScreen() const
{
    return m_showsTabs ? nullptr : m_content.data();
}

void RootView::updateRoot()
{
    // Example: channelCount 0 gives the welcome screen and 120 gives the tabs. Going from 120 to
    // 95 keeps the screen as it is, through the early return.
    const bool showTabs = m_library.snapshot().channelCount != 0;
    if (m_content && showTabs == m_showsTabs)
        return;
    // Each switch makes the screen anew, so the tabs open on "Catalogo" with fresh state.
    if (m_content) {
        // Hidden at once, so neither the keyboard nor a search for a control finds it until it goes.
        m_content->hide();
        // Taken out of the layout before deletion, so it no longer gets space. deleteLater keeps
        // it alive until control returns to the event loop, so code running inside it can finish.
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_showsTabs = showTabs;
    if (showTabs) {
        m_content = new CatalogTabs(m_library, this);
    } else
        m_content = new PlaylistWelcomeView(m_library, this);
    // The stretch factor of 1 gives the screen all spare height, leaving the bar at its own size.
    m_layout->insertWidget(0, m_content, 1);
    m_content->show();
    // The new screen is a younger sibling and would stack above the panel, so the panel is raised
    // again.
    m_startupOverlay->raise();
    // The screen that went away took the keyboard with it: it goes to what the user acts on next.
    if (auto *tabs = catalogTabs())
        tabs->focusFirstControl();
    else if (auto *welcome = qobject_cast<PlaylistWelcomeView *>(m_content.data()))
        welcome->focusFirstControl();
}

QWidget *RootView::makeStartupOverlay()
{
    auto *overlay = new QWidget(this);
    overlay->setObjectName(QStringLiteral("startupOverlay"));
    overlay->setAutoFillBackground(true);
    QPalette palette = overlay->palette();
    palette.setColor(QPalette::Window, Theme::background());
    overlay->setPalette(palette);

    auto *symbol = new QLabel(overlay);
    symbol->setPixmap(
        Symbols::pixmap(QStringLiteral("antenna.radiowaves.left.and.right"), Theme::mint(), 48, devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    AccessibleRoles::markAsDecorative(symbol);
    m_startupTitle = new QLabel(overlay);
    m_startupTitle->setFont(Theme::font(Theme::TextStyle::LargeTitle, QFont::Bold));
    m_startupTitle->setAlignment(Qt::AlignCenter);
    // The panel takes the bar's own factories, and showWork fills the controls the same way, so
    // both look alike.
    m_startupProgress = LibraryActivityBar::makeProgressBar("startupProgress", overlay);
    m_startupProgress->setFixedWidth(180);
    m_startupActivity = new QLabel(overlay);
    m_startupActivity->setObjectName(QStringLiteral("startupActivity"));
    m_startupActivity->setFont(Theme::font(Theme::TextStyle::Headline));
    m_startupActivity->setAlignment(Qt::AlignCenter);
    m_startupActivity->setWordWrap(true);
    m_startupMessage = new QLabel(overlay);
    m_startupMessage->setFont(Theme::font(Theme::TextStyle::Subheadline));
    m_startupMessage->setAlignment(Qt::AlignCenter);
    m_startupMessage->setWordWrap(true);
    QPalette secondary = m_startupMessage->palette();
    secondary.setColor(QPalette::WindowText, Theme::secondaryText());
    m_startupMessage->setPalette(secondary);

    auto *column = new QVBoxLayout(overlay);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(22);
    column->addStretch(1);
    column->addWidget(symbol);
    column->addWidget(m_startupTitle);
    m_startupDetail = new QLabel(overlay);
    m_startupDetail->setObjectName(QStringLiteral("startupProgressDetail"));
    m_startupDetail->setFont(Theme::monospacedDigits(Theme::font(Theme::TextStyle::Caption)));
    m_startupDetail->setAlignment(Qt::AlignCenter);
    m_startupDetail->setPalette(secondary);
    m_startupCancel = LibraryActivityBar::makeCancelButton("startupCancel", overlay);
    // The button is wired straight to the library; showWork decides on each update how it appears.
    connect(m_startupCancel, &QPushButton::clicked, &m_library, &LibraryModel::cancel);

    column->addWidget(m_startupProgress, 0, Qt::AlignHCenter);
    column->addWidget(m_startupActivity);
    column->addWidget(m_startupDetail);
    column->addWidget(m_startupMessage);
    column->addWidget(m_startupCancel, 0, Qt::AlignHCenter);
    column->addStretch(1);
    overlay->hide();
    return overlay;
}

void RootView::updateStartupOverlay()
{
    // Example: busy with 0 channels shows the panel for a first load. Busy with 300 channels hides
    // it, and the activity bar below the tabs reports the work instead.
    const bool shown = m_library.isBusy() && m_library.snapshot().channelCount == 0;
    // Filled even while hidden, so the panel is current the moment it appears.
    LibraryActivityBar::showWork(m_library, m_startupActivity, m_startupProgress, m_startupDetail, m_startupCancel);
    m_startupOverlay->setGeometry(rect());
    m_startupOverlay->setVisible(shown);
    if (shown)
        m_startupOverlay->raise();
}

void RootView::updateAlert()
{
    // A single alert is reused: a new message while it is open only replaces its text, and no
    // second box stacks up.
    const std::optional<QString> message = m_library.errorMessage();
    if (!message) {
        takeAway(m_alert);
        return;
    }
    if (!m_alert) {
        QMessageBox *alert = windowModalWarning("errorAlert", this);
        // The label stays empty until retranslate finds the button by its object name. RejectRole
        // makes closing the box count as a dismissal.
        QPushButton *ok = alert->addButton(QString(), QMessageBox::RejectRole);
        ok->setObjectName(QStringLiteral("errorAlertOK"));
        alert->setEscapeButton(ok);
        alert->setDefaultButton(ok);
        // However the alert goes away, the message it showed is cleared.
        connect(alert, &QMessageBox::finished, this, [this, alert] {
            if (m_alert == alert) {
                m_alert = nullptr;
                m_library.setErrorMessage(std::nullopt);
            }
        });
        m_alert = alert;
        // Called after m_alert is set, because retranslate only writes into a box it can reach.
        retranslate();
        alert->open();
    }
    m_alert->setInformativeText(*message);
}

void RootView::updateStoreOffer()
{
    const std::optional<StoreProblem> problem = m_library.storeProblem();
    // A problem that StoreRecovery says a fresh store cannot cure gets no offer, and an offer
    // already shown is taken away.
    if (!problem || !StoreRecovery::canStartOver(*problem)) {
        takeAway(m_storeOffer);
        return;
    }
    // Published again when an import was asked of the unusable store: the offer comes back.
    if (m_storeOffer) {
        m_storeOffer->raise();
        m_storeOffer->activateWindow();
        retranslate();
        return;
    }
    QMessageBox *offer = windowModalWarning("storeOffer", this);
    QPushButton *startOver = offer->addButton(QString(), QMessageBox::AcceptRole);
    startOver->setObjectName(QStringLiteral("startOverWithEmptyCatalog"));
    QPushButton *later = offer->addButton(QString(), QMessageBox::RejectRole);
    later->setObjectName(QStringLiteral("storeOfferLater"));
    offer->setDefaultButton(startOver);
    offer->setEscapeButton(later);
    // Only the button starts over. The finished handler below just forgets the box, so "Non ora",
    // Escape or closing change nothing.
    connect(startOver, &QPushButton::clicked, this, [this] { m_library.startOver(); });
    connect(offer, &QMessageBox::finished, this, [this, offer] {
        if (m_storeOffer == offer)
            m_storeOffer = nullptr;
    });
    m_storeOffer = offer;
    retranslate();
    offer->open();
}

void RootView::retranslate()
{
    // The product name is left untranslated.
    m_startupTitle->setText(QStringLiteral("Tolvarind IPTV"));
    m_startupMessage->setText(L10n::tr(QStringLiteral("Preparo la tua playlist e le sue categorie.")));
    m_startupActivity->setText(L10n::tr(m_library.activity()));
    m_startupCancel->setText(L10n::tr(QStringLiteral("Annulla")));
    m_startupCancel->setAccessibleName(m_startupCancel->text());
    if (m_alert) {
        // The title is the alert's first line too: desktops that attach a dialog to its window
        // draw no title bar over it.
        const QString title = L10n::tr(QStringLiteral("Attenzione"));
        m_alert->setWindowTitle(title);
        m_alert->setText(title);
        if (auto *ok = m_alert->findChild<QPushButton *>(QStringLiteral("errorAlertOK")))
            ok->setText(L10n::tr(QStringLiteral("OK")));
    }
    // The problem is checked here because the description below dereferences it.
    if (m_storeOffer && m_library.storeProblem()) {
        const QString title = L10n::tr(QStringLiteral("Archivio locale non utilizzabile"));
        m_storeOffer->setWindowTitle(title);
        m_storeOffer->setText(title);
        m_storeOffer->setInformativeText(
            StoreRecovery::description(*m_library.storeProblem(), m_library.storePath()) + QStringLiteral("\n\n") +
            L10n::tr(QStringLiteral("Puoi ricominciare con un catalogo vuoto: il file attuale verrà messo da parte, "
                                    "non cancellato.")));
        if (auto *startOver = m_storeOffer->findChild<QPushButton *>(QStringLiteral("startOverWithEmptyCatalog")))
            startOver->setText(L10n::tr(QStringLiteral("Ricomincia con un catalogo vuoto")));
        if (auto *later = m_storeOffer->findChild<QPushButton *>(QStringLiteral("storeOfferLater")))
            later->setText(L10n::tr(QStringLiteral("Non ora")));
    }
}

void RootView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void RootView::resizeEvent(QResizeEvent *event)
{
    m_startupOverlay->setGeometry(rect());
    QWidget::resizeEvent(event);
}

bool RootView::cancelFromKeyboard()
{
    if (!m_library.isCancellable())
        return false;
    m_library.cancel();
    return true;
}

void RootView::keyPressEvent(QKeyEvent *event)
{
    // Only what no control on screen used reaches here: a filter field clears itself, the player closes.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && cancelFromKeyboard()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

std::optional<RootView::PlaylistSource> RootView::droppedPlaylist(const QMimeData *data)
{
    if (!data)
        return std::nullopt;
    const auto isWeb = [](const QUrl &url) {
        const QString scheme = url.scheme().toLower();
        // A host is required, so "http:list" is rejected even though its scheme matches.
        return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
    };
    // Addresses take precedence over text, and only the first address counts. Example: a folder
    // dropped ahead of a file yields nothing.
    if (data->hasUrls() && !data->urls().isEmpty()) {
        const QUrl first = data->urls().first();
        if (first.isLocalFile()) {
            const QFileInfo file(first.toLocalFile());
            if (file.isFile())
                return PlaylistSource(QUrl::fromLocalFile(file.absoluteFilePath()));
            return std::nullopt;
        }
        if (isWeb(first))
            return PlaylistSource(first.toString(QUrl::FullyEncoded));
        return std::nullopt;
    }
    if (data->hasText()) {
        const QString text = data->text().trimmed();
        // The check uses the trimmed text, so an address surrounded by spaces or a newline is
        // still accepted.
        if (isWeb(QUrl(text)))
            return PlaylistSource(data->text());
    }
    return std::nullopt;
}

void RootView::openPlaylist(const PlaylistSource &playlist)
{
    // A QUrl always means a local file and a QString an address, as droppedPlaylist builds them.
    // The window goes as a QPointer, so a question is not shown once it is gone.
    if (const auto *file = std::get_if<QUrl>(&playlist))
        PlaylistImportRequest::openFile(&m_library, *file, QPointer<QWidget>(this));
    else
        PlaylistImportRequest::openAddress(&m_library, std::get<QString>(playlist), QPointer<QWidget>(this));
}

void RootView::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepting on enter and on each move keeps the cursor showing that a drop is allowed while it
    // crosses the window.
    if (droppedPlaylist(event->mimeData()))
        event->acceptProposedAction();
}

void RootView::dragMoveEvent(QDragMoveEvent *event)
{
    if (droppedPlaylist(event->mimeData()))
        event->acceptProposedAction();
}

void RootView::dropEvent(QDropEvent *event)
{
    const std::optional<PlaylistSource> playlist = droppedPlaylist(event->mimeData());
    if (!playlist)
        return;
    // The drop is acknowledged before the import starts, so the source application sees it as
    // taken even if the user later declines to replace.
    event->acceptProposedAction();
    openPlaylist(*playlist);
}
