#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>
#include <optional>

class QMimeData;
struct PastedItem;

// The one-line field of a playlist address. It is concealed like a password by default and always
// reads left to right; the concealed content survives focus changes and switching between
// concealed and shown, with the caret or selection where it was. Every paste (keys, context menu,
// middle click, drop, the paste button beside it) goes through `pasteItem`, which turns the item
// into text by the address rule and answers asynchronously; an answer that arrives after the
// field was rewritten from outside, disabled or taken off screen is dropped. Only the user's own
// edits reach `onTextChange`. The concealed address is kept from the clipboard, from input methods
// and from assistive technology. GUI thread only.
class PlaylistURLTextField : public QLineEdit
{
    Q_OBJECT

public:
    // How a paste was answered: with the rule's text, with what the desktop would paste by itself,
    // or with nothing because the field changed meanwhile.
    enum class PasteResult { string, defaultResult, noResult };
    Q_ENUM(PasteResult)

    // Offsets in UTF-16 code units from the start of the text. `anchor` is where the selection
    // began and `cursor` where the caret is; they are equal when nothing is selected.
    struct Selection
    {
        int anchor = 0;
        int cursor = 0;
        bool operator==(const Selection &) const = default;
    };

    explicit PlaylistURLTextField(QWidget *parent = nullptr);

    // Receives each edit the user makes, never a rewrite of the field's own or its owner's.
    void setOnTextChange(std::function<void(const QString &)> onTextChange);
    // Shows the bound text; a text that differs from the shown one drops every pending paste.
    void setBoundText(const QString &value);
    void setRevealed(bool revealed);
    bool isConcealed() const { return echoMode() != QLineEdit::Normal; }
    Selection selectionOffsets() const;

    // The paste delegate: pastes `data` by the address rule once its contents have loaded. A drop
    // gives the position it was dropped at; other pastes replace the selection or insert at the caret.
    void pasteItem(const QMimeData *data, std::optional<int> dropPosition = std::nullopt);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

Q_SIGNALS:
    // One answer for each pasteItem call, once its contents have loaded.
    void pasteResolved(PlaylistURLTextField::PasteResult result);

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct ExpectedEdit
    {
        QString text; // the whole text the accepted edit must produce
        int cursor = 0; // the caret after it
    };

    void retranslate();
    void applyAddressHints();
    void restoreEditingBuffer(const QString &text, std::optional<Selection> selection);
    void restoreSelection(const Selection &selection);
    void invalidatePendingPastes();
    // Accepts an edit replacing `length` code units at `start` by `replacement` and remembers what
    // it must produce; false (nothing remembered) when the range does not fit the text.
    bool acceptEdit(int start, int length, const QString &replacement);
    bool acceptInputMethodEdit(const QInputMethodEvent *event);
    // Runs an edit of the base class; its change is re-applied and reported once the edit is over.
    void runEdit(const std::function<void()> &edit);
    void textEdited();
    void textChangedUnannounced();
    void finishEdit();
    // Sets the text as the field's own rewrite, never reported.
    void rewrite(const QString &text);
    void answerPaste(const std::optional<QString> &text, const PastedItem &item, std::optional<int> dropPosition);
    void insertPasted(const QString &text, std::optional<int> dropPosition);

    std::function<void(const QString &)> m_onTextChange;
    std::optional<ExpectedEdit> m_expectedEdit;
    bool m_isRestoringText = false;
    bool m_isRewriting = false;
    // The text the owner last learnt of, from an edit report or from setBoundText.
    QString m_reportedText;
    quint64 m_pasteGeneration = 0;
    int m_editDepth = 0;
    bool m_editedDuringEdit = false;
};
