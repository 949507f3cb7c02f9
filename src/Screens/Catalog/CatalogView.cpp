/*
 * Assembles the catalog screen and wires its parts together. The filter text and the picked kind
 * flow into CategoryGridModel, and each model reset updates the count label and chooses between
 * the grid and the empty state. Library snapshots feed the header totals and the model's
 * categories. The view watches its top-level window through an event filter, so width changes flip
 * the compact flag that the navigation bar reads. It also scrolls cards into sight when the grid
 * asks.
 */
#include "Screens/Catalog/CatalogView.h"

#include "Library/LibraryModel.h"
#include "Localization/L10n.h"
#include "Look/EmptyLibraryView.h"
#include "Look/NavigationStack.h"
#include "Look/Theme.h"
#include "Screens/Catalog/CatalogFilterField.h"
#include "Screens/Catalog/CatalogHeaderCard.h"
#include "Screens/Catalog/CatalogKindPicker.h"
#include "Screens/Catalog/CategoryGridModel.h"
#include "Screens/Catalog/CategoryGridView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

CatalogView::CatalogView(LibraryModel &library, QWidget *parent) : QWidget(parent), m_library(library)
{
    setObjectName(QStringLiteral("catalogView"));
    // autoFillBackground paints the palette's Window role, which is set to the theme background
    // just below.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Theme::background());
    setPalette(background);

    m_model = new CategoryGridModel(this);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("catalogScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A click in the column (on the clear button, between cards) must not move the focus to the
    // scrolling frame; the grid brings the card the keyboard reaches into sight itself.
    m_scroll->setFocusPolicy(Qt::NoFocus);

    // No parent yet; setWidget below hands the widget to the scroll area, which then owns it.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("catalogContent"));

    m_filter = new CatalogFilterField(m_content);
    m_header = new CatalogHeaderCard(m_content);
    m_picker = new CatalogKindPicker(m_content);

    auto *sectionRow = new QWidget(m_content);
    sectionRow->setObjectName(QStringLiteral("categorySectionRow"));
    m_sectionTitle = new QLabel(sectionRow);
    m_sectionTitle->setObjectName(QStringLiteral("categorySectionTitle"));
    m_sectionTitle->setFont(Theme::font(Theme::TextStyle::Title3, QFont::Bold));
    m_count = new QLabel(sectionRow);
    m_count->setObjectName(QStringLiteral("categoryCount"));
    m_count->setFont(Theme::monospacedDigits(Theme::font(Theme::TextStyle::Subheadline)));
    QPalette secondary = m_count->palette();
    secondary.setColor(QPalette::WindowText, Theme::secondaryText());
    m_count->setPalette(secondary);
    auto *section = new QHBoxLayout(sectionRow);
    section->setContentsMargins(0, 0, 0, 0);
    section->addWidget(m_sectionTitle, 0, Qt::AlignVCenter);
    section->addStretch(1);
    section->addWidget(m_count, 0, Qt::AlignVCenter);

    m_grid = new CategoryGridView(*m_model, m_content);
    m_empty =
        new EmptyLibraryView(QString(), QString(), QString::fromLatin1(EmptyLibraryView::kDefaultIcon), m_content);
    m_empty->setObjectName(QStringLiteral("catalogEmptyState"));
    // Keeps the empty state a visible block while the grid is hidden.
    m_empty->setMinimumHeight(240);

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(kSpacing);
    column->addWidget(m_filter);
    column->addWidget(m_header);
    column->addWidget(m_picker);
    column->addWidget(sectionRow);
    column->addWidget(m_grid);
    column->addWidget(m_empty);
    // The trailing stretch keeps the column packed at the top when its content is shorter than the
    // viewport.
    column->addStretch(1);
    m_scroll->setWidget(m_content);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    connect(m_filter, &CatalogFilterField::textChanged, m_model, &CategoryGridModel::setFilterText);
    // Header and model both follow the picker; the model's kind is the one kind() reports.
    connect(m_picker, &CatalogKindPicker::kindChanged, this, [this](MediaKind kind) {
        m_header->setKind(kind);
        m_model->setKind(kind);
    });
    // Any model reset recounts the cards and swaps between grid and empty state.
    connect(m_model, &QAbstractItemModel::modelReset, this, &CatalogView::showCards);
    connect(m_grid, &CategoryGridView::cardActivated, this,
            [this](const QModelIndex &index) { Q_EMIT categorySelected(m_model->category(index.row())); });
    connect(m_grid, &CategoryGridView::cardToReveal, this, [this](const QModelIndex &index) {
        // Once the layouts the same change posted have run, so the card is measured where it lands.
        QMetaObject::invokeMethod(
            this, [this, card = QPersistentModelIndex(index)] { reveal(card); }, Qt::QueuedConnection);
    });

    // Each newly published snapshot refreshes the totals and the categories.
    connect(&m_library, &LibraryModel::snapshotChanged, this, &CatalogView::showSnapshot);

    NavigationItem::of(this)->setFilterField(m_filter->lineEdit());

    // Fills every text before the first signal arrives. showCards is also called directly, so the
    // count and visibility are right even if loading the snapshot causes no model reset.
    retranslate();
    showSnapshot();
    showCards();
    // window() here is whatever top-level ancestor exists at construction; showEvent calls
    // watchWindow again once the view is shown.
    watchWindow();
}

void CatalogView::focusFirstControl()
{
    // isHidden rather than isVisible, so the choice holds even while the whole screen is not yet
    // shown.
    if (!m_grid->isHidden())
        m_grid->setFocus(Qt::OtherFocusReason);
    else
        m_filter->lineEdit()->setFocus(Qt::OtherFocusReason);
}

CatalogView::~CatalogView() = default;

MediaKind CatalogView::kind() const
{
    return m_model->kind();
}

void CatalogView::setKind(MediaKind kind)
{
    m_picker->setKind(kind);
}

QString CatalogView::categorySearch() const
{
    return m_filter->text();
}

void CatalogView::setCategorySearch(const QString &text)
{
    m_filter->setText(text);
}

QString CatalogView::navigationTitle() const
{
    return m_compact ? L10n::tr(QStringLiteral("Catalogo")) : QString();
}

bool CatalogView::prefersNavigationBarHidden() const
{
    return m_compact;
}

QModelIndex CatalogView::cardIndex(const QString &identifier) const
{
    // rowOf answers a negative row for an identifier that no shown card has, and that becomes an
    // invalid index.
    const int row = m_model->rowOf(identifier);
    return row < 0 ? QModelIndex() : m_model->index(row);
}

QRect CatalogView::revealCard(const QString &identifier)
{
    return reveal(cardIndex(identifier));
}

QRect CatalogView::reveal(const QModelIndex &index)
{
    // An invalid index, or a card rectangle the grid reports as invalid, ends here with an empty
    // rectangle and no scrolling.
    const QRect card = index.isValid() ? m_grid->cardRect(index) : QRect();
    if (!card.isValid())
        return {};
    // The card's rectangle is in grid viewport coordinates. Mapping its corner into m_content, the
    // scroll area's widget, gives the coordinates ensureVisible expects.
    const QRect area(m_grid->viewport()->mapTo(m_content, card.topLeft()), card.size());
    const int margin = kSpacing / 2;
    // ensureVisible takes a centre point and x and y margins. Half the card's size plus half the
    // spacing (12 for spacing 24) scrolls until the whole card and 12 pixels around it are in
    // view.
    m_scroll->ensureVisible(area.center().x(), area.center().y(), area.width() / 2 + margin,
                            area.height() / 2 + margin);
    return card;
}

void CatalogView::showSnapshot()
{
    const LibrarySnapshot &snapshot = m_library.snapshot();
    // The totals count the whole catalog's channels and categories, whatever kind is picked and
    // whatever filter is typed.
    m_header->setTotals(snapshot.channelCount, snapshot.categories.size());
    m_model->setCategories(snapshot.categories);
}

void CatalogView::showCards()
{
    // Exactly one of grid and empty state is visible; zero rows shows the empty state.
    const int count = m_model->rowCount();
    m_count->setText(L10n::number(count));
    m_grid->setVisible(count > 0);
    m_empty->setVisible(count == 0);
}

void CatalogView::retranslate()
{
    const QString section = L10n::tr(QStringLiteral("Esplora le categorie"));
    m_sectionTitle->setText(section);
    m_grid->setAccessibleName(section);
    m_empty->setContent(
        L10n::tr(QStringLiteral("Nessuna categoria")),
        L10n::tr(QStringLiteral("Importa una playlist dalle impostazioni oppure modifica la ricerca.")));
    m_model->setLocale(L10n::locale());
    // The count is written again here because showCards runs only on a model reset. The viewport
    // repaint lets the delegate redraw the cards with the new language's texts.
    m_count->setText(L10n::number(m_model->rowCount()));
    m_grid->viewport()->update();
}

void CatalogView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The compact title is translated, so the container must read it again.
        Q_EMIT navigationAppearanceChanged();
    }
}

void CatalogView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The view may now belong to a different top-level window than at construction, so the current
    // one is watched again.
    watchWindow();
}

void CatalogView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Leaving the screen (a category opened, another tab chosen) ends the filtering; a window
    // being minimised does not. The cards become what the screen gives the focus to when it comes
    // back: a stack showing a page focuses its remembered focus child, else its first field.
    if (!event->spontaneous() && m_filter->lineEdit()->hasFocus()) {
        m_filter->lineEdit()->clearFocus();
        // Focus moves to the grid only when the grid shows; otherwise the filter just loses focus.
        if (!m_grid->isHidden())
            m_grid->setFocus(Qt::OtherFocusReason);
    }
}

bool CatalogView::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the watched top-level window matter. The base filter is returned, so the
    // event is passed on.
    if (watched == m_window && event->type() == QEvent::Resize)
        updateCompactness();
    return QWidget::eventFilter(watched, event);
}

void CatalogView::watchWindow()
{
    QWidget *current = window();
    // The filter is reinstalled only when the top-level window changed, and it is removed from the
    // previous one so that window stops reporting resizes. QPointer clears m_window if that window
    // is destroyed.
    if (current != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = current;
        current->installEventFilter(this);
    }
    updateCompactness();
}

void CatalogView::updateCompactness()
{
    // Measures the watched window's width, or this view's own width when none is watched; for
    // example, a 650-pixel window is compact and a 700-pixel one is not.
    const QWidget *measured = m_window ? m_window.data() : this;
    const bool compact = measured->width() < kCompactWidthLimit;
    // Emits only on a real change, so resizes that stay on the same side of the limit cause no
    // navigation bar update.
    if (compact == m_compact)
        return;
    m_compact = compact;
    Q_EMIT navigationAppearanceChanged();
}
