/*
 * Pairs the address text field with a paste button and keeps the field's text in step with the
 * borrowed TextBinding in both directions. One sync pass reapplies the binding's text, the reveal
 * state, the direction, the labels and the disabled fade whenever any of them may have changed.
 */
#include "Screens/Welcome/PlaylistURLInput.h"

#include "Localization/L10n.h"
#include "Look/Symbols.h"
#include "Look/TextBinding.h"
#include "Look/Theme.h"
#include "Screens/Welcome/PlaylistURLTextField.h"

#include <QClipboard>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

constexpr int kRowHeight = 44;

QString pasteButtonStyle()
{
    return QStringLiteral("QToolButton { background: %1; border: none; border-radius: 10px; }"
                          "QToolButton:hover { background: %2; }"
                          "QToolButton:pressed { background: %3; }"
                          "QToolButton:focus { border: 1px solid %4; }")
        .arg(Theme::surface().name(), Theme::surface().lighter(130).name(), Theme::surface().lighter(160).name(),
             Theme::mint().name());
}

} // namespace

PlaylistURLInput::PlaylistURLInput(TextBinding &text, bool isRevealed, QWidget *parent)
    : QWidget(parent), m_text(&text), m_isRevealed(isRevealed)
{
    m_field = new PlaylistURLTextField(this);
    // Written only when different: the binding's textChanged reruns sync, where setBoundText finds
    // the field already holding that text, so the round trip stops there.
    m_field->setOnTextChange([this](const QString &edited) {
        if (m_text && m_text->text() != edited)
            m_text->setText(edited);
    });

    m_pasteButton = new QToolButton(this);
    m_pasteButton->setObjectName(QStringLiteral("pastePlaylistURL"));
    m_pasteButton->setFixedSize(kRowHeight, kRowHeight);
    m_pasteButton->setIcon(Symbols::icon(QStringLiteral("doc.on.clipboard"), Theme::mint()));
    m_pasteButton->setIconSize(QSize(20, 20));
    m_pasteButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_pasteButton->setCursor(Qt::PointingHandCursor);
    m_pasteButton->setStyleSheet(pasteButtonStyle());
    // A click pastes into the field where its caret is; the field keeps the keyboard.
    m_pasteButton->setFocusPolicy(Qt::TabFocus);
    // The clipboard is read at the click; the field copies the item at once, before its
    // asynchronous load.
    connect(m_pasteButton, &QToolButton::clicked, m_field,
            [this] { m_field->pasteItem(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard)); });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    row->addWidget(m_pasteButton, 0, Qt::AlignVCenter);

    m_opacity = new QGraphicsOpacityEffect(this);
    // Half opacity while disabled; sync switches the effect off otherwise.
    m_opacity->setOpacity(0.5);
    setGraphicsEffect(m_opacity);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Focus given to the input lands in the field.
    setFocusProxy(m_field);

    connect(&text, &TextBinding::textChanged, this, &PlaylistURLInput::sync);
    sync();
}

void PlaylistURLInput::setRevealed(bool revealed)
{
    // An unchanged flag skips sync, so the field keeps its caret and selection.
    if (m_isRevealed == revealed)
        return;
    m_isRevealed = revealed;
    sync();
}

QSize PlaylistURLInput::sizeHint() const
{
    return {240, kRowHeight};
}

QSize PlaylistURLInput::minimumSizeHint() const
{
    // The paste button, the 8-pixel gap and at least 80 for the field: 132 wide.
    return {kRowHeight + 8 + 80, kRowHeight};
}

void PlaylistURLInput::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // An EnabledChange switches the fade; a LanguageChange retranslates the paste button's label.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::LanguageChange)
        sync();
}

// Cheap to repeat: the field returns early on unchanged text and an unchanged reveal state.
void PlaylistURLInput::sync()
{
    if (m_text)
        m_field->setBoundText(m_text->text());
    m_field->setRevealed(m_isRevealed);
    m_field->setLayoutDirection(Qt::LeftToRight);
    m_field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QString pasteLabel = L10n::tr(QStringLiteral("Incolla URL"));
    m_pasteButton->setAccessibleName(pasteLabel);
    m_pasteButton->setToolTip(pasteLabel);
    // Drawn through the effect only while disabled: a live effect would render the field offscreen.
    m_opacity->setEnabled(!isEnabled());
}
