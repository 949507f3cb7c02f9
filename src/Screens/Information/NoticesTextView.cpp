#include "Screens/Information/NoticesTextView.h"

#include "Localization/L10n.h"
#include "Look/Theme.h"

#include <QEvent>
#include <QScrollBar>
#include <QTextFrame>
#include <QTextFrameFormat>

namespace {

constexpr int kVerticalInset = 8;

} // namespace

NoticesTextView::NoticesTextView(QWidget *parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("thirdPartyNoticesText"));
    setReadOnly(true);
    setAcceptRichText(false);
    // Keyboard users select and scroll the notices as mouse users do.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Theme::primaryText());
    setPalette(colours);

    applyFont();

    setFixedHeight(kHeight);
    // Gives way to its neighbours across: the page may be narrower than the notices' lines.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(120);
    retranslate();
}

void NoticesTextView::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setPlainText(text);
    document()->setDocumentMargin(0);
    // Insets above and below the text that scroll with it, none at the sides.
    QTextFrameFormat format = document()->rootFrame()->frameFormat();
    format.setTopMargin(kVerticalInset);
    format.setBottomMargin(kVerticalInset);
    format.setLeftMargin(0);
    format.setRightMargin(0);
    document()->rootFrame()->setFrameFormat(format);
    scrollToTop();
}

void NoticesTextView::scrollToTop()
{
    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

QFont NoticesTextView::textFont() const
{
    return document()->defaultFont();
}

void NoticesTextView::applyFont()
{
    // Set on the text, not on the widget: a widget with a font of its own no longer hears that the
    // program's font changed.
    document()->setDefaultFont(Theme::noticeFont());
}

bool NoticesTextView::event(QEvent *event)
{
    const bool handled = QTextEdit::event(event);
    // The notices follow the size of the program's font as it changes; the text edit's own
    // handling of a font change would put the widget's font back on the text.
    if (event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::FontChange)
        applyFont();
    return handled;
}

void NoticesTextView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QTextEdit::changeEvent(event);
}

void NoticesTextView::retranslate()
{
    setAccessibleName(L10n::tr(QStringLiteral("Componenti di terze parti")));
}
