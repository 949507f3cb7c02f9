#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The empty state of every list: a symbol, a title and a message, centred, in the secondary style.
// Callers pass texts already translated and set them again when the language changes.
class EmptyLibraryView : public QWidget
{
    Q_OBJECT

public:
    static constexpr auto kDefaultIcon = "antenna.radiowaves.left.and.right";

    explicit EmptyLibraryView(QString title, QString message, QString icon = QString::fromLatin1(kDefaultIcon),
                              QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QString icon() const { return m_icon; }

    void setContent(QString title, QString message, QString icon = QString::fromLatin1(kDefaultIcon));

private:
    void render();

    QString m_title;
    QString m_message;
    QString m_icon;
    QLabel *m_symbol = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
};
