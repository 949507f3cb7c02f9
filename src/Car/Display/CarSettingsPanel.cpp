/*
 * Builds the side panel for the car connection and its capabilities. A connection button emits a
 * connect or disconnect request chosen by the last setConnected call. A check box and three spin
 * boxes read and write a CarCapabilities value. The panel only emits requests: a listener must
 * call setConnected back, which updates the status line and the button's wording through
 * retranslate. capabilities() reads the widgets afresh on each call.
 */
#include "Car/Display/CarSettingsPanel.h"

#include "Car/Display/CarLabel.h"
#include "Localization/L10n.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace carplay {

namespace {

// Spin boxes are at least 44 px high for touch. setRange makes later setValue calls clamp, so a
// capability outside the range shows as the nearest bound; for example, a maximumItemCount of 600
// reads back as 500.
QSpinBox *makeSpinBox(const QString &objectName, int minimum, int maximum, QWidget *parent)
{
    auto *spinBox = new QSpinBox(parent);
    spinBox->setObjectName(objectName);
    spinBox->setRange(minimum, maximum);
    spinBox->setMinimumHeight(44);
    spinBox->setFont(Theme::systemFont(17));
    return spinBox;
}

} // namespace

// Widgets are built and laid out first. The constructor then loads default capabilities and fills
// every text, which stays empty until retranslate runs.
CarSettingsPanel::CarSettingsPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("carDisplay.settings"));
    setMinimumWidth(300);
    setMaximumWidth(380);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::surface());
    setPalette(palette);

    m_heading =
        makeCarLabel(QStringLiteral("carDisplay.settings.heading"), 22, QFont::Bold, Theme::primaryText(), this);
    m_status = makeCarLabel(QStringLiteral("carDisplay.status"), 16, QFont::Normal, Theme::secondaryText(), this);
    m_connection = new QPushButton(this);
    m_connection->setObjectName(QStringLiteral("carDisplay.connection"));
    m_connection->setMinimumHeight(56);
    m_connection->setFont(Theme::systemFont(18, QFont::DemiBold));
    // The icon is drawn in the background colour because the button is filled with mint.
    m_connection->setIcon(Symbols::icon(QStringLiteral("car.side"), Theme::background()));
    m_connection->setIconSize(QSize(28, 28));
    m_connection->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %1;"
                       " border-radius: 14px; padding: 0 18px; }"
                       " QPushButton:focus { border-color: %3; }")
            .arg(Theme::mint().name(), Theme::background().name(), Theme::primaryText().name()));
    // The click changes no state itself: m_connected only changes when setConnected is called
    // back.
    connect(m_connection, &QPushButton::clicked, this, [this] {
        if (m_connected)
            Q_EMIT disconnectRequested();
        else
            Q_EMIT connectRequested();
    });

    m_capabilitiesHeading = makeCarLabel(QStringLiteral("carDisplay.settings.capabilities"), 18, QFont::DemiBold,
                                         Theme::primaryText(), this);
    m_supportsVideo = new QCheckBox(this);
    m_supportsVideo->setObjectName(QStringLiteral("carDisplay.supportsVideo"));
    m_supportsVideo->setFont(Theme::systemFont(17));
    m_supportsVideo->setMinimumHeight(44);
    // A box that stands out on the dark panel whether it is ticked or not.
    m_supportsVideo->setStyleSheet(
        QStringLiteral("QCheckBox { spacing: 12px; }"
                       " QCheckBox::indicator { width: 22px; height: 22px;"
                       " border: 2px solid %1; border-radius: 6px; background: %2; }"
                       " QCheckBox::indicator:checked { background: %3; border-color: %3; }"
                       " QCheckBox:focus { color: %3; }")
            .arg(Theme::secondaryText().name(), Theme::background().name(), Theme::mint().name()));

    m_tabsLabel =
        makeCarLabel(QStringLiteral("carDisplay.maximumTabCount.label"), 16, QFont::Normal, Theme::primaryText(), this);
    // Ranges: 0–8 tabs, 0–500 rows per list and 0–10 navigation levels, with 0 allowed in each.
    m_maximumTabCount = makeSpinBox(QStringLiteral("carDisplay.maximumTabCount"), 0, 8, this);
    m_itemsLabel = makeCarLabel(QStringLiteral("carDisplay.maximumItemCount.label"), 16, QFont::Normal,
                                Theme::primaryText(), this);
    m_maximumItemCount = makeSpinBox(QStringLiteral("carDisplay.maximumItemCount"), 0, 500, this);
    m_depthLabel = makeCarLabel(QStringLiteral("carDisplay.maximumPushDepth.label"), 16, QFont::Normal,
                                Theme::primaryText(), this);
    m_maximumPushDepth = makeSpinBox(QStringLiteral("carDisplay.maximumPushDepth"), 0, 10, this);
    // Each label's buddy ties it to its spin box, which follows that label in the layout.
    m_tabsLabel->setBuddy(m_maximumTabCount);
    m_itemsLabel->setBuddy(m_maximumItemCount);
    m_depthLabel->setBuddy(m_maximumPushDepth);
    m_note = makeCarLabel(QStringLiteral("carDisplay.settings.note"), 14, QFont::Normal, Theme::secondaryText(), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(10);
    layout->addWidget(m_heading);
    layout->addWidget(m_status);
    layout->addSpacing(6);
    layout->addWidget(m_connection);
    layout->addSpacing(18);
    layout->addWidget(m_capabilitiesHeading);
    layout->addWidget(m_supportsVideo);
    // Each label sits directly above its spin box, with a small gap before each pair.
    for (auto [label, spinBox] :
         {std::pair{m_tabsLabel, m_maximumTabCount}, std::pair{m_itemsLabel, m_maximumItemCount},
          std::pair{m_depthLabel, m_maximumPushDepth}}) {
        layout->addSpacing(4);
        layout->addWidget(label);
        layout->addWidget(spinBox);
    }
    layout->addSpacing(8);
    layout->addWidget(m_note);
    layout->addStretch();

    // Defaults are loaded before the texts, so the panel never shows values left from an earlier
    // state.
    setCapabilities(CarCapabilities());
    retranslate();
}

CarSettingsPanel::~CarSettingsPanel() = default;

// Values come straight from the widgets, already clamped to the spin box ranges; no separate copy
// is kept.
CarCapabilities CarSettingsPanel::capabilities() const
{
    CarCapabilities capabilities;
    capabilities.supportsVideoPlayback = m_supportsVideo->isChecked();
    capabilities.maximumTabCount = m_maximumTabCount->value();
    capabilities.maximumItemCount = m_maximumItemCount->value();
    capabilities.maximumPushDepth = m_maximumPushDepth->value();
    return capabilities;
}

void CarSettingsPanel::setCapabilities(const CarCapabilities &capabilities)
{
    m_supportsVideo->setChecked(capabilities.supportsVideoPlayback);
    m_maximumTabCount->setValue(capabilities.maximumTabCount);
    m_maximumItemCount->setValue(capabilities.maximumItemCount);
    m_maximumPushDepth->setValue(capabilities.maximumPushDepth);
}

// Only the flag and the texts change; the capability widgets stay editable either way.
void CarSettingsPanel::setConnected(bool connected)
{
    m_connected = connected;
    retranslate();
}

void CarSettingsPanel::retranslate()
{
    m_heading->setText(L10n::tr(QStringLiteral("Schermo dell’auto")));
    m_status->setText(m_connected ? L10n::tr(QStringLiteral("Auto collegata"))
                                  : L10n::tr(QStringLiteral("Auto non collegata")));
    const QString connection =
        m_connected ? L10n::tr(QStringLiteral("Scollega l’auto")) : L10n::tr(QStringLiteral("Collega l’auto"));
    m_connection->setText(connection);
    m_connection->setAccessibleName(connection);
    m_capabilitiesHeading->setText(L10n::tr(QStringLiteral("Capacità dell’auto")));
    const QString video = L10n::tr(QStringLiteral("L’auto mostra i video"));
    m_supportsVideo->setText(video);
    m_supportsVideo->setAccessibleName(video);
    // The fields and texts arrays are paired by index, and the loop's count of 3 must match both.
    const std::pair<QLabel *, QSpinBox *> fields[] = {
        {m_tabsLabel, m_maximumTabCount}, {m_itemsLabel, m_maximumItemCount}, {m_depthLabel, m_maximumPushDepth}};
    const QString texts[] = {L10n::tr(QStringLiteral("Numero massimo di schede")),
                             L10n::tr(QStringLiteral("Numero massimo di righe per elenco")),
                             L10n::tr(QStringLiteral("Numero massimo di livelli di navigazione"))};
    for (int i = 0; i < 3; ++i) {
        fields[i].first->setText(texts[i]);
        fields[i].second->setAccessibleName(texts[i]);
        // The keyboard lands on the spin box's own editor: it carries the name too.
        if (auto *editor = fields[i].second->findChild<QLineEdit *>())
            editor->setAccessibleName(texts[i]);
    }
    m_note->setText(L10n::tr(QStringLiteral("Le modifiche valgono dalla prossima connessione.")));
}

// A language change redraws every text, including the wording that depends on m_connected.
void CarSettingsPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace carplay
