/*
 * Builds the privacy page as a scroll page of form sections: on-device data, external servers, no
 * tracking, and backup and removal, each with a header and body paragraphs. Every label is
 * recorded in m_texts together with its untranslated key. retranslate() sets each label's text
 * from L10n::tr of that key, once at construction and again on each language change. The sections
 * appear in the order the construction code adds them.
 */
#include "Screens/Information/PrivacyInformationView.h"

#include "Localization/L10n.h"
#include "Look/AccessibleRoles.h"
#include "Look/FormSection.h"
#include "Look/ScrollPage.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

PrivacyInformationView::PrivacyInformationView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("privacyInformationScreen"));
    setAutoFillBackground(true);
    {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Theme::background());
        setPalette(colours);
    }

    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("privacyContent"));
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(20, 12, 20, 24);
    sections->setSpacing(0);

    const QFont bodyFont = Theme::font(Theme::TextStyle::Body);
    // Shows the section's header and records it for translation, then appends the section below
    // the ones already added.
    const auto addSection = [&](const char *header) {
        auto *section = new FormSection(content);
        section->header()->show();
        // The key is kept as a const char* for the view's life, so it must point to text that
        // lasts as long, as these string literals do.
        m_texts.append({section->header(), header});
        sections->addWidget(section);
        return section;
    };
    // Body text defaults to the primary colour; the closing removal note passes the secondary
    // colour instead.
    const auto addBody = [&](FormSection *section, const char *key, const QColor &colour = Theme::primaryText()) {
        QLabel *body = FormSection::makeLabel(bodyFont, colour, section);
        m_texts.append({body, key});
        section->addRow(body);
    };

    FormSection *device = addSection(L10n::key("Dati sul dispositivo"));
    addBody(device,
            L10n::key("Il catalogo, gli indirizzi della playlist e i preferiti sono salvati sul dispositivo. "
                      "Gli indirizzi possono contenere le credenziali del servizio che hai scelto."));

    FormSection *services = addSection(L10n::key("Servizi esterni"));
    addBody(services,
            L10n::key("Per scaricare playlist, loghi e video, l’app contatta i server indicati dalle tue sorgenti. "
                      "Questi server ricevono le richieste di rete, il tuo indirizzo IP e le eventuali credenziali "
                      "incluse negli indirizzi. Il trattamento di questi dati dipende dai rispettivi gestori."));

    FormSection *tracking = addSection(L10n::key("Nessun tracciamento"));
    addBody(tracking,
            L10n::key("Tolvarind IPTV non include pubblicità, analytics o un servizio backend proprio. Non "
                      "richiede un account Tolvarind IPTV e non invia il catalogo allo sviluppatore."));

    FormSection *backup = addSection(L10n::key("Backup e rimozione"));
    addBody(backup,
            L10n::key("Il catalogo, l’indirizzo salvato e i preferiti sono esclusi dal backup di iOS. La "
                      "preferenza della lingua è salvata nelle impostazioni dell’app, gestite da iOS."));
    addBody(backup,
            L10n::key("Il catalogo rimane sul dispositivo. Dopo 15 giorni l’app prova ad aggiornarlo alla "
                      "riapertura; se il server non risponde, conserva la copia precedente. La cache contiene "
                      "la lista, non i video."));
    {
        // Where the removal control is found: "Impostazioni" above the control's own label.
        auto *where = new QWidget(backup);
        auto *stack = new QVBoxLayout(where);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        QLabel *settings =
            FormSection::makeLabel(Theme::font(Theme::TextStyle::Caption), Theme::secondaryText(), where);
        m_texts.append({settings, L10n::key("Impostazioni")});
        stack->addWidget(settings);
        auto *control = new QHBoxLayout();
        control->setContentsMargins(0, 0, 0, 0);
        control->setSpacing(8);
        auto *symbol = new QLabel(where);
        symbol->setPixmap(Symbols::pixmap(QStringLiteral("trash"), Theme::mint(), 18, devicePixelRatioF()));
        AccessibleRoles::markAsDecorative(symbol);
        QLabel *remove = FormSection::makeLabel(bodyFont, Theme::primaryText(), where);
        // Kept on one line beside its symbol; the stretch after them takes the remaining width.
        remove->setWordWrap(false);
        m_texts.append({remove, L10n::key("Rimuovi playlist")});
        control->addWidget(symbol);
        control->addWidget(remove);
        control->addStretch(1);
        stack->addLayout(control);
        backup->addRow(where);
    }
    // Added after the control row, so it reads as the description of the control shown above it.
    addBody(backup, L10n::key("Rimuove il catalogo, l’indirizzo salvato e i preferiti da questo dispositivo."),
            Theme::secondaryText());
    // Keeps the sections at the top when they are shorter than the scroll area.
    sections->addStretch(1);

    makeVerticalScrollPage(this, content, QStringLiteral("privacyScrollArea"));

    retranslate();
}

QString PrivacyInformationView::navigationTitle() const
{
    // Translated on each call, so a container that asks again after a language change gets the new
    // title.
    return L10n::tr(QStringLiteral("Privacy"));
}

void PrivacyInformationView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void PrivacyInformationView::retranslate()
{
    // Each recorded label gets its text again from the stored key, decoded as UTF-8 before the
    // lookup; iterating a const view leaves m_texts unchanged.
    for (const auto &[label, key] : std::as_const(m_texts))
        label->setText(L10n::tr(QString::fromUtf8(key)));
}
