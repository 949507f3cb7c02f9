#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace platform {

// What a covering screen is told: it came on screen, or it was dismissed. Dismissal is the only
// disappearance: minimising the window or covering it again is not one.
class CoverContent
{
public:
    virtual ~CoverContent() = default;
    virtual void coverDidAppear() { }
    virtual void coverDidDisappear() { }
};

// A screen shown over the whole content of a window until it is dismissed (the phone's full-screen
// cover). The content below stays in place, out of the keyboard's and assistive technology's reach,
// so lists keep their rows and scroll positions. The cover owns its content. GUI thread only.
class FullScreenCover : public QWidget
{
    Q_OBJECT

public:
    // Shows `content` over the window of `anchor`; `content` may implement CoverContent.
    static FullScreenCover *present(QWidget *anchor, QWidget *content);
    // The cover showing `widget` or one of its ancestors, if any.
    static FullScreenCover *containing(const QWidget *widget);

    QWidget *content() const { return m_content; }
    bool isDismissed() const { return m_dismissed; }

    // Takes the cover away and tells the content it disappeared; the cover and its content are
    // deleted once control returns to the event loop. A second call does nothing.
    void dismiss();

Q_SIGNALS:
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FullScreenCover(QWidget *window, QWidget *content);

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_previousFocus;
    QList<QPointer<QWidget>> m_disabledSiblings;
    bool m_dismissed = false;
};

} // namespace platform
