/*
 * Builds the welcome screen as one column with a width limit, centred in a vertical scroll page:
 * the app's header, the language picker, the import panel in a rounded card, a note on storage
 * with the version, and two buttons that open information pages. Each translated label is recorded
 * with its key, so `retranslate` can set its text now and again on every language change. On each
 * resize the layout is first restored to its full size and made compact only if its content is
 * then taller than the view. While the library is busy the language picker is disabled. A focus
 * request made meanwhile is handed to the import-file button once the library is idle.
 */
#include "Screens/Welcome/PlaylistWelcomeView.h"

#include "Library/LibraryModel.h"
#include "Localization/L10n.h"
#include "Look/AccessibleRoles.h"
#include "Look/FormSection.h"
#include "Look/RoundedPanel.h"
#include "Look/ScrollPage.h"
#include "Look/Symbols.h"
#include "Look/TextBinding.h"
#include "Look/Theme.h"
#include "Screens/Information/AppInformationSheet.h"
#include "Screens/LanguagePicker/AppLanguagePicker.h"
#include "Screens/Welcome/PlaylistImportView.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The column never grows past this width; any extra width goes to the stretches beside it.
constexpr int kMaximumWidth = 540;
constexpr int kAppNamePixels = 42;
constexpr int kSpacing = 28;
constexpr int kHeaderSpacing = 16;
constexpr int kMargin = 24;
// A short window draws the screen tighter and leaves out the header's symbol.
constexpr int kCompactSpacing = 12;
constexpr int kCompactHeaderSpacing = 6;
constexpr int kCompactMargin = 12;
constexpr int kCompactAppNamePixels = 32;

// Flat buttons have no frame, so keyboard focus is shown by underlining the text. The 44-pixel
// minimum height keeps them easy to click and tap.
QPushButton *textButton(const char *objectName, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Theme::font(Theme::TextStyle::Subheadline));
    button->setMinimumHeight(44);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 0 4px; }"
                                         "QPushButton:focus { text-decoration: underline; }")
                              .arg(Theme::mint().name()));
    return button;
}

} // namespace

PlaylistWelcomeView::PlaylistWelcomeView(LibraryModel &library, QWidget *parent) : QWidget(parent), m_library(library)
{
    setObjectName(QStringLiteral("welcomeScreen"));
    setAutoFillBackground(true);
    // Created before the import panel, which receives it by reference. Its parent is the view, so
    // it lives as long as the view does.
    m_urlDraft = new TextBinding(this);

    auto *column = new QWidget;
    column->setMaximumWidth(kMaximumWidth);
    auto *stack = new QVBoxLayout(column);
    m_stack = stack;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kSpacing);
    // Stores the label with its untranslated key so `retranslate` can fill it in. It returns the
    // label, so the call can sit inside `addWidget`.
    const auto text = [&](const char *key, QLabel *label) {
        m_texts.append({label, key});
        return label;
    };

    // 1. The app.
    auto *header = new QVBoxLayout;
    m_header = header;
    header->setSpacing(kHeaderSpacing);
    auto *symbol = new QLabel(column);
    m_symbol = symbol;
    // Drawn once, at the device pixel ratio the view has at construction.
    symbol->setPixmap(
        Symbols::pixmap(QStringLiteral("antenna.radiowaves.left.and.right"), Theme::mint(), 44, devicePixelRatioF()));
    AccessibleRoles::markAsDecorative(symbol);
    m_appName = FormSection::makeLabel(Theme::systemFont(kAppNamePixels, QFont::Bold), Theme::primaryText(), column);
    m_appName->setObjectName(QStringLiteral("welcomeAppName"));
    m_appName->setWordWrap(false);
    // The app's name is set once and is not translated, so it is not among the recorded texts.
    m_appName->setText(QStringLiteral("Tolvarind IPTV"));
    header->addWidget(symbol, 0, Qt::AlignLeading);
    // Held to the leading edge by the layout: a label aligns Latin text to the left even in Arabic.
    header->addWidget(m_appName, 0, Qt::AlignLeading);
    header->addWidget(text(
        L10n::key("La tua playlist,\nil tuo spazio."),
        FormSection::makeLabel(Theme::font(Theme::TextStyle::Title2, QFont::DemiBold), Theme::primaryText(), column)));
    header->addWidget(
        text(L10n::key("Nessun contenuto incluso. Importa la tua playlist per trovare canali, film e "
                       "serie nelle categorie già presenti nel file."),
             FormSection::makeLabel(Theme::font(Theme::TextStyle::Body), Theme::secondaryText(), column)));
    stack->addLayout(header);

    // 2. The language.
    m_picker = new AppLanguagePicker(column);
    stack->addWidget(m_picker);

    // 3. The import panel.
    auto *card = new RoundedPanel(Theme::surface(), 22, column);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(20, 20, 20, 20);
    m_importPanel = new PlaylistImportView(library, *m_urlDraft, card);
    cardLayout->addWidget(m_importPanel);
    stack->addWidget(card);

    // 4. Where the list is kept.
    auto *note = new QVBoxLayout;
    note->setSpacing(8);
    auto *storage = new QHBoxLayout;
    storage->setSpacing(8);
    auto *drive = new QLabel(column);
    drive->setPixmap(Symbols::pixmap(QStringLiteral("internaldrive"), Theme::primaryText(), 16, devicePixelRatioF()));
    AccessibleRoles::markAsDecorative(drive);
    storage->addWidget(drive, 0, Qt::AlignVCenter);
    // A stretch factor of 1 gives the text all the row's spare width beside the fixed-size icon.
    storage->addWidget(text(L10n::key("La lista resta sul dispositivo"),
                            FormSection::makeLabel(Theme::font(Theme::TextStyle::Subheadline, QFont::Medium),
                                                   Theme::primaryText(), column)),
                       1);
    note->addLayout(storage);
    note->addWidget(
        text(L10n::key("La cache dura almeno 15 giorni. Puoi aggiornare o sostituire la playlist dalle "
                       "impostazioni; i video vengono riprodotti in streaming."),
             FormSection::makeLabel(Theme::font(Theme::TextStyle::Footnote), Theme::secondaryText(), column)));
    m_version = FormSection::makeLabel(Theme::font(Theme::TextStyle::Caption), Theme::secondaryText(), column);
    m_version->setObjectName(QStringLiteral("welcomeVersion"));
    m_version->setContentsMargins(0, 8, 0, 0);
    // Only the label is built from the name and the version; it is not recorded for `retranslate`,
    // so it keeps this text.
    m_version->setText(QStringLiteral("Tolvarind IPTV ") + L10n::version());
    m_version->setWordWrap(false);
    note->addWidget(m_version, 0, Qt::AlignLeading);
    stack->addLayout(note);

    // 5. The information pages.
    auto *links = new QHBoxLayout;
    links->setSpacing(24);
    m_privacy = textButton("openPrivacy", column);
    m_licenses = textButton("openLicenses", column);
    connect(m_privacy, &QPushButton::clicked, this,
            [this] { AppInformationSheet::present(AppInformationPage::privacy, this); });
    connect(m_licenses, &QPushButton::clicked, this,
            [this] { AppInformationSheet::present(AppInformationPage::licenses, this); });
    links->addWidget(m_privacy);
    links->addWidget(m_licenses);
    links->addStretch(1);
    stack->addLayout(links);
    stack->addStretch(1);

    // The column keeps its width limit and its leading edge, centred in whatever width there is.
    auto *content = new QWidget;
    m_content = content;
    auto *centring = new QHBoxLayout(content);
    m_centring = centring;
    centring->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    // With a stretch of 10 against two stretches of 1, the column takes almost all the width until
    // its maximum stops it. The two stretches then share what is left, which centres it. Example:
    // a window 1000 wide minus 24+24 of margin leaves 952; the column takes 540 and about 206 goes
    // to each side.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addStretch(1);
    centring->addWidget(column, 10);
    centring->addStretch(1);

    makeVerticalScrollPage(this, content, QStringLiteral("welcomeScrollArea"));

    connect(&library, &LibraryModel::isBusyChanged, this, [this](bool busy) {
        m_picker->setEnabled(!busy);
        if (!busy && m_focusImportWhenIdle) {
            m_focusImportWhenIdle = false;
            // Once the panel has enabled its buttons for the same change.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The view checks again that it still holds focus, so focus the user moved
                    // elsewhere meanwhile stays where it is.
                    if (hasFocus())
                        focusFirstControl();
                },
                Qt::QueuedConnection);
        }
    });
    // The signal reports only changes, so the picker's first state is taken from the library here.
    m_picker->setEnabled(!library.isBusy());
    retranslate();
}

void PlaylistWelcomeView::retranslate()
{
    // Keys are stored as UTF-8 byte strings and converted each time the language changes.
    for (const auto &[label, key] : std::as_const(m_texts))
        label->setText(L10n::tr(QString::fromUtf8(key)));
    m_privacy->setText(L10n::tr(QStringLiteral("Privacy")));
    m_licenses->setText(L10n::tr(QStringLiteral("Licenze")));
    // The accessible names are copied after the text is set, so they follow each language change.
    m_privacy->setAccessibleName(m_privacy->text());
    m_licenses->setAccessibleName(m_licenses->text());
}

void PlaylistWelcomeView::focusFirstControl()
{
    // The button is found by its object name inside the panel. If there is no such button, the
    // request is dropped.
    auto *importFile = m_importPanel->findChild<QWidget *>(QStringLiteral("importPlaylistFile"));
    if (!importFile)
        return;
    if (importFile->isEnabled()) {
        importFile->setFocus(Qt::OtherFocusReason);
        return;
    }
    // While the catalog works the button cannot take the keyboard: the screen holds it meanwhile
    // and hands it over once the work is done, unless the user has moved it elsewhere.
    setFocus(Qt::OtherFocusReason);
    m_focusImportWhenIdle = true;
}

void PlaylistWelcomeView::updateCompactness()
{
    // The height is measured in the full layout, so a window that has grown can return from
    // compact to full; measuring in the current layout would keep the screen compact for good.
    setCompact(false);
    QLayout *page = m_content->layout();
    // The height for the current width is used where possible, because wrapped labels grow taller
    // as the column narrows. Example: content that needs 700 pixels in a view 650 high makes the
    // screen compact.
    const int full =
        page->hasHeightForWidth() ? page->totalHeightForWidth(m_content->width()) : page->totalSizeHint().height();
    if (full > height())
        setCompact(true);
}

void PlaylistWelcomeView::setCompact(bool compact)
{
    m_compact = compact;
    m_symbol->setVisible(!compact);
    m_stack->setSpacing(compact ? kCompactSpacing : kSpacing);
    m_header->setSpacing(compact ? kCompactHeaderSpacing : kHeaderSpacing);
    const int margin = compact ? kCompactMargin : kMargin;
    m_centring->setContentsMargins(margin, margin, margin, margin);
    fitAppName();
}

void PlaylistWelcomeView::fitAppName()
{
    // One line, shrinking to three quarters of its size before it would be cut.
    const int available = m_appName->parentWidget()->width();
    const int largest = m_compact ? kCompactAppNamePixels : kAppNamePixels;
    int pixels = largest;
    // For 42 pixels the lower limit is 42*3/4 = 31. Sizes from 42 down to 32 are measured, and the
    // first that fits is kept; if none fits, the loop ends at 31 without measuring it. In compact
    // mode the sizes run from 32 down to 24.
    while (pixels > largest * 3 / 4) {
        if (QFontMetrics(Theme::systemFont(pixels, QFont::Bold)).horizontalAdvance(m_appName->text()) <= available)
            break;
        --pixels;
    }
    m_appName->setFont(Theme::systemFont(pixels, QFont::Bold));
}

void PlaylistWelcomeView::changeEvent(QEvent *event)
{
    // Labels are retranslated before the base class handles the event.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void PlaylistWelcomeView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Compactness depends on both the new height and the content's height at the new width, so it
    // is decided again on every resize. The app name is then fitted to the column's new width.
    updateCompactness();
    fitAppName();
}
