#pragma once

#include <QPointer>
#include <QWidget>

class PlayerHeader;
class PlayerScreen;
class PlayerStatusView;
class PlayerTransport;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QScrollArea;

// The layer over the video: a click anywhere on it toggles the controls, and above that the chrome
// column (header at the top, status in the middle, transport at the bottom, in a window at most 900
// wide and centred, in full screen as wide as the screen), which scrolls when the region is too short for it and fades
// in and out.
class PlayerChrome : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaximumColumnWidth = 900;
    static constexpr int kCompactBelow = 360;

    explicit PlayerChrome(PlayerScreen &screen, QWidget *parent = nullptr);

    // How far the centred column stands in from each side of `row`, a row of the chrome.
    static int centringInset(const QWidget *row);

    PlayerHeader *header() const { return m_header; }
    PlayerStatusView *status() const { return m_status; }
    PlayerTransport *transport() const { return m_transport; }
    QWidget *column() const { return m_column; }

    // Whether the column is on screen (or fading in); `animated` fades over `fade` milliseconds.
    void setColumnShown(bool shown, bool animated, int fade);
    bool isColumnShown() const { return m_columnShown; }
    // The pointer rests on the header or the transport, or one of their menus is open.
    bool isInUse() const;
    void render();

    // Before `leaving` is hidden: a keyboard focus inside it goes to `fallback`, not to whatever
    // the focus chain holds next (the list beside the video).
    static void keepFocusOutOf(QWidget *leaving, QWidget *fallback);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void finishFade();

    PlayerScreen &m_screen;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    PlayerHeader *m_header = nullptr;
    PlayerStatusView *m_status = nullptr;
    PlayerTransport *m_transport = nullptr;
    QPointer<QPropertyAnimation> m_fade;
    bool m_columnShown = true;
    bool m_pressed = false;
};
