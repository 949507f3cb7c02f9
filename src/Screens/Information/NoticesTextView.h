#pragma once

#include <QString>
#include <QTextEdit>

// One page of the third-party notices: read-only, selectable, monospaced, scrolling on its own.
// Giving it the text it already shows changes nothing, so the reader keeps their place; a new
// text starts again at the top.
class NoticesTextView : public QTextEdit
{
    Q_OBJECT

public:
    static constexpr int kHeight = 360;

    explicit NoticesTextView(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // The font the notices are set in: fixed-width, in the caption size of the program's font.
    QFont textFont() const;
    void setText(const QString &text);
    void scrollToTop();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    // Fixed-width, in the caption size of the program's font.
    void applyFont();

    QString m_text;
};
