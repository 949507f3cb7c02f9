#include "Screens/Shell/RootView.h"

#include "Core/LibraryDatabase.h"
#include "Core/StoreRecovery.h"
#include "Library/LibraryModel.h"
#include "Localization/L10n.h"
#include "Look/AccessibleRoles.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"
#include "Platform/Interface/ScenePhase.h"
#include "Screens/Shell/CatalogTabs.h"
#include "Screens/Welcome/PlaylistWelcomeView.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A warning over the window that blocks only the window, and deletes itself once closed.
QMessageBox *windowModalWarning(const char *objectName, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    return box;
}

// Forgotten before it closes, so its own "finished" handling knows it was taken away, not answered.
void takeAway(QPointer<QMessageBox> &box)
{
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
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_startupOverlay = makeStartupOverlay();

    connect(&library, &LibraryModel::snapshotChanged, this, [this] {
        updateRoot();
        updateStartupOverlay();
    });
    connect(&library, &LibraryModel::isBusyChanged, this, &RootView::updateStartupOverlay);
    connect(&library, &LibraryModel::activityChanged, this, &RootView::updateStartupOverlay);
    connect(&library, &LibraryModel::errorMessageChanged, this, &RootView::updateAlert);
    connect(&library, &LibraryModel::storeProblemChanged, this, &RootView::updateStoreOffer);
    connect(&platform::ScenePhase::shared(), &platform::ScenePhase::phaseChanged, this,
            [this](platform::ScenePhase::Phase phase) {
                // Only a change counts: the launch itself is the start-up load's business.
                if (phase == platform::ScenePhase::Phase::Active)
                    m_library.refreshIfNeeded();
            });

    updateRoot();
    updateStartupOverlay();
    retranslate();
    updateAlert();
    updateStoreOffer();
}

CatalogTabs *RootView::catalogTabs() const
{
    return m_showsTabs ? qobject_cast<CatalogTabs *>(m_content.data()) : nullptr;
}

QWidget *RootView::welcomeScreen() const
{
    return m_showsTabs ? nullptr : m_content.data();
}

void RootView::updateRoot()
{
    const bool showTabs = m_library.snapshot().channelCount != 0;
    if (m_content && showTabs == m_showsTabs)
        return;
    // Each switch makes the screen anew, so the tabs open on "Catalogo" with fresh state.
    if (m_content) {
        // Hidden at once, so neither the keyboard nor a search for a control finds it until it goes.
        m_content->hide();
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_showsTabs = showTabs;
    if (showTabs) {
        m_content = new CatalogTabs(m_library, this);
        // The catalog is on screen: read the search keys now, while the user looks around, so the
        // first search answers as fast as every later one.
        if (LibraryDatabase *database = m_library.database())
            database->prepareSearch();
    } else
        m_content = new PlaylistWelcomeView(m_library, this);
    layout()->addWidget(m_content);
    m_content->show();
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
    auto *progress = new QProgressBar(overlay);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(180);
    progress->setMaximumHeight(6);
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
    column->addWidget(progress, 0, Qt::AlignHCenter);
    column->addWidget(m_startupActivity);
    column->addWidget(m_startupMessage);
    column->addStretch(1);
    overlay->hide();
    return overlay;
}

void RootView::updateStartupOverlay()
{
    const bool shown = m_library.isBusy() && m_library.snapshot().channelCount == 0;
    m_startupActivity->setText(L10n::tr(m_library.activity()));
    m_startupOverlay->setGeometry(rect());
    m_startupOverlay->setVisible(shown);
    if (shown)
        m_startupOverlay->raise();
}

void RootView::updateAlert()
{
    const std::optional<QString> message = m_library.errorMessage();
    if (!message) {
        takeAway(m_alert);
        return;
    }
    if (!m_alert) {
        QMessageBox *alert = windowModalWarning("errorAlert", this);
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
        retranslate();
        alert->open();
    }
    m_alert->setInformativeText(*message);
}

void RootView::updateStoreOffer()
{
    const std::optional<StoreProblem> problem = m_library.storeProblem();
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
    m_startupTitle->setText(QStringLiteral("Tolvarind IPTV"));
    m_startupMessage->setText(L10n::tr(QStringLiteral("Preparo la tua playlist e le sue categorie.")));
    m_startupActivity->setText(L10n::tr(m_library.activity()));
    if (m_alert) {
        // The title is the alert's first line too: desktops that attach a dialog to its window
        // draw no title bar over it.
        const QString title = L10n::tr(QStringLiteral("Attenzione"));
        m_alert->setWindowTitle(title);
        m_alert->setText(title);
        if (auto *ok = m_alert->findChild<QPushButton *>(QStringLiteral("errorAlertOK")))
            ok->setText(L10n::tr(QStringLiteral("OK")));
    }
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
