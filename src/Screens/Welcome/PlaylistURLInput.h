#pragma once

#include <QPointer>
#include <QWidget>

class PlaylistURLTextField;
class QGraphicsOpacityEffect;
class QToolButton;
class TextBinding;

// The address field with its paste button in one row, 44 high, kept in step with a text the
// embedding screen owns: the user's edits are written to the binding, and a new value of the
// binding replaces the field's text. Disabled (by itself or by any ancestor) it is drawn at half
// opacity and drops the pastes still loading. GUI thread only.
class PlaylistURLInput : public QWidget
{
    Q_OBJECT

public:
    // `text` must outlive the input or be deleted before it; the input reads it on every update.
    explicit PlaylistURLInput(TextBinding &text, bool isRevealed = false, QWidget *parent = nullptr);

    bool isRevealed() const { return m_isRevealed; }
    void setRevealed(bool revealed);

    PlaylistURLTextField *field() const { return m_field; }
    QToolButton *pasteButton() const { return m_pasteButton; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    // Brings the field and the button in line with the binding, the reveal flag, the language and
    // the enabled state.
    void sync();

    QPointer<TextBinding> m_text;
    bool m_isRevealed = false;
    PlaylistURLTextField *m_field = nullptr;
    QToolButton *m_pasteButton = nullptr;
    QGraphicsOpacityEffect *m_opacity = nullptr;
};
