#include "Screens/Shell/LibraryActivityBar.h"

#include "Library/LibraryModel.h"
#include "Localization/L10n.h"
#include "Look/FormSection.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

namespace {

constexpr int kBarSteps = 1000;

QString dataSize(qint64 bytes)
{
    // The units the size limit is written in ("256 MB"): multiples of 1024, named KB and MB.
    return L10n::locale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// One line beside the bar, in the middle of its height.
QLabel *label(const QFont &font, const QColor &colour, QWidget *parent)
{
    QLabel *text = FormSection::makeLabel(font, colour, parent);
    text->setWordWrap(false);
    text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    return text;
}

} // namespace

LibraryActivityBar::LibraryActivityBar(LibraryModel &library, QWidget *parent) : QWidget(parent), m_library(library)
{
    setObjectName(QStringLiteral("libraryActivityBar"));
    setAttribute(Qt::WA_StyledBackground, false);

    m_work = new QWidget(this);
    m_activity = label(Theme::font(Theme::TextStyle::Subheadline, QFont::DemiBold), Theme::primaryText(), m_work);
    m_activity->setObjectName(QStringLiteral("libraryActivity"));
    m_progress = makeProgressBar("libraryProgress", m_work);
    m_progress->setMinimumWidth(120);
    m_detail = label(Theme::monospacedDigits(Theme::font(Theme::TextStyle::Caption)), Theme::secondaryText(), m_work);
    m_detail->setObjectName(QStringLiteral("libraryProgressDetail"));
    m_cancel = makeCancelButton("cancelImport", m_work);
    connect(m_cancel, &QPushButton::clicked, &m_library, &LibraryModel::cancel);
    auto *work = new QHBoxLayout(m_work);
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(14);
    work->addWidget(m_activity, 0, Qt::AlignVCenter);
    work->addWidget(m_progress, 1, Qt::AlignVCenter);
    work->addWidget(m_detail, 0, Qt::AlignVCenter);
    work->addWidget(m_cancel, 0, Qt::AlignVCenter);

    m_summary = new QWidget(this);
    auto *check = new QLabel(m_summary);
    check->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.circle"), Theme::mint(), 18, devicePixelRatioF()));
    m_summaryText = label(Theme::font(Theme::TextStyle::Subheadline), Theme::primaryText(), m_summary);
    m_summaryText->setObjectName(QStringLiteral("importSummary"));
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
    connect(m_closeSummary, &QPushButton::clicked, this, [this] {
        m_summaryClosed = true;
        refresh();
    });
    auto *summary = new QHBoxLayout(m_summary);
    summary->setContentsMargins(0, 0, 0, 0);
    summary->setSpacing(10);
    summary->addWidget(check, 0, Qt::AlignVCenter);
    summary->addWidget(m_summaryText, 1, Qt::AlignVCenter);
    summary->addWidget(m_closeSummary, 0, Qt::AlignVCenter);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 8, 14, 8);
    layout->addWidget(m_work);
    layout->addWidget(m_summary);

    connect(&library, &LibraryModel::isBusyChanged, this, &LibraryActivityBar::refresh);
    connect(&library, &LibraryModel::snapshotChanged, this, &LibraryActivityBar::refresh);
    connect(&library, &LibraryModel::activityChanged, this, &LibraryActivityBar::refresh);
    connect(&library, &LibraryModel::progressChanged, this, &LibraryActivityBar::refresh);
    connect(&library, &LibraryModel::isCancellableChanged, this, &LibraryActivityBar::refresh);
    connect(&library, &LibraryModel::importSummaryChanged, this, [this] {
        m_summaryClosed = false;
        refresh();
    });
    retranslate();
}

QString LibraryActivityBar::progressDetail(const LibraryProgress &progress)
{
    switch (progress.step) {
    case LibraryProgress::Step::none:
        return {};
    case LibraryProgress::Step::download:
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
        bar->setRange(0, 0);
        return;
    }
    bar->setRange(0, kBarSteps);
    bar->setValue(int(std::clamp<qint64>(progress.completed * kBarSteps / progress.total, 0, kBarSteps)));
}

QProgressBar *LibraryActivityBar::makeProgressBar(const char *objectName, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(objectName));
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
    const bool summary = !m_library.isBusy() && m_library.importSummary() && !m_summaryClosed;
    m_work->setVisible(working);
    m_summary->setVisible(summary);
    setVisible(working || summary);
    if (working)
        showWork(m_library, m_activity, m_progress, m_detail, m_cancel);
    if (summary) {
        const QString text = summaryText(*m_library.importSummary());
        m_summaryText->setText(text);
        m_summaryText->setAccessibleName(text);
    }
}

void LibraryActivityBar::retranslate()
{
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
    painter.fillRect(rect(), Theme::surface());
    painter.fillRect(QRect(0, 0, width(), 1), QColor(255, 255, 255, 26));
}
