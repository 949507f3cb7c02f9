/*
 * Builds a centred column of a symbol, a title and a message between two equal stretches, and
 * keeps the three texts in fields. The constructor makes the labels once and then goes through
 * setContent, the same path callers use to change the texts later. render fills the labels and
 * also the widget's accessible name and description from the same texts, so what is seen and what
 * is heard stay matched.
 */
#include "Look/EmptyLibraryView.h"

#include "Look/AccessibleRoles.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

EmptyLibraryView::EmptyLibraryView(QString title, QString message, QString icon, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyLibraryView"));
    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    AccessibleRoles::markAsDecorative(m_symbol);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("emptyLibraryTitle"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setFont(Theme::font(Theme::TextStyle::Title2, QFont::Bold));
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("emptyLibraryMessage"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setFont(Theme::font(Theme::TextStyle::Subheadline));
    // Plain text keeps characters in a title or message from being read as markup, and both labels
    // take the secondary colour.
    for (QLabel *label : {m_titleLabel, m_messageLabel}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Theme::secondaryText());
        label->setPalette(palette);
        label->setTextFormat(Qt::PlainText);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(10);
    layout->addStretch(1);
    layout->addWidget(m_symbol);
    layout->addSpacing(4);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_messageLabel);
    layout->addStretch(1);

    setContent(std::move(title), std::move(message), std::move(icon));
}

void EmptyLibraryView::setContent(QString title, QString message, QString icon)
{
    m_title = std::move(title);
    m_message = std::move(message);
    m_icon = std::move(icon);
    render();
}

void EmptyLibraryView::render()
{
    // The symbol is drawn at 44 logical pixels for the current pixel ratio, and is redrawn only
    // when setContent runs.
    m_symbol->setPixmap(Symbols::pixmap(m_icon, Theme::secondaryText(), 44, devicePixelRatioF()));
    m_titleLabel->setText(m_title);
    m_messageLabel->setText(m_message);
    setAccessibleName(m_title);
    setAccessibleDescription(m_message);
}
