#include "Screens/Welcome/PlaylistURLTextField.h"

#include "Localization/L10n.h"
#include "Look/Theme.h"
#include "Screens/Welcome/PlaylistPastePayload.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

#include <QCoro/QCoroTask>

namespace {

constexpr Qt::InputMethodHints kAddressHints =
    Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData;

// Qt's line edit reports each inserted and removed piece of text to assistive technology in the
// clear, password fields included, and the desktop's accessibility bridge sends it on to every
// listener. While a field is concealed its text changes go out masked, as its value already does.
QAccessible::UpdateHandler nextAccessibilityHandler = nullptr;

void screenAccessibilityUpdate(QAccessibleEvent *event);

void forwardAccessibilityUpdate(QAccessibleEvent *event)
{
    if (nextAccessibilityHandler && nextAccessibilityHandler != &screenAccessibilityUpdate) {
        nextAccessibilityHandler(event);
        return;
    }
    // Without a handler before ours the event goes to the platform's bridge, which Qt reaches only
    // when no handler is installed.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&screenAccessibilityUpdate);
}

QString masked(const QString &text)
{
    return QString(text.size(), QLatin1Char('*'));
}

void screenAccessibilityUpdate(QAccessibleEvent *event)
{
    const auto *field = qobject_cast<const PlaylistURLTextField *>(event->object());
    if (!field || !field->isConcealed()) {
        forwardAccessibilityUpdate(event);
        return;
    }
    QObject *object = event->object();
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *original = static_cast<const QAccessibleTextInsertEvent *>(event);
        QAccessibleTextInsertEvent screened(object, original->changePosition(), masked(original->textInserted()));
        screened.setCursorPosition(original->cursorPosition());
        forwardAccessibilityUpdate(&screened);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto *original = static_cast<const QAccessibleTextRemoveEvent *>(event);
        QAccessibleTextRemoveEvent screened(object, original->changePosition(), masked(original->textRemoved()));
        screened.setCursorPosition(original->cursorPosition());
        forwardAccessibilityUpdate(&screened);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto *original = static_cast<const QAccessibleTextUpdateEvent *>(event);
        QAccessibleTextUpdateEvent screened(object, original->changePosition(), masked(original->textRemoved()),
                                            masked(original->textInserted()));
        screened.setCursorPosition(original->cursorPosition());
        forwardAccessibilityUpdate(&screened);
        return;
    }
    default:
        forwardAccessibilityUpdate(event);
        return;
    }
}

// Put back on top of whatever was installed since, so a field made later is screened as well.
void installAccessibilityScreen()
{
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(&screenAccessibilityUpdate);
    if (previous != &screenAccessibilityUpdate)
        nextAccessibilityHandler = previous;
}

bool splitsSurrogatePair(const QString &text, int offset)
{
    return offset > 0 && offset < text.size() && text.at(offset).isLowSurrogate() &&
        text.at(offset - 1).isHighSurrogate();
}

// The keys Qt's line edit turns into typed text (its acceptable-input rule).
bool typesText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    if (first.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
        (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

bool isPasteKey(const QKeyEvent *event)
{
    // Shift+Insert pastes on every Linux desktop, whatever the key scheme of the platform theme says.
    return event->matches(QKeySequence::Paste) ||
        (event->key() == Qt::Key_Insert && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier);
}

const QMimeData *clipboardData(QClipboard::Mode mode)
{
    return QGuiApplication::clipboard()->mimeData(mode);
}

} // namespace

PlaylistURLTextField::PlaylistURLTextField(QWidget *parent) : QLineEdit(parent)
{
    installAccessibilityScreen();
    setObjectName(QStringLiteral("playlistURL"));
    setInputMethodHints(kAddressHints);
    setEchoMode(QLineEdit::Password);
    applyAddressHints();
    setFrame(false);
    setFont(Theme::font(Theme::TextStyle::Body));
    QPalette colours = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Active, QPalette::Text, Theme::primaryText());
    colours.setColor(QPalette::Inactive, QPalette::Text, Theme::primaryText());
    colours.setColor(QPalette::Highlight, Theme::mint());
    colours.setColor(QPalette::HighlightedText, Theme::background());
    setPalette(colours);
    setMinimumHeight(44);
    // The field, not the paste button beside it, gives way when space is short.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // An address reads left to right in every language, Arabic and Urdu included.
    setLayoutDirection(Qt::LeftToRight);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QLineEdit::textEdited, this, &PlaylistURLTextField::textEdited);
    connect(this, &QLineEdit::textChanged, this, &PlaylistURLTextField::textChangedUnannounced);
    retranslate();
}

void PlaylistURLTextField::setOnTextChange(std::function<void(const QString &)> onTextChange)
{
    m_onTextChange = std::move(onTextChange);
}

void PlaylistURLTextField::setBoundText(const QString &value)
{
    if (text() == value)
        return;
    invalidatePendingPastes();
    m_expectedEdit.reset();
    m_reportedText = value;
    rewrite(value);
    if (isConcealed() && hasFocus())
        restoreEditingBuffer(value, std::nullopt);
}

void PlaylistURLTextField::setRevealed(bool revealed)
{
    if (isConcealed() == !revealed)
        return;
    const QString current = text();
    const Selection selection = selectionOffsets();
    setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    // Qt resets the hints that concern secrecy when the echo mode changes; an address keeps them.
    applyAddressHints();
    restoreEditingBuffer(current, selection);
}

PlaylistURLTextField::Selection PlaylistURLTextField::selectionOffsets() const
{
    const int cursor = cursorPosition();
    if (!hasSelectedText())
        return {cursor, cursor};
    const int start = selectionStart();
    const int end = selectionEnd();
    return {cursor == start ? end : start, cursor};
}

void PlaylistURLTextField::applyAddressHints()
{
    Qt::InputMethodHints hints = kAddressHints;
    if (isConcealed())
        hints |= Qt::ImhHiddenText;
    setInputMethodHints(hints);
}

void PlaylistURLTextField::restoreEditingBuffer(const QString &text, std::optional<Selection> selection)
{
    m_isRestoringText = true;
    m_expectedEdit.reset();
    if (isConcealed() && hasFocus() && !text.isEmpty()) {
        // Entered as if typed, so the next keystroke continues this content.
        rewrite(QString());
        insert(text);
    } else {
        rewrite(text);
    }
    m_expectedEdit.reset();
    m_isRestoringText = false;
    if (selection)
        restoreSelection(*selection);
}

void PlaylistURLTextField::restoreSelection(const Selection &selection)
{
    const int length = text().size();
    if (selection.anchor < 0 || selection.cursor < 0 || selection.anchor > length || selection.cursor > length)
        return;
    if (selection.anchor == selection.cursor)
        setCursorPosition(selection.cursor);
    else
        setSelection(selection.anchor, selection.cursor - selection.anchor);
}

void PlaylistURLTextField::invalidatePendingPastes()
{
    ++m_pasteGeneration;
}

bool PlaylistURLTextField::acceptEdit(int start, int length, const QString &replacement)
{
    const QString current = text();
    if (start < 0 || length < 0 || start + length > current.size() || splitsSurrogatePair(current, start) ||
        splitsSurrogatePair(current, start + length)) {
        return false;
    }
    m_expectedEdit =
        ExpectedEdit{QString(current).replace(start, length, replacement), start + int(replacement.size())};
    return true;
}

bool PlaylistURLTextField::acceptInputMethodEdit(const QInputMethodEvent *event)
{
    // Qt removes the selection first, then replaces the range given relative to the caret.
    QString remaining = text();
    int caret = cursorPosition();
    if (hasSelectedText()) {
        remaining.remove(selectionStart(), selectionLength());
        caret = selectionStart();
    }
    const int start = caret + event->replacementStart();
    const int length = event->replacementLength();
    if (start < 0 || length < 0 || start + length > remaining.size() || splitsSurrogatePair(remaining, start) ||
        splitsSurrogatePair(remaining, start + length)) {
        return false;
    }
    const QString commit = event->commitString();
    m_expectedEdit = ExpectedEdit{remaining.replace(start, length, commit), start + int(commit.size())};
    return true;
}

void PlaylistURLTextField::rewrite(const QString &text)
{
    m_isRewriting = true;
    setText(text);
    m_isRewriting = false;
}

void PlaylistURLTextField::runEdit(const std::function<void()> &edit)
{
    const QString before = text();
    ++m_editDepth;
    m_editedDuringEdit = false;
    edit();
    --m_editDepth;
    if (m_editDepth > 0)
        return;
    if (m_editedDuringEdit || text() != before)
        finishEdit();
    // An accepted edit the base class did not carry out leaves nothing to re-apply later.
    m_expectedEdit.reset();
}

void PlaylistURLTextField::textEdited()
{
    // Inside an edit the base class is still completing its change: finish once it is done.
    if (m_editDepth > 0) {
        m_editedDuringEdit = true;
        return;
    }
    finishEdit();
}

void PlaylistURLTextField::textChangedUnannounced()
{
    // Qt clears a concealed field on Undo without calling it an edit; it is the user's all the same.
    if (m_editDepth > 0 || m_isRestoringText || m_isRewriting || text() == m_reportedText)
        return;
    finishEdit();
}

void PlaylistURLTextField::finishEdit()
{
    if (m_expectedEdit && text() != m_expectedEdit->text) {
        // A field that discarded its content on the first keystroke ends up with the edit applied
        // to the old content instead.
        const ExpectedEdit expected = *m_expectedEdit;
        rewrite(expected.text);
        if (expected.cursor >= 0 && expected.cursor <= text().size())
            setCursorPosition(expected.cursor);
    }
    m_expectedEdit.reset();
    if (m_isRestoringText)
        return;
    m_reportedText = text();
    if (m_onTextChange)
        m_onTextChange(text());
}

void PlaylistURLTextField::pasteItem(const QMimeData *data, std::optional<int> dropPosition)
{
    if (isReadOnly())
        return;
    // The item is copied now: the clipboard or the drag may be gone by the time it has loaded.
    PastedItem item = PastedItem::from(data);
    [](QPointer<PlaylistURLTextField> field, quint64 generation, PastedItem item,
       std::optional<int> dropPosition) -> QCoro::Task<void> {
        const std::optional<QString> text = co_await PlaylistPastePayload::text(item);
        if (!field)
            co_return;
        if (field->m_pasteGeneration != generation || !field->isEnabled()) {
            Q_EMIT field->pasteResolved(PasteResult::noResult);
            co_return;
        }
        field->answerPaste(text, item, dropPosition);
    }(QPointer(this), m_pasteGeneration, std::move(item), dropPosition);
}

void PlaylistURLTextField::answerPaste(const std::optional<QString> &text, const PastedItem &item,
                                       std::optional<int> dropPosition)
{
    if (text) {
        insertPasted(*text, dropPosition);
        Q_EMIT pasteResolved(PasteResult::string);
        return;
    }
    // What Qt's line edit pastes by itself: its plain-text reading of the item; a paste (not a drop)
    // of nothing still replaces the selection.
    if (!item.platformText.isEmpty() || (!dropPosition && hasSelectedText()))
        insertPasted(item.platformText, dropPosition);
    Q_EMIT pasteResolved(PasteResult::defaultResult);
}

void PlaylistURLTextField::insertPasted(const QString &text, std::optional<int> dropPosition)
{
    if (dropPosition)
        setCursorPosition(qBound(0, *dropPosition, int(this->text().size())));
    const Selection selection = selectionOffsets();
    const int start = std::min(selection.anchor, selection.cursor);
    if (!acceptEdit(start, std::abs(selection.cursor - selection.anchor), text))
        return;
    runEdit([this, &text] { insert(text); });
}

QVariant PlaylistURLTextField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Input methods read the text around the caret to suggest words; a concealed address is not theirs.
    if (isConcealed()) {
        switch (query) {
        case Qt::ImSurroundingText:
        case Qt::ImCurrentSelection:
        case Qt::ImTextBeforeCursor:
        case Qt::ImTextAfterCursor:
            return QString();
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
            return 0;
        default:
            break;
        }
    }
    return QLineEdit::inputMethodQuery(query);
}

bool PlaylistURLTextField::event(QEvent *event)
{
    // Taken off screen or moved elsewhere: a paste that was meant for it here no longer is.
    if ((event->type() == QEvent::Hide && !event->spontaneous()) || event->type() == QEvent::ParentChange)
        invalidatePendingPastes();
    return QLineEdit::event(event);
}

void PlaylistURLTextField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        invalidatePendingPastes();
    else if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void PlaylistURLTextField::retranslate()
{
    const QString label = L10n::tr(QStringLiteral("URL della playlist"));
    // Qt aligns a placeholder by its own script, so an Arabic one would sit on the right of a field
    // that is left-aligned for the address. A leading left-to-right mark puts it on the left, and the
    // isolate around it keeps its words in their own order.
    setPlaceholderText(label.isRightToLeft() ? QChar(0x200E) + (QChar(0x2068) + label + QChar(0x2069)) : label);
    setAccessibleName(label);
}

void PlaylistURLTextField::focusInEvent(QFocusEvent *event)
{
    if (!isConcealed()) {
        QLineEdit::focusInEvent(event);
        return;
    }
    // Coming back by Tab would select everything and the next key would replace the address;
    // the caret stays where it was instead.
    const QString current = text();
    const Selection selection = selectionOffsets();
    QLineEdit::focusInEvent(event);
    if (hasFocus())
        restoreEditingBuffer(current, selection);
}

void PlaylistURLTextField::keyPressEvent(QKeyEvent *event)
{
    if (isPasteKey(event)) {
        if (!isReadOnly())
            pasteItem(clipboardData(QClipboard::Clipboard));
        event->accept();
        return;
    }
    if (isConcealed() && event->matches(QKeySequence::Cut)) {
        // Qt would delete a concealed selection without copying it anywhere: the text would simply
        // be lost. A concealed field neither copies nor cuts.
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return only puts the field away; loading is the load button's business.
        clearFocus();
        event->accept();
        return;
    }
    if (!isReadOnly() && typesText(event)) {
        const Selection selection = selectionOffsets();
        const int start = std::min(selection.anchor, selection.cursor);
        if (!acceptEdit(start, std::abs(selection.cursor - selection.anchor), event->text())) {
            event->accept();
            return;
        }
    }
    runEdit([this, event] { QLineEdit::keyPressEvent(event); });
}

void PlaylistURLTextField::inputMethodEvent(QInputMethodEvent *event)
{
    const bool changesText = !event->commitString().isEmpty() || event->replacementLength() > 0;
    if (!isReadOnly() && changesText && !acceptInputMethodEdit(event)) {
        event->accept();
        return;
    }
    runEdit([this, event] { QLineEdit::inputMethodEvent(event); });
}

void PlaylistURLTextField::mouseReleaseEvent(QMouseEvent *event)
{
    // The X11 selection's middle click is a paste like any other. The press already put the caret
    // where the click was.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        if (!isReadOnly())
            pasteItem(clipboardData(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void PlaylistURLTextField::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction *action : menu->actions()) {
        // Qt connects its Paste entry by name in some versions and by member in others.
        const bool isPaste = QObject::disconnect(action, &QAction::triggered, this, &QLineEdit::paste) ||
            QObject::disconnect(action, SIGNAL(triggered()), this, SLOT(paste()));
        if (isPaste) {
            action->setObjectName(QStringLiteral("edit-paste"));
            connect(action, &QAction::triggered, this, [this] { pasteItem(clipboardData(QClipboard::Clipboard)); });
        }
    }
    menu->popup(event->globalPos());
}

void PlaylistURLTextField::dragEnterEvent(QDragEnterEvent *event)
{
    QLineEdit::dragEnterEvent(event);
    // Qt's line edit takes only plain text; an address may come as a URL alone.
    if (!event->isAccepted() && !isReadOnly() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void PlaylistURLTextField::dragMoveEvent(QDragMoveEvent *event)
{
    QLineEdit::dragMoveEvent(event);
    if (!event->isAccepted() && !isReadOnly() && event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        setCursorPosition(cursorPositionAt(event->position().toPoint()));
    }
}

void PlaylistURLTextField::dropEvent(QDropEvent *event)
{
    // Moving text within the shown field is an edit of its own, not a paste.
    if (event->source() == this) {
        runEdit([this, event] { QLineEdit::dropEvent(event); });
        return;
    }
    if (isReadOnly())
        return;
    event->acceptProposedAction();
    pasteItem(event->mimeData(), cursorPositionAt(event->position().toPoint()));
}
