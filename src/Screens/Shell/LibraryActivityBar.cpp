/*
 * Shows the catalog's background work while a catalog is loaded, then a summary of the finished
 * import or a note that it was cancelled. Every LibraryModel signal leads to refresh(), which
 * works out from the model and from local flags and timers which of the three rows is visible, and
 * hides the whole bar when none is. The summary leaves by timer, by its close button or at the
 * next key or click elsewhere in the window; an application-wide event filter watches for that
 * only while the summary shows. Both notes give assistive technology an alert role, so their text
 * is read out.
 */
#include "Screens/Shell/LibraryActivityBar.h"

#include "Library/LibraryModel.h"
#include "Localization/L10n.h"
#include "Look/FormSection.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

namespace {

// The determinate bar runs from 0 to 1000, so byte counts too large for an int still fit its
// range: 512 of 2048 bytes becomes 250.
constexpr int kBarSteps = 1000;

// With one decimal, 1536 bytes reads as 1.5 KB, with the locale's decimal mark.
QString dataSize(qint64 bytes)
{
    // The units the size limit is written in ("256 MB"): multiples of 1024, named KB and MB.
    return L10n::locale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// One line beside the bar, in the middle of its height.
QLabel *label(const QFont &font, const QColor &colour, QWidget *parent)
{
    QLabel *text = FormSection::makeLabel(font, colour, parent);
    // Kept to one line so the work row keeps the bar's height; the summary text turns wrapping
    // back on.
    text->setWordWrap(false);
    text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    return text;
}

// Set only by makeNote; the accessibility factory uses it to pick which widgets get the alert
// role.
constexpr auto kNoteProperty = "tolvarind.activityNote";

// A line the bar shows once work has ended: an alert to assistive technology, which reads it out
// as it appears (Qt 6.4 has no announcement of its own), named after the text it shows.
class NoteAccessible : public QAccessibleWidget
{
public:
    explicit NoteAccessible(QWidget *note) : QAccessibleWidget(note, QAccessible::AlertMessage) { }
};

// Returning nullptr for every other object leaves it to Qt's usual accessible interface.
QAccessibleInterface *noteAccessible(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget && widget->property(kNoteProperty).toBool())
        return new NoteAccessible(widget);
    return nullptr;
}

QWidget *makeNote(QWidget *parent)
{
    // The static local installs the factory once per process, on the first note made by any bar.
    static const bool installed = [] {
        QAccessible::installFactory(noteAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    auto *note = new QWidget(parent);
    note->setProperty(kNoteProperty, true);
    return note;
}

// The note's name is what a screen reader says: a new text on a note on show is said again.
void nameNote(QWidget *note, const QString &text)
{
    // refresh runs on every model signal; an unchanged text sends no event, so a note is not read
    // out again.
    if (note->accessibleName() == text)
        return;
    note->setAccessibleName(text);
    // A hidden note only takes the name, which is what it carries when it appears.
    if (note->isVisible()) {
        QAccessibleEvent event(note, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

// A modifier pressed alone is not an action, so holding Ctrl before a shortcut does not close the
// summary; the key it combines with does.
bool isModifierOnly(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

} // namespace

LibraryActivityBar::LibraryActivityBar(LibraryModel &library, QWidget *parent) : QWidget(parent), m_library(library)
{
    setObjectName(QStringLiteral("libraryActivityBar"));
    // paintEvent fills the background itself.
    setAttribute(Qt::WA_StyledBackground, false);

    // Three rows share the bar: work in progress, the summary note and the cancelled note; refresh
    // shows at most one.
    m_work = new QWidget(this);
    m_activity = label(Theme::font(Theme::TextStyle::Subheadline, QFont::DemiBold), Theme::primaryText(), m_work);
    m_activity->setObjectName(QStringLiteral("libraryActivity"));
    m_progress = makeProgressBar("libraryProgress", m_work);
    m_progress->setMinimumWidth(120);
    m_detail = label(Theme::monospacedDigits(Theme::font(Theme::TextStyle::Caption)), Theme::secondaryText(), m_work);
    m_detail->setObjectName(QStringLiteral("libraryProgressDetail"));
    m_cancel = makeCancelButton("cancelImport", m_work);
    // Cancel goes straight to the model; the bar changes only when the model's signals come back.
    connect(m_cancel, &QPushButton::clicked, &m_library, &LibraryModel::cancel);
    auto *work = new QHBoxLayout(m_work);
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(14);
    work->addWidget(m_activity, 0, Qt::AlignVCenter);
    work->addWidget(m_progress, 1, Qt::AlignVCenter);
    work->addWidget(m_detail, 0, Qt::AlignVCenter);
    work->addWidget(m_cancel, 0, Qt::AlignVCenter);

    m_summary = makeNote(this);
    m_summary->setObjectName(QStringLiteral("importSummaryNote"));
    auto *check = new QLabel(m_summary);
    check->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.circle"), Theme::mint(), 18, devicePixelRatioF()));
    m_summaryText = label(Theme::font(Theme::TextStyle::Subheadline), Theme::primaryText(), m_summary);
    m_summaryText->setObjectName(QStringLiteral("importSummary"));
    // Unlike the other lines, the summary may wrap, since it can list up to three counts.
    m_summaryText->setWordWrap(true);
    m_summaryText->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_closeSummary = new QPushButton(m_summary);
    m_closeSummary->setObjectName(QStringLiteral("closeImportSummary"));
    m_closeSummary->setFlat(true);
    m_closeSummary->setCursor(Qt::PointingHandCursor);
    m_closeSummary->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), Theme::secondaryText()));
    m_closeSummary->setIconSize(QSize(16, 16));
    m_closeSummary->setFixedSize(32, 32);
    m_closeSummary->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 6px; }"
                                                 "QPushButton:hover { background: rgba(255, 255, 255, 20); }"
                                                 "QPushButton:focus { border: 1px solid %1; }")
                                      .arg(Theme::mint().name()));
    // Closing sets m_summaryClosed, which keeps this summary hidden until the model reports a new
    // one.
    connect(m_closeSummary, &QPushButton::clicked, this, &LibraryActivityBar::closeSummary);
    auto *summary = new QHBoxLayout(m_summary);
    summary->setContentsMargins(0, 0, 0, 0);
    summary->setSpacing(10);
    summary->addWidget(check, 0, Qt::AlignVCenter);
    summary->addWidget(m_summaryText, 1, Qt::AlignVCenter);
    summary->addWidget(m_closeSummary, 0, Qt::AlignVCenter);

    m_cancelled = makeNote(this);
    m_cancelled->setObjectName(QStringLiteral("importCancelledNote"));
    auto *stopped = new QLabel(m_cancelled);
    stopped->setPixmap(Symbols::pixmap(QStringLiteral("hand.raised"), Theme::secondaryText(), 18, devicePixelRatioF()));
    m_cancelledText = label(Theme::font(Theme::TextStyle::Subheadline), Theme::primaryText(), m_cancelled);
    m_cancelledText->setObjectName(QStringLiteral("importCancelled"));
    auto *cancelled = new QHBoxLayout(m_cancelled);
    cancelled->setContentsMargins(0, 6, 0, 6);
    cancelled->setSpacing(10);
    cancelled->addWidget(stopped, 0, Qt::AlignVCenter);
    cancelled->addWidget(m_cancelledText, 1, Qt::AlignVCenter);

    m_summaryTimer.setSingleShot(true);
    // Single-shot: once the summary has been shown for m_timing.summaryShownFor, it closes as if
    // the user had closed it.
    connect(&m_summaryTimer, &QTimer::timeout, this, &LibraryActivityBar::closeSummary);
    m_cancelledTimer.setSingleShot(true);
    // When this timer runs out, refresh sees it inactive and hides the cancelled note; the running
    // timer is the only thing that keeps that note up.
    connect(&m_cancelledTimer, &QTimer::timeout, this, &LibraryActivityBar::refresh);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 8, 14, 8);
    layout->addWidget(m_work);
    layout->addWidget(m_summary);
    layout->addWidget(m_cancelled);

    connect(&library, &LibraryModel::isBusyChanged, this, &LibraryActivityBar::refresh);
    connect(&library, &LibraryModel::snapshotChanged, this, &LibraryActivityBar::refresh);
    connect(&library, &LibraryModel::activityChanged, this, &LibraryActivityBar::refresh);
    connect(&library, &LibraryModel::progressChanged, this, &LibraryActivityBar::refresh);
    connect(&library, &LibraryModel::isCancellableChanged, this, &LibraryActivityBar::refresh);
    // A new summary clears both flags, so it shows and restarts its timer even if the previous one
    // was closed.
    connect(&library, &LibraryModel::importSummaryChanged, this, [this] {
        m_summaryClosed = false;
        m_summaryShown = false;
        refresh();
    });
    connect(&library, &LibraryModel::noticeChanged, this, &LibraryActivityBar::noticeChanged);
    // retranslate ends in refresh, so the bar's first visibility is settled here.
    retranslate();
}

LibraryActivityBar::~LibraryActivityBar()
{
    // Removes the application event filter if a summary was still showing; otherwise this does
    // nothing.
    watchNextAction(false);
}

QString LibraryActivityBar::progressDetail(const LibraryProgress &progress)
{
    switch (progress.step) {
    case LibraryProgress::Step::none:
        return {};
    case LibraryProgress::Step::download:
        // With 1 MB of 2 MB done this reads "1.0 MB di 2.0 MB" in the current language; with no
        // total and nothing done it is empty, which hides the detail label.
        if (progress.total > 0)
            return L10n::tr(QStringLiteral("%@ di %@"), dataSize(progress.completed), dataSize(progress.total));
        return progress.completed > 0 ? dataSize(progress.completed) : QString();
    case LibraryProgress::Step::import:
        return L10n::tr(QStringLiteral("Voci lette: %@"), L10n::number(progress.entries));
    }
    return {};
}

QString LibraryActivityBar::summaryText(const ImportCounts &counts)
{
    // The stored count is always listed, even at zero; the skipped counts only when above zero.
    // Stored 120 and repeated 3 give two parts joined by " · ".
    QStringList parts{L10n::tr(QStringLiteral("Contenuti importati: %@"), L10n::number(counts.stored))};
    if (counts.repeated > 0)
        parts << L10n::tr(QStringLiteral("Saltati perché l’indirizzo si ripete: %@"), L10n::number(counts.repeated));
    if (counts.withoutAddress > 0)
        parts << L10n::tr(QStringLiteral("Saltati perché senza un indirizzo valido: %@"),
                          L10n::number(counts.withoutAddress));
    return parts.join(QStringLiteral(" · "));
}

void LibraryActivityBar::showProgress(QProgressBar *bar, const LibraryProgress &progress)
{
    if (progress.total <= 0) {
        // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a fraction.
        bar->setRange(0, 0);
        return;
    }
    bar->setRange(0, kBarSteps);
    // The product is taken in qint64 before dividing, so large byte counts do not overflow; the
    // clamp keeps a completed value above the total, or below zero, inside the bar.
    bar->setValue(int(std::clamp<qint64>(progress.completed * kBarSteps / progress.total, 0, kBarSteps)));
}

QProgressBar *LibraryActivityBar::makeProgressBar(const char *objectName, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(objectName));
    // Starts as a busy indicator until showProgress learns a total.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255, 255, 255, 30); border: none;"
                                      " border-radius: 3px; }"
                                      "QProgressBar::chunk { background: %1; border-radius: 3px; }")
                           .arg(Theme::mint().name()));
    return bar;
}

QPushButton *LibraryActivityBar::makeCancelButton(const char *objectName, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Theme::font(Theme::TextStyle::Subheadline, QFont::DemiBold));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: rgba(255, 255, 255, 20); border: none;"
                                         " border-radius: 8px; min-height: 30px; padding: 0 14px; }"
                                         "QPushButton:hover { background: rgba(255, 255, 255, 36); }"
                                         "QPushButton:focus { border: 1px solid %1; }")
                              .arg(Theme::mint().name()));
    return button;
}

void LibraryActivityBar::showWork(const LibraryModel &library, QLabel *activity, QProgressBar *bar, QLabel *detail,
                                  QPushButton *cancel)
{
    activity->setText(L10n::tr(library.activity()));
    showProgress(bar, library.progress());
    // Takes the activity text just set, so the bar is announced by what is being done.
    bar->setAccessibleName(activity->text());
    const QString progress = progressDetail(library.progress());
    detail->setText(progress);
    detail->setVisible(!progress.isEmpty());
    cancel->setVisible(library.isCancellable());
}

void LibraryActivityBar::refresh()
{
    // Without a catalog the start-up panel covers the window and shows the work itself.
    const bool working = m_library.isBusy() && m_library.snapshot().channelCount != 0;
    // A summary needs an idle model, a summary from it and no close since it arrived.
    const bool summary = !m_library.isBusy() && m_library.importSummary() && !m_summaryClosed;
    // A summary takes precedence over the cancelled note; busy, summary and cancelled exclude each
    // other.
    const bool cancelled = !m_library.isBusy() && !summary && m_cancelledTimer.isActive();
    // The work row is refreshed only while shown; when hidden it keeps its old texts.
    if (working)
        showWork(m_library, m_activity, m_progress, m_detail, m_cancel);
    if (summary) {
        const QString text = summaryText(*m_library.importSummary());
        m_summaryText->setText(text);
        m_summaryText->setAccessibleName(text);
        nameNote(m_summary, text);
    }
    if (cancelled) {
        m_cancelledText->setText(L10n::tr(QString::fromUtf8(LibraryModel::kCancelledNotice)));
        nameNote(m_cancelled, m_cancelledText->text());
    }
    // The texts are set before the notes show, so what is announced is what they say.
    m_work->setVisible(working);
    m_summary->setVisible(summary);
    m_cancelled->setVisible(cancelled);
    // While the model is busy without a catalog none of the rows applies, so the bar stays hidden.
    setVisible(working || summary || cancelled);

    // The summary stays a while, then leaves by itself or at the user's next key or click.
    if (summary && !m_summaryShown)
        m_summaryTimer.start(m_timing.summaryShownFor);
    else if (!summary)
        m_summaryTimer.stop();
    // Remembers that the summary is already up, so later refreshes while it shows do not restart
    // its timer; it turns false whenever the summary hides.
    m_summaryShown = summary;
    // The application event filter is installed only while the summary shows.
    watchNextAction(summary);
}

void LibraryActivityBar::noticeChanged(const std::optional<QString> &notice)
{
    // Only the cancellation notice matters here; an empty or different notice is ignored.
    if (notice != QString::fromUtf8(LibraryModel::kCancelledNotice))
        return;
    // Started before refresh, which reads whether it is active; a second cancellation restarts the
    // full time.
    m_cancelledTimer.start(m_timing.cancelledShownFor);
    refresh();
}

void LibraryActivityBar::closeSummary()
{
    // Stays set until importSummaryChanged clears it.
    m_summaryClosed = true;
    refresh();
}

void LibraryActivityBar::watchNextAction(bool watch)
{
    // Guards against installing the filter twice or removing one that is not installed.
    if (watch == m_watchingNextAction)
        return;
    m_watchingNextAction = watch;
    if (watch)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool LibraryActivityBar::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Other event types go on as the base filter decides.
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::KeyPress && isModifierOnly(static_cast<QKeyEvent *>(event)))
        return false;
    // A key or a click anywhere else in this window is the user's next action; the bar's own
    // controls, its close button among them, are left to do their own work.
    auto *widget = qobject_cast<QWidget *>(watched);
    // Events in other windows, such as a dialog, and on the bar or its children do not close the
    // summary. The close is queued, so the bar is not hidden while the event is still being
    // delivered, and false lets the key or click reach its target.
    if (widget && widget->window() == window() && widget != this && !isAncestorOf(widget))
        QMetaObject::invokeMethod(this, &LibraryActivityBar::closeSummary, Qt::QueuedConnection);
    return false;
}

void LibraryActivityBar::retranslate()
{
    // refresh at the end rebuilds the activity, summary and cancelled texts in the new language.
    m_cancel->setText(L10n::tr(QStringLiteral("Annulla")));
    m_cancel->setAccessibleName(m_cancel->text());
    const QString close = L10n::tr(QStringLiteral("Chiudi"));
    m_closeSummary->setAccessibleName(close);
    m_closeSummary->setToolTip(close);
    refresh();
}

void LibraryActivityBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void LibraryActivityBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The bar fills its own surface, then draws a faint 1 px line along its top edge to part it
    // from the content above.
    painter.fillRect(rect(), Theme::surface());
    painter.fillRect(QRect(0, 0, width(), 1), QColor(255, 255, 255, 26));
}
