/*
 * Draws and drives one pooled row of the channel list as a single button. `bind` stores the
 * channel, badge, playing state and logo, drops the cached text layout when what it shows changes,
 * and keeps the accessible name and description in step. `paintEvent` lays the texts out lazily
 * through `layoutTexts`, which caches prepared `QStaticText` lines keyed by the free text width.
 * It then paints the hover shade, the artwork tile, the lines centred as one block, the play mark
 * and the focus ring, all mirrored for right-to-left layouts. A factory installed once per process
 * gives each button a `RowButtonAccessible` that adds the selected state, the value and a press
 * action.
 */
#include "Screens/ChannelResults/ChannelResultsRowButton.h"

#include "Look/ChannelArtwork.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QStyle>
#include <QTextLayout>

namespace {

// `layoutTexts` and `contentHeight` both take the name and category fonts from here, so the height
// reserved for a row matches what is drawn in it.
QFont nameFont()
{
    return Theme::font(Theme::TextStyle::Subheadline, QFont::DemiBold);
}

QFont groupFont()
{
    return Theme::font(Theme::TextStyle::Caption);
}

// Scripts whose letters join or hang from one line: spacing them apart would break the words.
bool joinsLetters(const QString &text)
{
    // Returns true as soon as any one character belongs to one of these scripts. An empty string
    // returns false, so the badge-less `badgeFont()` gets letter spacing.
    for (const QChar c : text) {
        switch (c.script()) {
        case QChar::Script_Arabic:
        case QChar::Script_Syriac:
        case QChar::Script_Thaana:
        case QChar::Script_Nko:
        case QChar::Script_Mongolian:
        case QChar::Script_Devanagari:
        case QChar::Script_Bengali:
        case QChar::Script_Gurmukhi:
            return true;
        default:
            break;
        }
    }
    return false;
}

// `contentHeight` calls this with no badge, where spacing does not change the height;
// `layoutTexts` passes the real badge so joined scripts are not spread apart.
QFont badgeFont(const QString &badge = {})
{
    QFont font = Theme::systemFont(ChannelResultsRowButton::kBadgePixelSize, QFont::Bold);
    if (!joinsLetters(badge))
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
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
        // Read at each query, so it follows `m_playing`; `bind` sends a state-change event when it
        // flips so the new state is announced.
        if (button()->isPlaying())
            state.selected = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return button()->accessibleValue();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // The press action is listed only while the button is enabled, and it is put ahead of the
        // inherited actions.
        if (button()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction()) {
            // A press on a disabled button is consumed here and not handed to the base class.
            if (button()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        // These match what the widget handles: Return through `keyPressEvent`, and Space through
        // `QAbstractButton`.
        if (action == pressAction())
            return {QStringLiteral("Return"), QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

QAccessibleInterface *rowButtonAccessibleFactory(const QString &className, QObject *object)
{
    // Qt asks every installed factory for every object; returning null for other classes leaves
    // them to the other factories.
    if (className == QLatin1String("ChannelResultsRowButton"))
        return new RowButtonAccessible(static_cast<ChannelResultsRowButton *>(object));
    return nullptr;
}

} // namespace

ChannelResultsRowButton::ChannelResultsRowButton(QWidget *parent) : QAbstractButton(parent)
{
    // The static is initialised on the first constructed button only, so the factory is installed
    // once however many rows the pool creates.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&rowButtonAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Keyboard users tab to rows; a click does not leave a focus ring behind on the row.
    setFocusPolicy(Qt::TabFocus);
    // Hover enter and leave now repaint the widget, which `paintEvent` needs to show and clear the
    // `underMouse` shade.
    setAttribute(Qt::WA_Hover);
}

void ChannelResultsRowButton::bind(const Channel &channel, const QString &badge, bool playing,
                                   const QString &playingText, const QPixmap &logo)
{
    // When nothing differs from the last binding (the logo is compared by cache key), nothing is
    // stored and nothing is repainted.
    const bool sameChannel = m_bound && channel == m_channel;
    if (sameChannel && badge == m_badge && playing == m_playing && playingText == m_playingText &&
        logo.cacheKey() == m_logo.cacheKey())
        return;
    // This counts only the same channel id. A pooled button moving from playing channel A to
    // playing channel B gives `wasPlaying` false and `playing` true, so a state change is still
    // sent.
    const bool wasPlaying = m_bound && channel.id == m_channel.id && m_playing;
    // Only the channel, the badge and `playing` change the lines, the last one through the mark's
    // width; playing text and logo leave the cached layout valid.
    if (!sameChannel || badge != m_badge || playing != m_playing)
        m_textWidth = -1;
    // The object name takes the form "play_<id>" and is reset only when the id changes.
    if (!m_bound || channel.id != m_channel.id)
        setObjectName(QStringLiteral("play_") + channel.id);
    m_channel = channel;
    m_bound = true;
    m_badge = badge;
    m_playing = playing;
    m_playingText = playingText;
    m_logo = logo;
    updateAccessibleTexts();
    // The event is built only while an assistive client is active.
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
    // The same pixmap again causes no repaint.
    if (logo.cacheKey() == m_logo.cacheKey())
        return;
    m_logo = logo;
    update();
}

void ChannelResultsRowButton::unbind()
{
    // `m_channel` is kept, but with `m_bound` false the next `bind` counts as a different channel
    // and lays the text out again.
    m_bound = false;
    m_playing = false;
    setObjectName(QString());
    setAccessibleName(QString());
    setAccessibleDescription(QString());
}

int ChannelResultsRowButton::contentHeight(bool showsBadge)
{
    // Two name lines are always reserved, even for a short name, so every row has the same height.
    // The per-line measures are those `layoutTexts` uses: line spacing for the name, height for
    // the category and the badge.
    int block = 2 * QFontMetrics(nameFont()).lineSpacing() + kTextSpacing + QFontMetrics(groupFont()).height();
    if (showsBadge)
        block += kTextSpacing + QFontMetrics(badgeFont()).height();
    // The row is never shorter than the artwork tile.
    return std::max(ChannelArtwork::kSize.height(), block);
}

void ChannelResultsRowButton::updateAccessibleTexts()
{
    if (accessibleName() != m_channel.name)
        setAccessibleName(m_channel.name);
    QStringList details;
    // Empty parts are skipped: a playing row in group "News" with no badge reads "News, " followed
    // by the playing text.
    for (const QString &detail : {m_channel.group, m_badge, accessibleValue()}) {
        if (!detail.isEmpty())
            details << detail;
    }
    const QString description = details.join(QStringLiteral(", "));
    // The setters are called only on a real change, which avoids needless accessibility updates on
    // rebinding.
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
}

void ChannelResultsRowButton::layoutTexts()
{
    // Room for the mark is reserved only on the playing row.
    const int markWidth = m_playing ? kMarkSize + kSpacing : 0;
    const int textLeft = ChannelArtwork::kSize.width() + kSpacing;
    // With a 400-pixel row and a 60-pixel tile, the text starts at 72. The playing row then leaves
    // 400 − 72 − 12 − 34 = 282 pixels of text width; the width is clamped at 0 for a tiny widget.
    const int width = std::max(0, this->width() - textLeft - kSpacing - markWidth);
    // A width of −1 set elsewhere never matches, since the computed width is at least 0, which
    // forces a new layout.
    if (width == m_textWidth)
        return;
    m_textWidth = width;
    m_lines.clear();

    // Shaped once per binding and width, drawn from then on without laying the text out again.
    const auto addLine = [this](const QString &text, const QFont &font, const QColor &colour, int height, int gap) {
        QStaticText line(text);
        line.setTextFormat(Qt::PlainText);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        // Each line reads in its own direction, so a Latin name in an Arabic layout keeps its
        // ellipsis at its end; all start at the layout's leading edge.
        option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        line.setTextOption(option);
        // Preparing with the final font shapes the glyphs now, so each paint only draws them.
        line.prepare(QTransform(), font);
        m_lines.append({line, font, colour, height, gap});
    };

    const QFont name = nameFont();
    const QFontMetrics nameMetrics(name);
    // The layout serves only to find where the name breaks at this width; only the line starts are
    // read from it.
    QTextLayout layout(m_channel.name, name);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        first.setLineWidth(width);
        // A second line exists only if text is left after the first. It starts there and takes all
        // the rest, elided below.
        QTextLine second = layout.createLine();
        if (second.isValid()) {
            second.setLineWidth(width);
            addLine(m_channel.name.mid(first.textStart(), first.textLength()).trimmed(), name, Theme::primaryText(),
                    nameMetrics.lineSpacing(), 0);
            // Whatever does not fit in two lines ends the second one with an ellipsis.
            addLine(nameMetrics.elidedText(m_channel.name.mid(second.textStart()).trimmed(), Qt::ElideRight, width),
                    name, Theme::primaryText(), nameMetrics.lineSpacing(), 0);
        } else {
            // A name that fits in one line yields one line only, so the block is shorter and sits
            // centred.
            addLine(m_channel.name.trimmed(), name, Theme::primaryText(), nameMetrics.lineSpacing(), 0);
        }
    }
    layout.endLayout();

    const QFont group = groupFont();
    const QFontMetrics groupMetrics(group);
    // The category line is always added, even when empty, so it always takes its height in the
    // block.
    addLine(groupMetrics.elidedText(m_channel.group, Qt::ElideRight, width), group, Theme::secondaryText(),
            groupMetrics.height(), kTextSpacing);
    if (!m_badge.isEmpty()) {
        const QFont badge = badgeFont(m_badge);
        addLine(m_badge, badge, Theme::mint(), QFontMetrics(badge).height(), kTextSpacing);
    }
    // The total height, gaps included, is what `paintEvent` centres vertically.
    m_blockHeight = 0;
    for (const TextLine &line : std::as_const(m_lines))
        m_blockHeight += line.gap + line.height;
}

void ChannelResultsRowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Everything is drawn at reduced opacity while disabled, until the focus ring resets it.
    if (!isEnabled())
        painter.setOpacity(0.45);
    const Qt::LayoutDirection direction = layoutDirection();
    // Rects are written left-to-right and mirrored here for right-to-left layouts.
    const auto visual = [&](const QRect &logical) { return QStyle::visualRect(direction, rect(), logical); };

    // Inset by one pixel so the two-pixel focus ring and the shade stay inside the widget.
    const QRectF highlight = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isEnabled() && (isDown() || underMouse())) {
        painter.setRenderHint(QPainter::Antialiasing);
        QColor shade = Theme::surface();
        // Only an enabled row shades: darker while pressed (0.9) than when hovered (0.5).
        shade.setAlphaF(isDown() ? 0.9f : 0.5f);
        QPainterPath background;
        background.addRoundedRect(highlight, 10, 10);
        painter.fillPath(background, shade);
        // Antialiasing is turned off again before the tile and the text are drawn.
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    const QSize tile = ChannelArtwork::kSize;
    ChannelArtwork::paint(painter, visual(QRect(QPoint(0, (height() - tile.height()) / 2), tile)), m_channel.kind,
                          m_logo);

    // Called at paint time, when the width is final; it returns at once if the width has not
    // changed since the last call.
    layoutTexts();
    const int left = tile.width() + kSpacing;
    // For a 80-pixel row with a 60-pixel block, the first line starts at y 10.
    int y = (height() - m_blockHeight) / 2;
    for (const TextLine &line : std::as_const(m_lines)) {
        y += line.gap;
        const QRect box = visual(QRect(left, y, m_textWidth, line.height));
        const QSizeF size = line.text.size();
        // In right-to-left mode the text is aligned to the right of its mirrored box, so every
        // line starts at the leading edge. The `+ 1` is needed because `QRect::right()` is left +
        // width − 1.
        const qreal x = direction == Qt::RightToLeft ? box.right() + 1 - size.width() : box.left();
        painter.setFont(line.font);
        painter.setPen(line.colour);
        // Each line is centred vertically inside its own height.
        painter.drawStaticText(QPointF(x, box.top() + (line.height - size.height()) / 2), line.text);
        y += line.height;
    }

    if (m_playing) {
        // The mark sits at the logical trailing edge, in the width `layoutTexts` left free.
        const QRect mark = visual(QRect(width() - kMarkSize, (height() - kMarkSize) / 2, kMarkSize, kMarkSize));
        painter.drawPixmap(
            mark, Symbols::pixmap(QStringLiteral("play.circle.fill"), Theme::mint(), kMarkSize, devicePixelRatioF()));
    }

    if (hasFocus()) {
        // The focus ring is drawn at full opacity even on a disabled row.
        painter.setOpacity(1.0);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::mint(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(highlight, 10, 10);
    }
}

void ChannelResultsRowButton::resizeEvent(QResizeEvent *event)
{
    // Forces the next paint to compute the lines again for the new width.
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
    // Mirroring and the enabled look are computed in `paintEvent`, so both changes need a repaint.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}
