/*
 * Lays out a hidden header label, a rounded card whose rows sit in a vertical layout, and a hidden
 * footer label, in one column without margins. addRow reparents each row to the card and puts a
 * one-pixel separator before every row but the first, marking it with a dynamic property.
 * setRowVisible uses that property to tell separators from rows as it walks the layout, and shows
 * each separator only when its row shows and some earlier row is shown.
 */
#include "Look/FormSection.h"

#include "Look/RoundedPanel.h"
#include "Look/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kCardRadius = 10;

// The dynamic property that marks separators, so setRowVisible can skip them.
constexpr auto kSeparatorProperty = "formSeparator";

} // namespace

FormSection::FormSection(QWidget *parent) : QWidget(parent)
{
    m_header = makeLabel(Theme::font(Theme::TextStyle::Footnote, QFont::DemiBold), Theme::secondaryText(), this);
    m_header->setContentsMargins(16, 18, 16, 6);
    m_header->hide();
    m_card = new RoundedPanel(Theme::surface(), kCardRadius, this);
    m_rows = new QVBoxLayout(m_card);
    m_rows->setContentsMargins(16, 4, 16, 4);
    m_rows->setSpacing(0);
    m_footer = makeLabel(Theme::font(Theme::TextStyle::Footnote), Theme::secondaryText(), this);
    m_footer->setContentsMargins(16, 6, 16, 0);
    m_footer->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_card);
    layout->addWidget(m_footer);
}

void FormSection::setHeader(const QString &text)
{
    m_header->setText(text);
    m_header->setVisible(!text.isEmpty());
}

void FormSection::setFooter(const QString &text)
{
    m_footer->setText(text);
    m_footer->setVisible(!text.isEmpty());
}

void FormSection::addRow(QWidget *row)
{
    // The count includes separators, so any item already there means a line goes first: row, line,
    // row, line, row.
    if (m_rows->count() > 0) {
        auto *separator = new QWidget(m_card);
        separator->setProperty(kSeparatorProperty, true);
        separator->setFixedHeight(1);
        separator->setAutoFillBackground(true);
        QPalette colours = separator->palette();
        // The line is the background lightened by a factor of 170, drawn by the filled window
        // background.
        colours.setColor(QPalette::Window, Theme::background().lighter(170));
        separator->setPalette(colours);
        m_rows->addWidget(separator);
    }
    row->setParent(m_card);
    row->setContentsMargins(0, 10, 0, 10);
    m_rows->addWidget(row);
}

void FormSection::setRowVisible(QWidget *row, bool visible)
{
    row->setVisible(visible);
    // The line above a row belongs to it; the first shown row has none.
    bool first = true;
    // Example: rows A, B, C at indices 0, 2, 4 with lines at 1 and 3. With A hidden, B at 2 is the
    // first shown row, so the line at 1 hides; the line at 3 shows for C.
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget *item = m_rows->itemAt(i)->widget();
        if (!item || item->property(kSeparatorProperty).toBool())
            continue;
        if (i > 0) {
            if (QWidget *separator = m_rows->itemAt(i - 1)->widget())
                separator->setVisible(item->isVisibleTo(m_card) && !first);
        }
        // isVisibleTo the card, not isVisible, so the result is right while the form itself is not
        // on screen.
        if (item->isVisibleTo(m_card))
            first = false;
    }
}

QLabel *FormSection::makeLabel(const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label->setFont(font);
    setTextColour(label, colour);
    return label;
}

void FormSection::setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette colours = widget->palette();
    // Only the Active and Inactive groups change; the Disabled group keeps the palette's own
    // colour.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        colours.setColor(group, QPalette::WindowText, colour);
    widget->setPalette(colours);
}
