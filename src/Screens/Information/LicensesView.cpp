/*
 * Builds the licences page as a vertical scroll page. It shows a credit and a build note naming
 * the libVLC release, a link button that opens that release's source folder, a checkable
 * disclosure for the third-party notices, and the bundled engine licence. Expanding the disclosure
 * creates a ThirdPartyNoticesContent and inserts it straight after the disclosure; collapsing
 * deletes it. retranslate() rewrites every text and the disclosure chevron. It runs at
 * construction, after each expand or collapse, and on a language change. The licence text is
 * cached in statics shared by every instance and is read again only when the resource root moves.
 */
#include "Screens/Information/LicensesView.h"

#include "Localization/L10n.h"
#include "Look/AccessibleRoles.h"
#include "Look/ScrollPage.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"
#include "Screens/Information/AppInformationTexts.h"
#include "Screens/Information/ThirdPartyNoticesContent.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Only the active and inactive groups get the colour; the disabled group keeps the palette's own.
void setTextColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette colours = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        colours.setColor(group, role, colour);
    widget->setPalette(colours);
}

// Plain text, so a licence containing angle brackets or ampersands shows them literally instead of
// as markup.
QLabel *makeTextLabel(const char *objectName, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return label;
}

} // namespace

LicensesView::LicensesView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("licensesScreen"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Theme::background());
        setPalette(colours);
    }

    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("licensesContent"));

    m_credit = makeTextLabel("vlcCredit", Theme::font(Theme::TextStyle::Headline), content);
    m_buildNote = makeTextLabel("vlcBuildNote", Theme::font(Theme::TextStyle::Subheadline), content);
    setTextColour(m_buildNote, QPalette::WindowText, Theme::secondaryText());

    m_sourceLink = new QPushButton(content);
    m_sourceLink->setObjectName(QStringLiteral("vlcSourceLink"));
    m_sourceLink->setFlat(true);
    m_sourceLink->setCursor(Qt::PointingHandCursor);
    m_sourceLink->setFont(Theme::font(Theme::TextStyle::Body));
    m_sourceLink->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 0px; border: none; }"
                                               "QPushButton:focus { text-decoration: underline; }"));
    setTextColour(m_sourceLink, QPalette::ButtonText, Theme::mint());
    connect(m_sourceLink, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(AppInformationTexts::engineSourceURL()); });

    m_disclosure = new QToolButton(content);
    m_disclosure->setObjectName(QStringLiteral("thirdPartyNoticesDisclosure"));
    m_disclosure->setCheckable(true);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setFocusPolicy(Qt::StrongFocus);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setIconSize(QSize(16, 16));
    m_disclosure->setFont(Theme::font(Theme::TextStyle::Body));
    m_disclosure->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A disclosure row, not a toggle button: no pressed look when open, an outline only for keyboard focus.
    m_disclosure->setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid transparent; border-radius: 6px; padding: 6px 2px; background: transparent; }"
        "QToolButton:focus { border-color: palette(highlight); }"));
    AccessibleRoles::markAsDisclosure(m_disclosure);
    // A click and the property setter share one path, setNoticesExpanded, which also keeps the
    // button's checked state in step.
    connect(m_disclosure, &QToolButton::toggled, this, &LicensesView::setNoticesExpanded);

    m_license = makeTextLabel("vlcLicenseText", Theme::noticeFont(), content);
    m_license->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_license->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_stack = new QVBoxLayout(content);
    m_stack->setContentsMargins(20, 20, 20, 20);
    m_stack->setSpacing(20);
    m_stack->addWidget(m_credit);
    m_stack->addWidget(m_buildNote);
    m_stack->addWidget(m_sourceLink, 0, Qt::AlignLeading);
    m_stack->addWidget(m_disclosure);
    m_stack->addWidget(m_license);
    m_stack->addStretch(1);

    m_scrollArea = makeVerticalScrollPage(this, content, QStringLiteral("licensesScrollArea"));

    retranslate();
}

QString LicensesView::navigationTitle() const
{
    return L10n::tr(QStringLiteral("Licenze"));
}

std::optional<QString> LicensesView::licenseText()
{
    // Read once per process; the path only changes when a test points the bundled texts elsewhere.
    static std::optional<QString> readPath;
    static std::optional<QString> text;
    const QString path = AppInformationTexts::engineLicensePath();
    if (readPath != path) {
        text = AppInformationTexts::readText(path);
        readPath = path;
    }
    return text;
}

void LicensesView::setNoticesExpanded(bool expanded)
{
    // Repeating the current state does nothing: no second notices widget, no extra signal.
    if (expanded == m_noticesExpanded)
        return;
    m_noticesExpanded = expanded;
    if (expanded) {
        m_notices = new ThirdPartyNoticesContent();
        // Inserted right after the disclosure, so it sits above the licence label and the trailing
        // stretch.
        m_stack->insertWidget(m_stack->indexOf(m_disclosure) + 1, m_notices);
        m_notices->show();
    } else {
        // Gone at once, with any load it was waiting for.
        delete m_notices;
        m_notices = nullptr;
    }
    {
        // Sets the button when the change came from the property, without emitting toggled back
        // into this method.
        const QSignalBlocker quiet(m_disclosure);
        m_disclosure->setChecked(expanded);
    }
    // Flips the chevron between forward and down to match the new state.
    retranslate();
    // Emitted last, so listeners already see noticesContent() and the button matching the new
    // state.
    Q_EMIT noticesExpandedChanged(expanded);
}

void LicensesView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

bool LicensesView::event(QEvent *event)
{
    // The licence is set in its own font: a new size of the program's font reaches it from here.
    if (event->type() == QEvent::ApplicationFontChange)
        m_license->setFont(Theme::noticeFont());
    return QWidget::event(event);
}

void LicensesView::retranslate()
{
    // The engine version fills the %@ placeholder.
    m_credit->setText(L10n::tr(QStringLiteral("Motore di riproduzione: libVLC %@ di VideoLAN"),
                               AppInformationTexts::engineVersion()));
    m_buildNote->setText(L10n::tr(
        QStringLiteral("La riproduzione usa la libVLC del sistema, così come la distribuisce il suo pacchetto. I "
                       "componenti usati dall’app e le loro licenze sono descritti nelle note di terze parti.")));
    const QString sourceAddress = AppInformationTexts::engineSourceURL().toString();
    m_sourceLink->setText(L10n::tr(QStringLiteral("Licenza e codice sorgente di libVLC")));
    // The address appears only as tooltip and accessible description; the visible label stays a
    // translated phrase.
    m_sourceLink->setToolTip(sourceAddress);
    m_sourceLink->setAccessibleDescription(sourceAddress);

    m_disclosure->setText(L10n::tr(QStringLiteral("Componenti di terze parti")));
    m_disclosure->setAccessibleName(m_disclosure->text());
    const char *disclosureSymbol = m_noticesExpanded ? Symbols::name("chevron.down") : Symbols::name("chevron.forward");
    m_disclosure->setIcon(Symbols::icon(QString::fromLatin1(disclosureSymbol), Theme::mint()));

    const auto license = licenseText();
    // A missing, unreadable or non-UTF-8 licence shows a translated fallback line instead.
    m_license->setText(license ? *license : L10n::tr(QStringLiteral("Licenza non disponibile.")));
}
