#pragma once

#include <QPushButton>
#include <QWidget>

class PlayerLabel;
class PlayerScreen;
class QLabel;
class QTimer;

// The button of a status card: its title and the "arrow.clockwise" symbol in black on an accent capsule.
class PlayerCapsuleButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PlayerCapsuleButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The card shown for a failed, suspended or finished stream: symbol, title, an optional message and
// one button that opens the stream again.
class PlayerStatusCard : public QWidget
{
    Q_OBJECT

public:
    explicit PlayerStatusCard(QWidget *parent = nullptr);

    // Texts already translated; no message leaves the line out.
    void setContent(const QString &symbol, const QString &title, const QString &message, const QString &buttonTitle);
    QString symbol() const { return m_symbolName; }
    QPushButton *button() const { return m_button; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void buttonClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_box = nullptr;
    QLabel *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    PlayerLabel *m_message = nullptr;
    PlayerCapsuleButton *m_button = nullptr;
    QString m_symbolName;
};

// The small panel shown while a stream opens or buffers: a spinning indicator and one line of text,
// read by assistive technology as one element whose name is that text.
class PlayerLoadingPanel : public QWidget
{
    Q_OBJECT

public:
    explicit PlayerLoadingPanel(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_text;
    QTimer *m_spin = nullptr;
    int m_step = 0;
};

// The middle of the player's chrome: the card for a failed, suspended or finished stream, else the
// loading panel while the stream opens or buffers, else nothing.
class PlayerStatusView : public QWidget
{
    Q_OBJECT

public:
    explicit PlayerStatusView(PlayerScreen &screen, QWidget *parent = nullptr);

    void render();
    PlayerStatusCard *card() const { return m_card; }
    PlayerLoadingPanel *loadingPanel() const { return m_loading; }

private:
    PlayerScreen &m_screen;
    PlayerStatusCard *m_card = nullptr;
    PlayerLoadingPanel *m_loading = nullptr;
};
