/*
 * Implements one reusable row of a channel list as a button that draws everything in a single
 * paint: the tile through ChannelArtwork::paint, up to two name lines, an elided category line, an
 * optional kind badge and the play mark. bind fills the row and returns early when nothing
 * changed, and unbind hands it back to the pool. The text layout is cached per width in
 * m_textWidth, where -1 forces layoutTexts to run again at the next paint. bind, retranslate and
 * resizeEvent set it to -1. A once-installed factory exposes the row as a button named after the
 * channel; while playing, it is selected and has the playing text as its value.
 */
#include "Views/ChannelResultsRowButton.h"

#include "App/L10n.h"
#include "Platform/Symbols.h"
#include "Views/ChannelArtwork.h"
#include "Views/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>

namespace {

QFont nameFont()
{
    // contentHeight and paintEvent measure with these same font functions, so the reserved height
    // and the drawn text agree.
    return Theme::font(Theme::TextStyle::Subheadline, QFont::DemiBold);
}

QFont groupFont()
{
    return Theme::font(Theme::TextStyle::Caption);
}

QFont badgeFont()
{
    QFont font = Theme::systemFont(ChannelResultsRowButton::kBadgePixelSize, QFont::Bold);
    // One absolute pixel of letter spacing widens the small uppercase badge.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

QString playingText()
{
    return L10n::tr(QStringLiteral("In riproduzione"));
}

// A button named after its channel that, on the playing row, is selected and has a value.
class RowButtonAccessible : public QAccessibleWidget
{
public:
    explicit RowButtonAccessible(ChannelResultsRowButton *button) : QAccessibleWidget(button, QAccessible::Button) { }

    ChannelResultsRowButton *button() const { return static_cast<ChannelResultsRowButton *>(widget()); }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Only the playing row reports itself as selected.
        if (button()->isPlaying())
            state.selected = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        // The value is the playing text on the playing row and empty on every other row.
        if (kind == QAccessible::Value)
            return button()->isPlaying() ? playingText() : QString();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // The press action is offered only while the button is enabled, and it is put first in the
        // list.
        if (button()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction()) {
            // A press on a disabled row is swallowed here instead of reaching the base class.
            if (button()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        // Both keys are advertised: keyPressEvent handles Return and QAbstractButton handles
        // Space.
        if (action == pressAction())
            return {QStringLiteral("Return"), QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

QAccessibleInterface *rowButtonAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ChannelResultsRowButton"))
        return new RowButtonAccessible(static_cast<ChannelResultsRowButton *>(object));
    return nullptr;
}

} // namespace

ChannelResultsRowButton::ChannelResultsRowButton(QWidget *parent) : QAbstractButton(parent)
{
    // The factory is installed once, on the first row constructed.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&rowButtonAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Keyboard users tab to rows; a click does not leave a focus ring behind on the row.
    setFocusPolicy(Qt::TabFocus);
    // WA_Hover makes hovering repaint the row, so the underMouse shade appears and disappears.
    setAttribute(Qt::WA_Hover);
}

void ChannelResultsRowButton::bind(const Channel &channel, bool showsBadge, bool playing, const QPixmap &logo)
{
    // An unbound row never counts as the same channel, so the first bind after unbind always goes
    // through.
    const bool sameChannel = m_bound && channel == m_channel;
    // Logos are compared by cache key: passing a copy of the same QPixmap again counts as no
    // change.
    if (sameChannel && showsBadge == m_showsBadge && playing == m_playing && logo.cacheKey() == m_logo.cacheKey())
        return;
    // Comparing ids, not whole channels, means a refreshed channel that keeps playing is not
    // announced as a new selection.
    const bool wasPlaying = m_bound && channel.id == m_channel.id && m_playing;
    const bool textsChanged = !sameChannel || showsBadge != m_showsBadge;
    // A change in playing also moves the text edge, because the mark reserves kMarkSize plus
    // kSpacing.
    if (textsChanged || playing != m_playing)
        m_textWidth = -1;
    m_channel = channel;
    m_bound = true;
    m_showsBadge = showsBadge;
    m_playing = playing;
    m_logo = logo;
    if (textsChanged) {
        // The badge is the kind's title in the interface locale's upper case, and it is empty when
        // the list hides badges.
        m_badge = showsBadge ? L10n::locale().toUpper(MediaKinds::title(channel.kind)) : QString();
        // For example, a channel with id 42 becomes "play_42", which names the row by its channel.
        setObjectName(QStringLiteral("play_") + channel.id);
    }
    updateAccessibleTexts();
    // The state-change event is sent only when assistive technology is listening, and only when
    // the selected flag flips.
    if (wasPlaying != playing && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void ChannelResultsRowButton::setLogo(const QPixmap &logo)
{
    if (logo.cacheKey() == m_logo.cacheKey())
        return;
    m_logo = logo;
    update();
}

void ChannelResultsRowButton::unbind()
{
    // m_channel and m_logo stay as they were; clearing m_bound is what makes the next bind treat
    // everything as new.
    m_bound = false;
    m_playing = false;
    setObjectName(QString());
    setAccessibleName(QString());
    setAccessibleDescription(QString());
}

void ChannelResultsRowButton::retranslate()
{
    // Rows in the pool have no texts to refresh.
    if (!m_bound)
        return;
    m_badge = m_showsBadge ? L10n::locale().toUpper(MediaKinds::title(m_channel.kind)) : QString();
    m_textWidth = -1;
    updateAccessibleTexts();
    update();
}

QString ChannelResultsRowButton::badge() const
{
    return m_badge;
}

int ChannelResultsRowButton::contentHeight(bool showsBadge)
{
    // Two name lines are always reserved. For example, a line spacing of 20, a group height of 16
    // and a badge height of 12 give 2×20+5+16=61, or 61+5+12=78 with a badge. The result is raised
    // to the tile height when that is taller.
    int block = 2 * QFontMetrics(nameFont()).lineSpacing() + kTextSpacing + QFontMetrics(groupFont()).height();
    if (showsBadge)
        block += kTextSpacing + QFontMetrics(badgeFont()).height();
    return std::max(ChannelArtwork::kSize.height(), block);
}

void ChannelResultsRowButton::updateAccessibleTexts()
{
    // Texts are set only when they differ, so rebinding with the same values leaves the accessible
    // texts untouched.
    if (accessibleName() != m_channel.name)
        setAccessibleName(m_channel.name);
    QStringList details;
    // Empty parts are skipped: group "News", no badge and playing gives "News" joined by a comma
    // to the playing text.
    for (const QString &detail : {m_channel.group, m_badge, m_playing ? playingText() : QString()}) {
        if (!detail.isEmpty())
            details << detail;
    }
    const QString description = details.join(QStringLiteral(", "));
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
}

void ChannelResultsRowButton::layoutTexts()
{
    const int markWidth = m_playing ? kMarkSize + kSpacing : 0;
    const int textLeft = ChannelArtwork::kSize.width() + kSpacing;
    // For example, if the tile were 48 wide and the row 300 wide and playing: 300−60−12−34 = 194.
    // The width never goes below 0.
    const int width = std::max(0, this->width() - textLeft - kSpacing - markWidth);
    // An unchanged width keeps the cached lines; any cause that resets m_textWidth to -1 makes
    // this check fail.
    if (width == m_textWidth)
        return;
    m_textWidth = width;
    m_nameLines.clear();

    const QFontMetrics nameMetrics(nameFont());
    QTextLayout layout(m_channel.name, nameFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Only two lines are ever created; the second takes all the remaining text and is elided
    // instead of being wrapped further.
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        first.setLineWidth(width);
        QTextLine second = layout.createLine();
        if (second.isValid()) {
            second.setLineWidth(width);
            // Trimming drops the space left at the wrap point.
            m_nameLines << m_channel.name.mid(first.textStart(), first.textLength()).trimmed();
            // Whatever does not fit in two lines ends the second one with an ellipsis.
            m_nameLines << nameMetrics.elidedText(m_channel.name.mid(second.textStart()).trimmed(), Qt::ElideRight,
                                                  width);
        } else {
            // A name that fits one line is kept whole.
            m_nameLines << m_channel.name.trimmed();
        }
    }
    layout.endLayout();
    m_groupLine = QFontMetrics(groupFont()).elidedText(m_channel.group, Qt::ElideRight, width);
}

void ChannelResultsRowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled row is drawn dimmed throughout.
    if (!isEnabled())
        painter.setOpacity(0.45);
    const Qt::LayoutDirection direction = layoutDirection();
    // In right-to-left layouts visualRect mirrors each logical rect, putting the tile on the right
    // and the mark on the left.
    const auto visual = [&](const QRect &logical) { return QStyle::visualRect(direction, rect(), logical); };

    // Hover and press shades apply only when enabled, and a pressed row is shaded more strongly
    // than a hovered one.
    if (isEnabled() && (isDown() || underMouse())) {
        QColor shade = Theme::surface();
        shade.setAlphaF(isDown() ? 0.9f : 0.5f);
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(background, shade);
    }

    const QSize tile = ChannelArtwork::kSize;
    ChannelArtwork::paint(painter, visual(QRect(QPoint(0, (height() - tile.height()) / 2), tile)), m_channel.kind,
                          m_logo);

    // Text layout happens here, at paint time, when the final width is known.
    layoutTexts();
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics groupMetrics(groupFont());
    const QFontMetrics badgeMetrics(badgeFont());
    // The block uses the actual line count, so a one-line name is centred within the two-line
    // height that contentHeight reserves.
    int block = int(m_nameLines.size()) * nameMetrics.lineSpacing() + kTextSpacing + groupMetrics.height();
    if (!m_badge.isEmpty())
        block += kTextSpacing + badgeMetrics.height();
    const int left = tile.width() + kSpacing;
    // y starts at the top of the centred block, and each line call moves it down by that line's
    // height.
    int y = (height() - block) / 2;
    const auto line = [&](const QString &text, const QFont &font, const QColor &colour, int lineHeight) {
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(visual(QRect(left, y, m_textWidth, lineHeight)),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        y += lineHeight;
    };
    for (const QString &text : std::as_const(m_nameLines))
        line(text, nameFont(), Theme::primaryText(), nameMetrics.lineSpacing());
    y += kTextSpacing;
    line(m_groupLine, groupFont(), Theme::secondaryText(), groupMetrics.height());
    if (!m_badge.isEmpty()) {
        y += kTextSpacing;
        line(m_badge, badgeFont(), Theme::mint(), badgeMetrics.height());
    }

    if (m_playing) {
        // The mark sits at the logical right edge, centred vertically.
        const QRect mark = visual(QRect(width() - kMarkSize, (height() - kMarkSize) / 2, kMarkSize, kMarkSize));
        painter.drawPixmap(mark,
                           platform::Symbols::pixmap(QStringLiteral("play.circle.fill"), Theme::mint(), kMarkSize,
                                                     devicePixelRatioF()));
    }

    if (hasFocus()) {
        // Full opacity keeps the focus ring undimmed.
        painter.setOpacity(1.0);
        painter.setPen(QPen(Theme::mint(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
}

void ChannelResultsRowButton::resizeEvent(QResizeEvent *event)
{
    // A new size invalidates the wrapped lines, so the next paint lays them out again.
    m_textWidth = -1;
    QAbstractButton::resizeEvent(event);
}

void ChannelResultsRowButton::keyPressEvent(QKeyEvent *event)
{
    // A desktop list plays its current row on Enter as well as on Space.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ChannelResultsRowButton::changeEvent(QEvent *event)
{
    // The paint depends on direction and enabled state, so a change in either needs a repaint.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}
