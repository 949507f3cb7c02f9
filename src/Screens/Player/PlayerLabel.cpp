/*
 * A QLabel that lays out and paints its own lines. visibleLines breaks the text with QTextLayout
 * at a given width and stops at the line limit; sizeHint, heightForWidth and paintEvent all go
 * through it, so the measured height matches what is drawn. The size policy enables
 * height-for-width, so layouts ask for the height at the width they actually give.
 */
#include "Screens/Player/PlayerLabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

PlayerLabel::PlayerLabel(int maximumLines, QWidget *parent) : QLabel(parent), m_maximumLines(maximumLines)
{
    // Plain text, so the string is measured and drawn as it stands, with no markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList PlayerLabel::visibleLines(int width) const
{
    QStringList lines;
    const QString content = text();
    // Empty text or a width of zero or less gives no lines; heightForWidth still reserves one.
    if (content.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(content, font());
    QTextOption option;
    // A single word wider than the line breaks mid-word instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The text runs in its own direction; the widget's direction only decides the alignment.
    option.setTextDirection(content.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With a limit of 2, the second line (when lines holds 1) is the last; with a limit of 0,
        // no line is.
        const bool last = m_maximumLines > 0 && lines.size() == m_maximumLines - 1;
        // The tail is simplified first, folding newlines and runs of spaces, so the elided rest
        // fits on a single line.
        if (last && line.textStart() + line.textLength() < content.size()) {
            // The rest of the text goes on this line, cut with an ellipsis.
            lines << fontMetrics().elidedText(content.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        // Trimming drops the spaces left at the break.
        lines << content.mid(line.textStart(), line.textLength()).trimmed();
        if (last)
            break;
    }
    layout.endLayout();
    return lines;
}

int PlayerLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // At least one line is counted, so an empty label keeps one line's height; two lines at a line
    // spacing of 20 with no margins give 40.
    const qsizetype count = std::max<qsizetype>(1, visibleLines(width - margins.left() - margins.right()).size());
    return int(count) * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

QSize PlayerLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // As wide as the text on one line, up to a reading width; the height follows that width.
    const int natural = std::min(fontMetrics().horizontalAdvance(text()) + 1, 420);
    const int width = natural + margins.left() + margins.right();
    return QSize(width, heightForWidth(width));
}

QSize PlayerLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    // Only the margins are required for width, so the label can shrink to any width while keeping
    // one line's height.
    return QSize(margins.left() + margins.right(), fontMetrics().lineSpacing() + margins.top() + margins.bottom());
}

void PlayerLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setLayoutDirection(text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect area = contentsRect();
    const int lineHeight = fontMetrics().lineSpacing();
    // The widget's direction turns AlignLeading into left or right, while the painter direction
    // above follows the text itself.
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    int y = area.top();
    for (const QString &line : visibleLines(area.width())) {
        painter.drawText(QRect(area.left(), y, area.width(), lineHeight), int(horizontal | Qt::AlignVCenter), line);
        y += lineHeight;
    }
}
