/*
 * Builds a scrolling privacy screen of titled sections, each a rounded card of wrapping labels
 * with hairlines between rows. Every translatable label is recorded in m_texts with its
 * untranslated key. retranslate sets each label's text from its key, once at construction and
 * again on each language change, so the texts follow the interface language without rebuilding
 * widgets. The content sits in a resizable scroll area with horizontal scrolling off, so labels
 * wrap to the view's width.
 */
#include "Views/PrivacyInformationView.h"

#include "App/L10n.h"
#include "Platform/Symbols.h"
#include "Views/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kCardRadius = 10;

// The rounded group that holds a section's rows, as a form draws it.
class SectionCard : public QWidget
{
public:
    explicit SectionCard(QWidget *parent) : QWidget(parent)
    {
        // Spacing is 0 because each row pads itself with its own margins and the hairlines
        // separate the rows.
        auto *rows = new QVBoxLayout(this);
        rows->setContentsMargins(16, 4, 16, 4);
        rows->setSpacing(0);
    }

    void addRow(QWidget *row)
    {
        // The cast relies on the constructor having installed a QVBoxLayout.
        auto *rows = static_cast<QVBoxLayout *>(layout());
        // Separators go only between rows: a card with three rows gets two.
        if (rows->count() > 0) {
            auto *separator = new QWidget(this);
            separator->setFixedHeight(1);
            separator->setAutoFillBackground(true);
            QPalette colours = separator->palette();
            // The hairline is the background colour lightened by a factor of 170.
            colours.setColor(QPalette::Window, Theme::background().lighter(170));
            separator->setPalette(colours);
            rows->addWidget(separator);
        }
        // Every row gets 10 px of padding above and below.
        row->setContentsMargins(0, 10, 0, 10);
        rows->addWidget(row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::surface());
        // Cards draw their own rounded background instead of relying on autofill.
        painter.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    }
};

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette colours = widget->palette();
    // Only the Active and Inactive groups are set; the Disabled colour stays as the palette gives
    // it.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        colours.setColor(group, QPalette::WindowText, colour);
    widget->setPalette(colours);
}

QLabel *makeLabel(const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text shows translated strings literally, never as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // AlignLeading follows the layout direction, so text starts on the right in right-to-left
    // layouts.
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label->setFont(font);
    setTextColour(label, colour);
    return label;
}

} // namespace

PrivacyInformationView::PrivacyInformationView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("privacyInformationScreen"));
    // Autofill with the Window role paints the screen background.
    setAutoFillBackground(true);
    {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Theme::background());
        setPalette(colours);
    }

    // The content widget has no parent yet; setWidget on the scroll area later takes it over.
    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("privacyContent"));
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(20, 12, 20, 24);
    sections->setSpacing(0);

    const QFont headerFont = Theme::font(Theme::TextStyle::Footnote, QFont::DemiBold);
    const QFont bodyFont = Theme::font(Theme::TextStyle::Body);
    // Labels start without text, because retranslate fills each recorded label from its key at the
    // end of construction.
    const auto addSection = [&](const char *header) {
        QLabel *title = makeLabel(headerFont, Theme::secondaryText(), content);
        title->setContentsMargins(16, 18, 16, 6);
        m_texts.append({title, header});
        sections->addWidget(title);
        auto *card = new SectionCard(content);
        sections->addWidget(card);
        return card;
    };
    // Bodies default to primary text; the last note of the backup section passes secondary text
    // instead.
    const auto addBody = [&](SectionCard *card, const char *key, const QColor &colour = Theme::primaryText()) {
        QLabel *body = makeLabel(bodyFont, colour, card);
        m_texts.append({body, key});
        card->addRow(body);
    };

    SectionCard *device = addSection(L10n::key("Dati sul dispositivo"));
    addBody(device,
            L10n::key("Il catalogo, gli indirizzi della playlist e i preferiti sono salvati sul dispositivo. "
                      "Gli indirizzi possono contenere le credenziali del servizio che hai scelto."));

    SectionCard *services = addSection(L10n::key("Servizi esterni"));
    addBody(services,
            L10n::key("Per scaricare playlist, loghi e video, l’app contatta i server indicati dalle tue sorgenti. "
                      "Questi server ricevono le richieste di rete, il tuo indirizzo IP e le eventuali credenziali "
                      "incluse negli indirizzi. Il trattamento di questi dati dipende dai rispettivi gestori."));

    SectionCard *tracking = addSection(L10n::key("Nessun tracciamento"));
    addBody(tracking,
            L10n::key("Tolvarind IPTV non include pubblicità, analytics o un servizio backend proprio. Non "
                      "richiede un account Tolvarind IPTV e non invia il catalogo allo sviluppatore."));

    SectionCard *backup = addSection(L10n::key("Backup e rimozione"));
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
        // The caption and control row are stacked with 6 px between them and no margins of their
        // own, so the card row's padding applies.
        auto *stack = new QVBoxLayout(where);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        QLabel *settings = makeLabel(Theme::font(Theme::TextStyle::Caption), Theme::secondaryText(), where);
        m_texts.append({settings, L10n::key("Impostazioni")});
        stack->addWidget(settings);
        auto *control = new QHBoxLayout();
        control->setContentsMargins(0, 0, 0, 0);
        control->setSpacing(8);
        auto *symbol = new QLabel(where);
        // The trash symbol is 18 px, rendered at the widget's pixel ratio as it is at
        // construction.
        symbol->setPixmap(platform::Symbols::pixmap(QStringLiteral("trash"), Theme::mint(), 18, devicePixelRatioF()));
        QLabel *remove = makeLabel(bodyFont, Theme::primaryText(), where);
        // Not wrapping keeps the label on one line beside its symbol, and the stretch pushes both
        // toward the leading edge.
        remove->setWordWrap(false);
        m_texts.append({remove, L10n::key("Rimuovi playlist")});
        control->addWidget(symbol);
        control->addWidget(remove);
        control->addStretch(1);
        stack->addLayout(control);
        backup->addRow(where);
    }
    addBody(backup, L10n::key("Rimuove il catalogo, l’indirizzo salvato e i preferiti da questo dispositivo."),
            Theme::secondaryText());
    // The trailing stretch keeps the sections at the top when the content is shorter than the
    // viewport.
    sections->addStretch(1);

    auto *scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("privacyScrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    // A resizable widget takes the viewport's width, which is what lets the word-wrapped labels
    // wrap.
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidget(content);
    // With both the viewport and the content transparent, the screen's own background shows
    // through.
    scrollArea->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea);

    retranslate();
}

QString PrivacyInformationView::navigationTitle() const
{
    // The title is looked up on each call, so it follows the current language.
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
    // Keys are read as UTF-8 before lookup, which keeps characters such as the typographic
    // apostrophe intact.
    for (const auto &[label, key] : std::as_const(m_texts))
        label->setText(L10n::tr(QString::fromUtf8(key)));
}
