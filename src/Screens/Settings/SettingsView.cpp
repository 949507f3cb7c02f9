/*
 * Builds the settings page as a scrolling column of form sections: identity, language, playlist
 * source and import, cached catalog, last notice, removal, in-car information and about. While
 * building, each translatable label and each section's header and footer key are recorded, so
 * retranslate() can reset every text from its key and then call update(). update() refills values,
 * row visibility and enabled states from the library model and runs again on each of four library
 * signals. Removal passes through a window-modal confirmation kept in m_confirmation, and the
 * about buttons push pages onto the enclosing navigation stack.
 */
#include "Screens/Settings/SettingsView.h"

#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "Look/AccessibleRoles.h"
#include "Look/FormSection.h"
#include "Look/NavigationStack.h"
#include "Look/ScrollPage.h"
#include "Look/Symbols.h"
#include "Look/TextBinding.h"
#include "Look/Theme.h"
#include "Look/WindowModalWarning.h"
#include "Screens/Information/LicensesView.h"
#include "Screens/Information/PrivacyInformationView.h"
#include "Screens/LanguagePicker/AppLanguagePicker.h"
#include "Screens/Welcome/PlaylistImportView.h"
#include "Services/PlaylistDownload.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// A row of a label and its value, the value on the trailing side.
QWidget *labelledRow(QLabel *&label, QLabel *&value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    label = FormSection::makeLabel(Theme::font(Theme::TextStyle::Body), Theme::primaryText(), row);
    value = FormSection::makeLabel(Theme::font(Theme::TextStyle::Body), Theme::secondaryText(), row);
    value->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // The value can be selected with the mouse, so a shown host or count can be copied.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label takes all spare width (stretch 1), pushing the value to the trailing edge, which
    // is the left edge in right-to-left layouts.
    layout->addWidget(label, 1);
    layout->addWidget(value, 0);
    return row;
}

// A text button that fills its row, in the tint or in red for what destroys.
QPushButton *rowButton(const char *objectName, const QColor &colour, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(32);
    button->setIconSize(QSize(20, 20));
    // Text is left-aligned with no padding, in the given colour as #rrggbb (colour.name() drops
    // alpha); a disabled button turns translucent white whatever its colour, and keyboard focus
    // shows as an underline.
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0; color: %1; }"
                                         "QPushButton:disabled { color: rgba(255, 255, 255, 90); }"
                                         "QPushButton:focus { text-decoration: underline; }")
                              .arg(colour.name()));
    return button;
}

// Day and abbreviated month, with or without the year, as each language of the app writes them.
// Qt has no format built from fields, and its long formats carry words that belong to the year
// ("de" in Spanish and Portuguese, "г." in Russian), so cutting the year out of them leaves those behind.
struct DayMonthFormats
{
    QLocale::Language language;
    // Pattern for the day and month alone; the next field adds the year. Both are UTF-8, since
    // several hold non-Latin characters.
    const char *withoutYear;
    const char *withYear;
};

// Looked up by language alone, so every country of a listed language gets the same pattern; MMM is
// the abbreviated month name and text in single quotes is literal.
constexpr DayMonthFormats kDayMonthFormats[] = {
    {QLocale::English, "MMM d", "MMM d, yyyy"},   {QLocale::Chinese, "M月d日", "yyyy年M月d日"},
    {QLocale::Hindi, "d MMM", "d MMM yyyy"},      {QLocale::Spanish, "d MMM", "d MMM yyyy"},
    {QLocale::Arabic, "d MMM", "d MMM yyyy"},     {QLocale::French, "d MMM", "d MMM yyyy"},
    {QLocale::Bengali, "d MMM", "d MMM, yyyy"},   {QLocale::Portuguese, "d 'de' MMM", "d 'de' MMM 'de' yyyy"},
    {QLocale::Indonesian, "d MMM", "d MMM yyyy"}, {QLocale::Urdu, "d MMM", "d MMM، yyyy"},
    {QLocale::Italian, "d MMM", "d MMM yyyy"},    {QLocale::Korean, "MMM d일", "yyyy년 MMM d일"},
    {QLocale::German, "d. MMM", "d. MMM yyyy"},   {QLocale::Russian, "d MMM", "d MMM yyyy 'г'."},
    {QLocale::Turkish, "d MMM", "d MMM yyyy"},
};

// Any other language: its long date format without the weekday, the month abbreviated, the year
// kept only when asked for.
QString derivedDateFormat(const QLocale &locale, bool withYear)
{
    // For a long format such as "dddd d MMMM yyyy": the weekday step leaves "d MMMM yyyy", the
    // month step "d MMM yyyy", and without the year the result is "d MMM".
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Three or four d's are the weekday name, with an optional trailing comma and spaces; one or
    // two d's, the day number, do not match.
    static const QRegularExpression weekday(QStringLiteral("d{3,4}[,،]?\\s*"));
    format.remove(weekday);
    // MMMM, the full month name, becomes the abbreviation.
    format.replace(QRegularExpression(QStringLiteral("M{4}")), QStringLiteral("MMM"));
    if (!withYear) {
        // Takes the year letters together with separators before them and any space, dot or year
        // marker character after them, so no dangling punctuation is left.
        static const QRegularExpression year(QStringLiteral("[\\s,.،/-]*y+[\\s.年년г]*"));
        format.remove(year);
    }
    // Trimming removes spaces left at either end, for example when the weekday stood last.
    return format.trimmed();
}

QString dateFormat(const QLocale &locale, bool withYear)
{
    // The first of the fifteen entries whose language matches wins; a language not in the table
    // falls through to the derived format.
    for (const DayMonthFormats &formats : kDayMonthFormats) {
        if (formats.language == locale.language())
            return QString::fromUtf8(withYear ? formats.withYear : formats.withoutYear);
    }
    return derivedDateFormat(locale, withYear);
}

} // namespace

SettingsView::SettingsView(LibraryModel &library, QWidget *parent) : QWidget(parent), m_library(library)
{
    setObjectName(QStringLiteral("settingsView"));
    // Created before the import panel, which takes a reference to it; confirmRemoval also clears
    // it.
    m_urlDraft = new TextBinding(this);

    // Built without a parent and handed to makeVerticalScrollPage at the end of the constructor.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(0);
    // The header and footer pointers are stored, not copied, so they must stay valid for the life
    // of the view; a null pointer means no header or footer, and retranslate() then sets an empty
    // string.
    const auto addSection = [&](const char *header, const char *footer) {
        auto *section = new FormSection(content);
        m_sections.append({section, {header, footer}});
        column->addWidget(section);
        return section;
    };
    // Registers a label with its key for retranslate() and returns the label so it can be added
    // inline.
    const auto text = [&](const char *key, QLabel *label) {
        m_texts.append({label, key});
        return label;
    };
    // A label and its value added to a section; the value is found by its identifier when it has one.
    const auto valueRow = [&](FormSection *section, const char *key, QLabel *&value, const char *objectName) {
        // The row is built without a parent and becomes the section's through addRow; a null
        // objectName leaves the value unnamed, as for the minimum duration.
        QLabel *label = nullptr;
        QWidget *row = labelledRow(label, value, nullptr);
        if (objectName)
            value->setObjectName(QString::fromLatin1(objectName));
        // Only the label is translated from a key; the value is filled by update().
        text(key, label);
        section->addRow(row);
        return row;
    };
    const QFont body = Theme::font(Theme::TextStyle::Body);

    // 1. Who we are.
    {
        FormSection *section = addSection(nullptr, nullptr);
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(14);
        auto *symbol = new QLabel(row);
        symbol->setPixmap(Symbols::pixmap(QStringLiteral("antenna.radiowaves.left.and.right"), Theme::mint(),
                                          Theme::pixelSize(Theme::TextStyle::LargeTitle) + 6, devicePixelRatioF()));
        AccessibleRoles::markAsDecorative(symbol);
        auto *names = new QVBoxLayout;
        names->setSpacing(4);
        auto *name =
            FormSection::makeLabel(Theme::font(Theme::TextStyle::Title2, QFont::Bold), Theme::primaryText(), row);
        // The app name is set once and is not among the registered texts, so it never changes with
        // the language.
        name->setText(QStringLiteral("Tolvarind IPTV"));
        m_tagline =
            text(L10n::key("La tua playlist. Il tuo spazio."),
                 FormSection::makeLabel(Theme::font(Theme::TextStyle::Subheadline), Theme::secondaryText(), row));
        names->addWidget(name, 0, Qt::AlignLeading);
        names->addWidget(m_tagline);
        layout->addWidget(symbol, 0, Qt::AlignVCenter);
        layout->addLayout(names, 1);
        section->addRow(row);
    }

    // 2. Language.
    {
        FormSection *section =
            addSection(nullptr,
                       L10n::key("Scegli la lingua dell’app. I nomi e le categorie della playlist restano "
                                 "invariati."));
        // Its enabled state follows the library's busy flag in update().
        m_picker = new AppLanguagePicker;
        section->addRow(m_picker);
    }

    // 3. Playlist: where it comes from, and the panel that replaces it.
    {
        FormSection *section = addSection(L10n::key("Playlist"), nullptr);
        valueRow(section, L10n::key("Sorgente"), m_source, "playlistSource");
        // The import panel shares the library and the same URL draft that removal clears.
        m_importPanel = new PlaylistImportView(library, *m_urlDraft);
        section->addRow(m_importPanel);
    }

    // 4. The cached catalog.
    {
        m_cacheSection = addSection(L10n::key("Catalogo in cache"),
                                    L10n::key("Il catalogo rimane sul dispositivo. Dopo 15 giorni l’app prova ad "
                                              "aggiornarlo alla riapertura; se il server non risponde, conserva la "
                                              "copia precedente. La cache contiene la lista, non i video."));
        valueRow(m_cacheSection, L10n::key("Contenuti"), m_channelCount, "cachedChannelCount");
        valueRow(m_cacheSection, L10n::key("Categorie"), m_categoryCount, "cachedCategoryCount");
        valueRow(m_cacheSection, L10n::key("Durata minima"), m_minimumDuration, nullptr);
        // The two rows are kept so update() can hide them while there is no import time or no
        // source URL.
        m_lastUpdateRow = valueRow(m_cacheSection, L10n::key("Ultimo aggiornamento"), m_lastUpdate, "lastUpdate");
        m_nextCheckRow = valueRow(m_cacheSection, L10n::key("Prossimo controllo"), m_nextCheck, "nextCheck");

        m_reload = rowButton("forceReload", Theme::mint(), nullptr);
        m_reload->setIcon(Symbols::icon(QStringLiteral("arrow.clockwise"), Theme::mint()));
        // The button is enabled only when a source URL exists and the library is not busy (see
        // update()).
        connect(m_reload, &QPushButton::clicked, this, [this] { m_library.refresh(std::nullopt); });
        m_cacheSection->addRow(m_reload);
    }

    // 5. The last success message.
    {
        // The section is hidden by update() whenever the library has no notice.
        m_noticeSection = addSection(nullptr, nullptr);
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto *symbol = new QLabel(row);
        symbol->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.circle"), Theme::mint(), 18, devicePixelRatioF()));
        AccessibleRoles::markAsDecorative(symbol);
        m_notice = FormSection::makeLabel(Theme::font(Theme::TextStyle::Subheadline), Theme::mint(), row);
        m_notice->setObjectName(QStringLiteral("settingsNotice"));
        // AlignTop keeps the symbol level with the first line when the notice wraps onto several.
        layout->addWidget(symbol, 0, Qt::AlignTop);
        layout->addWidget(m_notice, 1);
        m_noticeSection->addRow(row);
    }

    // 6. Removal.
    {
        m_removeSection = addSection(
            nullptr, L10n::key("Rimuove il catalogo, l’indirizzo salvato e i preferiti da questo dispositivo."));
        // The same red colours the text and the icon; a disabled button greys its text through the
        // style sheet from rowButton.
        const QColor red(255, 105, 97);
        m_remove = rowButton("removePlaylist", red, nullptr);
        m_remove->setIcon(Symbols::icon(QStringLiteral("trash"), red));
        // A click only opens the confirmation; nothing is removed here.
        connect(m_remove, &QPushButton::clicked, this, &SettingsView::confirmRemoval);
        m_removeSection->addRow(m_remove);
    }

    // 7. In the car.
    {
        FormSection *section = addSection(L10n::key("In auto"), nullptr);
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto *symbol = new QLabel(row);
        symbol->setPixmap(Symbols::pixmap(QStringLiteral("car.side"), Theme::mint(), 20, devicePixelRatioF()));
        AccessibleRoles::markAsDecorative(symbol);
        layout->addWidget(symbol, 0, Qt::AlignVCenter);
        layout->addWidget(
            text(L10n::key("Video a veicolo parcheggiato"), FormSection::makeLabel(body, Theme::primaryText(), row)),
            1);
        section->addRow(row);
        section->addRow(
            text(L10n::key("Tolvarind IPTV compare su CarPlay nelle auto che supportano la riproduzione "
                           "video. Seleziona un contenuto dal catalogo dell’auto: iOS e il veicolo "
                           "gestiscono la disponibilità del video durante la sosta. Su auto senza supporto "
                           "video l’icona non viene mostrata."),
                 FormSection::makeLabel(Theme::font(Theme::TextStyle::Subheadline), Theme::secondaryText(), nullptr)));
    }

    // 8. About.
    {
        FormSection *section = addSection(L10n::key("Informazioni"), nullptr);
        m_version = FormSection::makeLabel(body, Theme::primaryText(), nullptr);
        m_version->setObjectName(QStringLiteral("settingsVersion"));
        section->addRow(m_version);
        m_privacy = rowButton("openPrivacy", Theme::primaryText(), nullptr);
        m_privacy->setIcon(Symbols::icon(QStringLiteral("hand.raised"), Theme::mint()));
        // Each click builds a new page; openPage() deletes it when there is no stack to take it.
        connect(m_privacy, &QPushButton::clicked, this, [this] { openPage(new PrivacyInformationView); });
        section->addRow(m_privacy);
        m_licenses = rowButton("openLicenses", Theme::primaryText(), nullptr);
        m_licenses->setIcon(Symbols::icon(QStringLiteral("doc.text"), Theme::mint()));
        connect(m_licenses, &QPushButton::clicked, this, [this] { openPage(new LicensesView); });
        section->addRow(m_licenses);
    }
    // The trailing stretch keeps the sections packed at the top when the page is taller than its
    // content.
    column->addStretch(1);

    makeVerticalScrollPage(this, content, QStringLiteral("settingsScrollArea"));

    // Each of these four signals reruns the whole of update().
    connect(&library, &LibraryModel::snapshotChanged, this, &SettingsView::update);
    connect(&library, &LibraryModel::isBusyChanged, this, &SettingsView::update);
    connect(&library, &LibraryModel::noticeChanged, this, &SettingsView::update);
    connect(&library, &LibraryModel::sourceURLChanged, this, &SettingsView::update);
    // retranslate() sets every text and ends with update(), so the view is complete before it is
    // first shown.
    retranslate();
}

SettingsView::~SettingsView()
{
    if (m_confirmation)
        m_confirmation->close();
}

QString SettingsView::sourceName() const
{
    // A URL with a non-empty host wins, shown in forced left-to-right form so it reads correctly
    // inside right-to-left text; channels with no such host count as a local file; otherwise there
    // is no playlist.
    if (const std::optional<WebURL> &source = m_library.sourceURL(); source && !source->host().isEmpty())
        return L10n::leftToRight(source->host());
    if (m_library.snapshot().channelCount != 0)
        return L10n::tr(QStringLiteral("File locale"));
    return L10n::tr(QStringLiteral("Nessuna playlist"));
}

QString SettingsView::lastUpdateText(const QDateTime &date, const QLocale &locale)
{
    // The time is converted to local time first; the date part leaves out the year and the
    // locale's short time follows after a single space.
    const QDateTime local = date.toLocalTime();
    return locale.toString(local, dateFormat(locale, false)) + u' ' +
        locale.toString(local.time(), locale.timeFormat(QLocale::ShortFormat));
}

QString SettingsView::nextCheckText(const QDateTime &date, const QLocale &locale)
{
    // Unlike the last update, the next check shows the year and no time.
    return locale.toString(date.toLocalTime(), dateFormat(locale, true));
}

void SettingsView::update()
{
    const LibrarySnapshot &snapshot = m_library.snapshot();
    const bool busy = m_library.isBusy();
    const QLocale locale = AppLanguage::shared().locale();

    m_source->setText(sourceName());
    m_channelCount->setText(L10n::number(snapshot.channelCount));
    m_categoryCount->setText(L10n::number(snapshot.categories.size()));
    m_minimumDuration->setText(L10n::tr(QStringLiteral("15 giorni")));
    // The last update row needs an import time; the next check row also needs a source URL, so a
    // catalog from a local file shows none.
    m_cacheSection->setRowVisible(m_lastUpdateRow, snapshot.importedAt.has_value());
    m_cacheSection->setRowVisible(m_nextCheckRow, snapshot.importedAt && m_library.sourceURL());
    // Without an import time the two texts keep their old values, but their rows are hidden.
    if (snapshot.importedAt) {
        m_lastUpdate->setText(lastUpdateText(*snapshot.importedAt, locale));
        // The next check is the import time plus PlaylistDownload::kFreshSeconds.
        m_nextCheck->setText(nextCheckText(snapshot.importedAt->addSecs(PlaylistDownload::kFreshSeconds), locale));
    }
    m_reload->setEnabled(!busy && m_library.sourceURL().has_value());

    m_noticeSection->setVisible(m_library.notice().has_value());
    // The notice is stored untranslated and translated each time it is shown, so it follows a
    // language change.
    if (const auto &notice = m_library.notice())
        m_notice->setText(L10n::tr(*notice));
    // Removal is offered when there is a catalog or a saved address, so a saved address with an
    // empty catalog can still be removed.
    m_removeSection->setVisible(snapshot.channelCount > 0 || m_library.sourceURL());
    // While the library is busy, removal and the language picker stay visible but disabled.
    m_remove->setEnabled(!busy);
    m_picker->setEnabled(!busy);
}

void SettingsView::retranslate()
{
    NavigationItem::of(this)->setTitle(L10n::tr(QStringLiteral("Impostazioni")));
    // std::as_const keeps the range-for from detaching the implicitly shared list.
    for (const auto &[label, key] : std::as_const(m_texts))
        label->setText(L10n::tr(QString::fromUtf8(key)));
    for (const auto &[section, texts] : std::as_const(m_sections)) {
        section->setHeader(texts.first ? L10n::tr(QString::fromUtf8(texts.first)) : QString());
        section->setFooter(texts.second ? L10n::tr(QString::fromUtf8(texts.second)) : QString());
    }
    m_reload->setText(L10n::tr(QStringLiteral("Ricarica ora")));
    m_remove->setText(L10n::tr(QStringLiteral("Rimuovi playlist")));
    // The %@ placeholder is filled with L10n::version().
    m_version->setText(L10n::tr(QStringLiteral("Versione %@ · iPhone e iPad"), L10n::version()));
    m_privacy->setText(L10n::tr(QStringLiteral("Privacy")));
    m_licenses->setText(L10n::tr(QStringLiteral("Licenze")));
    // Accessible names are copied from the texts just set, so screen readers follow the language
    // too.
    for (QPushButton *button : {m_reload, m_remove, m_privacy, m_licenses})
        button->setAccessibleName(button->text());
    // The source name, counts and dates are translated in update(), so it must run after each
    // language change.
    update();
}

void SettingsView::confirmRemoval()
{
    // A click while a confirmation is already open does nothing, so at most one dialog exists.
    if (m_confirmation)
        return;
    QMessageBox *dialog = windowModalWarning("removalConfirmation", this);
    dialog->setWindowTitle(L10n::tr(QStringLiteral("Rimuovere la playlist?")));
    dialog->setText(L10n::tr(QStringLiteral("Rimuovere la playlist?")));
    dialog->setInformativeText(
        L10n::tr(QStringLiteral("La riproduzione verrà interrotta e il catalogo, l’indirizzo salvato e i preferiti "
                                "saranno rimossi. Potrai importare una nuova playlist in seguito.")));
    QPushButton *remove = dialog->addButton(L10n::tr(QStringLiteral("Rimuovi playlist")), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmRemovePlaylist"));
    QPushButton *cancel = dialog->addButton(L10n::tr(QStringLiteral("Annulla")), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so neither Enter nor Escape removes
    // anything.
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    // Connected with this view as context, so removal runs only from the destructive button while
    // the view exists.
    connect(remove, &QPushButton::clicked, this, [this] {
        // The draft goes first: the address it may hold is about to be wiped with the catalog.
        m_urlDraft->setText(QString());
        m_library.removePlaylist();
    });
    // Kept so a second click is ignored and the destructor can close the dialog.
    m_confirmation = dialog;
    // open() shows the dialog window-modal and returns at once, without blocking in a local event
    // loop.
    dialog->open();
}

void SettingsView::openPage(QWidget *page)
{
    // The page goes onto the nearest enclosing navigation stack; with none, nothing owns the page,
    // so it is deleted.
    if (NavigationStack *stack = NavigationStack::containing(this))
        stack->push(page);
    else
        delete page;
}

void SettingsView::changeEvent(QEvent *event)
{
    // Texts are rebuilt on a language change before the base class handles the event.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
