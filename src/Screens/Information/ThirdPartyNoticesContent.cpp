/*
 * Shows the third-party notices one page at a time and loads them off the GUI thread the first
 * time the widget is shown. showEvent starts a load. It hands the read and the paging to a worker
 * on loaderPool(), and the watcher's finished signal brings the result back to applyLoaded.
 * applyLoaded stores the pages, redraws and emits pagesChanged. A hide that is not spontaneous, or
 * destruction, calls cancelLoading, which detaches the watcher so that a late result goes nowhere.
 * render is the one place that makes the progress bar, pager, counter and text agree with m_pages,
 * m_pageIndex and m_unavailable.
 */
#include "Screens/Information/ThirdPartyNoticesContent.h"

#include "Localization/L10n.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"
#include "Screens/Information/AppInformationTexts.h"
#include "Screens/Information/NoticePagination.h"
#include "Screens/Information/NoticesTextView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kButtonSide = 44;
constexpr int kSymbolSide = 22;

QToolButton *makePagerButton(const char *objectName, const char *symbol, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setIcon(Symbols::icon(QString::fromLatin1(symbol), Theme::mint()));
    button->setIconSize(QSize(kSymbolSide, kSymbolSide));
    button->setFixedSize(kButtonSide, kButtonSide);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    // Raised buttons draw no focus of their own: keyboard users still need to see where they are.
    button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid transparent; border-radius: 8px; }"
                                         "QToolButton:focus { border-color: palette(highlight); }"));
    return button;
}

} // namespace

ThirdPartyNoticesContent::ThirdPartyNoticesContent(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("thirdPartyNoticesContent"));

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("noticesProgress"));
    // A range of 0 to 0 makes QProgressBar an indeterminate busy indicator, since no progress is
    // reported while the file is read.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(160);

    m_pagerPanel = new QWidget(this);
    m_previous = makePagerButton("noticesPreviousPage", Symbols::name("chevron.backward"), m_pagerPanel);
    m_next = makePagerButton("noticesNextPage", Symbols::name("chevron.forward"), m_pagerPanel);
    m_counter = new QLabel(m_pagerPanel);
    m_counter->setObjectName(QStringLiteral("noticesPageCounter"));
    m_counter->setAlignment(Qt::AlignCenter);
    m_counter->setTextFormat(Qt::PlainText);
    m_counter->setFont(Theme::monospacedDigits(Theme::font(Theme::TextStyle::Caption)));
    m_textView = new NoticesTextView(m_pagerPanel);

    auto *pager = new QHBoxLayout();
    pager->setContentsMargins(0, 0, 0, 0);
    pager->addWidget(m_previous);
    pager->addStretch(1);
    pager->addWidget(m_counter);
    pager->addStretch(1);
    pager->addWidget(m_next);

    auto *stack = new QVBoxLayout(m_pagerPanel);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addLayout(pager);
    stack->addWidget(m_textView);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_progress, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(m_pagerPanel);

    // The clamp and setPageIndex's own check together make end clicks do nothing: on page 0,
    // qMax(-1, 0) gives 0, which equals m_pageIndex, so setPageIndex returns at once.
    connect(m_previous, &QToolButton::clicked, this, [this] { setPageIndex(qMax(m_pageIndex - 1, 0)); });
    // Before the pages arrive pageCount() is 0, so qMin(1, -1) gives -1 and setPageIndex rejects
    // it.
    connect(m_next, &QToolButton::clicked, this, [this] { setPageIndex(qMin(m_pageIndex + 1, pageCount() - 1)); });

    // At this point m_pages is empty, so this first render shows only the progress bar, disables
    // both buttons and sets their accessible names.
    render();
}

ThirdPartyNoticesContent::~ThirdPartyNoticesContent()
{
    // Drops any load still running, so its result cannot reach a widget that is being destroyed.
    cancelLoading();
}

QThreadPool &ThirdPartyNoticesContent::loaderPool()
{
    // Background work at low priority; never destroyed, so a read that is slow to end cannot hold
    // up the program's exit.
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool();
        // At most two loads run at once; each one holds a whole notices file and its pages in
        // memory until it ends.
        threads->setMaxThreadCount(2);
        threads->setThreadPriority(QThread::LowPriority);
        return threads;
    }();
    return *pool;
}

std::optional<QStringList> ThirdPartyNoticesContent::pages() const
{
    // When the file was unreadable, m_pages holds a single empty string; callers get the
    // translated message instead, which matches what is on screen.
    if (m_pages && m_unavailable)
        return QStringList{pageText(0)};
    return m_pages;
}

void ThirdPartyNoticesContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Starts a load only once per result. After a load finishes, m_pages is set, and while one
    // runs m_loader is set. A cancel by hiding clears m_loader but leaves m_pages empty, so
    // showing the page again starts a fresh load.
    if (!m_pages && !m_loader)
        startLoading();
}

void ThirdPartyNoticesContent::hideEvent(QHideEvent *event)
{
    // A minimised window hides its widgets too; only leaving the page drops the load.
    if (!event->spontaneous())
        cancelLoading();
    QWidget::hideEvent(event);
}

void ThirdPartyNoticesContent::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        render();
    QWidget::changeEvent(event);
}

void ThirdPartyNoticesContent::startLoading()
{
    // The path is taken now, on the GUI thread: the worker sees the file this load was asked for.
    const QString path = AppInformationTexts::noticesPath();
    m_loader = new QFutureWatcher<LoadResult>(this);
    connect(m_loader, &QFutureWatcher<LoadResult>::finished, this, [this, loader = m_loader] {
        // Ignores a finished signal from a watcher that is no longer the current one.
        if (loader != m_loader)
            return;
        const LoadResult result = loader->result();
        // Cleared before applyLoaded, so isLoading() is already false when pagesChanged is
        // emitted.
        m_loader = nullptr;
        loader->deleteLater();
        applyLoaded(result);
    });
    // The worker captures only the path by value and touches no member, so it can run on after
    // this widget is gone.
    m_loader->setFuture(QtConcurrent::run(&loaderPool(), [path]() -> LoadResult {
        const auto text = AppInformationTexts::readText(path);
        // An unreadable file comes back as nullopt, which applyLoaded turns into the single
        // unavailable page.
        if (!text)
            return std::nullopt;
        return NoticePagination::chunks(*text, AppInformationTexts::kNoticesPageCharacters);
    }));
}

void ThirdPartyNoticesContent::cancelLoading()
{
    if (!m_loader)
        return;
    // The worker runs to its end, but with its watcher gone its result has nowhere to go.
    QFutureWatcher<LoadResult> *loader = m_loader;
    m_loader = nullptr;
    // Removes the finished connection to this widget, so the watcher can never deliver to
    // applyLoaded.
    loader->disconnect(this);
    loader->deleteLater();
}

void ThirdPartyNoticesContent::applyLoaded(const LoadResult &result)
{
    // Example: a nullopt result sets m_unavailable to true and m_pages to one empty string, so
    // pageCount() is 1 and pageText(0) returns the message, translated afresh on each render.
    m_unavailable = !result;
    m_pages = result.value_or(QStringList{QString()});
    render();
    Q_EMIT pagesChanged();
}

void ThirdPartyNoticesContent::setPageIndex(int index)
{
    // Before the pages arrive there is no page to turn to; assistive technology can press the
    // pager even while it is hidden.
    if (index == m_pageIndex || index < 0 || index >= pageCount())
        return;
    m_pageIndex = index;
    render();
    // A page is a new text: even one equal to the last starts at the top.
    m_textView->scrollToTop();
}

int ThirdPartyNoticesContent::pageCount() const
{
    // Gives 0 before any result, which keeps setPageIndex from accepting any index.
    return m_pages ? static_cast<int>(m_pages->size()) : 0;
}

QString ThirdPartyNoticesContent::pageText(int index) const
{
    // The index is ignored here, because the unavailable state always has exactly one page.
    if (m_unavailable)
        return L10n::tr(QStringLiteral("Licenza non disponibile."));
    // Unchecked access: the callers pass either m_pageIndex or 0, and setPageIndex keeps
    // m_pageIndex within range.
    return m_pages->at(index);
}

void ThirdPartyNoticesContent::render()
{
    // Set on every render, so a language change also renames the buttons and their tooltips.
    m_previous->setAccessibleName(L10n::tr(QStringLiteral("Pagina precedente")));
    m_next->setAccessibleName(L10n::tr(QStringLiteral("Pagina successiva")));
    m_previous->setToolTip(m_previous->accessibleName());
    m_next->setToolTip(m_next->accessibleName());

    const bool loaded = m_pages.has_value();
    m_progress->setVisible(!loaded);
    m_pagerPanel->setVisible(loaded);
    m_previous->setEnabled(loaded && m_pageIndex > 0);
    // Example: on index 2 of 3 pages, 3 < 3 is false, so Next is disabled.
    m_next->setEnabled(loaded && m_pageIndex + 1 < pageCount());
    if (!loaded)
        return;
    // The counter is 1-based: index 0 of 5 pages shows the numbers 1 and 5.
    m_counter->setText(
        L10n::tr(QStringLiteral("Pagina %@ di %@"), L10n::number(m_pageIndex + 1), L10n::number(pageCount())));
    m_textView->setText(pageText(m_pageIndex));
}
