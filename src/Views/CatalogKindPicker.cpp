/*
 * Lays out one checkable segment for each entry of MediaKinds::all in an exclusive button group
 * and paints the rounded track behind them. A segment's group id is its index into
 * MediaKinds::all, so a toggled id maps straight back to its kind. Clicks and setKind both go
 * through the group's toggle handler, which keeps m_kind and emits kindChanged only for a real
 * change. Texts come from retranslate, which runs at construction and again on each language
 * change.
 */
#include "Views/CatalogKindPicker.h"

#include "App/L10n.h"
#include "Platform/Symbols.h"
#include "Views/Theme.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

constexpr int kHeight = 34;
// Used for both the layout margins and the spacing, so each segment sits 2 px inside the track and
// 2 px from its neighbour.
constexpr int kTrackInset = 2;
// Nine minus the 2 px inset gives the segments' 7 px radius, so the chosen segment's corners run
// parallel to the track's.
constexpr qreal kTrackRadius = 9;

// The phone's segmented control on a dark background: a grey track and a lighter chosen segment.
QColor trackColour()
{
    // Alpha 61 of 255 lets the dark background show through the grey.
    return QColor(118, 118, 128, 61);
}

QColor chosenColour()
{
    return QColor(99, 99, 102);
}

} // namespace

CatalogKindPicker::CatalogKindPicker(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mediaKindPicker"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);

    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kTrackInset, kTrackInset, kTrackInset, kTrackInset);
    layout->setSpacing(kTrackInset);
    for (std::size_t i = 0; i < MediaKinds::all.size(); ++i) {
        const MediaKind kind = MediaKinds::all[i];
        auto *segment = new QToolButton(this);
        segment->setObjectName(segmentName(kind));
        segment->setCheckable(true);
        segment->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        segment->setFocusPolicy(Qt::StrongFocus);
        segment->setIcon(platform::Symbols::icon(MediaKinds::icon(kind), Theme::primaryText()));
        segment->setIconSize(QSize(16, 16));
        segment->setFont(Theme::font(Theme::TextStyle::Subheadline, QFont::DemiBold));
        segment->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 7px; color: white;"
                                              " background: transparent; padding: 0 8px; }"
                                              "QToolButton:checked { background: %1; }"
                                              "QToolButton:hover:!checked { background: rgba(255, 255, 255, 20); }"
                                              "QToolButton:focus { border: 2px solid %2; }")
                                   .arg(chosenColour().name(), Theme::mint().name()));
        m_group->addButton(segment, int(i));
        layout->addWidget(segment);
        m_segments[i] = segment;
    }
    // Checked before the toggle handler is connected, so the first segment starts chosen without
    // emitting kindChanged.
    m_segments[0]->setChecked(true);

    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // The exclusive group also reports the segment that was unchecked; only the newly checked
        // one counts.
        if (!checked)
            return;
        const MediaKind kind = MediaKinds::all[std::size_t(id)];
        if (kind == m_kind)
            return;
        m_kind = kind;
        Q_EMIT kindChanged(kind);
    });

    retranslate();
}

QString CatalogKindPicker::segmentName(MediaKind kind)
{
    return QStringLiteral("mediaKindPicker_") + MediaKinds::rawValue(kind);
}

void CatalogKindPicker::setKind(MediaKind kind)
{
    // Only checks the matching segment; the group unchecks the old one and the toggle handler
    // updates m_kind and emits. A kind that is already chosen emits nothing.
    for (std::size_t i = 0; i < MediaKinds::all.size(); ++i) {
        if (MediaKinds::all[i] == kind)
            m_segments[i]->setChecked(true);
    }
}

void CatalogKindPicker::retranslate()
{
    // Set first because each segment below copies it as its accessible description.
    setAccessibleName(L10n::tr(QStringLiteral("Tipo di contenuto")));
    for (std::size_t i = 0; i < MediaKinds::all.size(); ++i) {
        const QString title = MediaKinds::title(MediaKinds::all[i]);
        m_segments[i]->setText(title);
        m_segments[i]->setAccessibleName(title);
        m_segments[i]->setAccessibleDescription(accessibleName());
    }
}

void CatalogKindPicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void CatalogKindPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), kTrackRadius, kTrackRadius);
    painter.fillPath(track, trackColour());
}
