#include "Look/WindowModalWarning.h"

#include "Look/Theme.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

namespace {

// What a window frame needs beside its title: the window's symbol and its buttons.
constexpr int kFrameControlsWidth = 150;

class WarningBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        markDestructiveButtons();
        fitText();
    }

    // Qt sizes the box again whenever its texts change; each time, it is widened to its text here.
    void resizeEvent(QResizeEvent *event) override
    {
        QMessageBox::resizeEvent(event);
        if (!m_fitting)
            fitText();
    }

private:
    void markDestructiveButtons()
    {
        for (QAbstractButton *button : buttons()) {
            if (buttonRole(button) != QMessageBox::DestructiveRole)
                continue;
            QPalette colours = button->palette();
            for (const auto group : {QPalette::Active, QPalette::Inactive}) {
                colours.setColor(group, QPalette::Button, Theme::destructive());
                colours.setColor(group, QPalette::ButtonText, Theme::primaryText());
            }
            button->setPalette(colours);
        }
    }

    void fitText()
    {
        // Qt lays the text out under the first line's width, which wraps a paragraph into a tall
        // narrow column; a minimum width on the label is what its own sizing then keeps.
        auto *informative = findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QLabel *body =
            informative && informative->isVisibleTo(this) && !informative->text().isEmpty() ? informative : label;
        if (!body)
            return;
        const int readable = readableWidth(body->font());
        const QFontMetrics metrics(body->font());
        int wanted = metrics.boundingRect(QRect(0, 0, readable, 1 << 20), Qt::TextWordWrap, body->text()).width();
        QFont titleFont = font();
        titleFont.setBold(true);
        wanted = std::max(wanted,
                          QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + kFrameControlsWidth -
                              (width() - body->width()));
        wanted = std::clamp(wanted, 0, readable);
        if (body->minimumWidth() == wanted)
            return;
        m_fitting = true;
        body->setMinimumWidth(wanted);
        // Setting a text again is the public way to run Qt's own sizing of the box.
        if (body == informative)
            setInformativeText(informativeText());
        else
            setText(text());
        m_fitting = false;
    }

    int readableWidth(const QFont &font) const
    {
        const int measure = QFontInfo(font).pixelSize() * 32;
        const QScreen *shown = screen();
        return shown ? std::min(measure, shown->availableGeometry().width() * 3 / 4) : measure;
    }

    bool m_fitting = false;
};

} // namespace

QMessageBox *windowModalWarning(const char *objectName, QWidget *parent)
{
    auto *box = new WarningBox(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    return box;
}
