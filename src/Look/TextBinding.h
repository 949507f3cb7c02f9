#pragma once

#include <QObject>
#include <QString>

// A text owned by one screen and lent to the controls that edit it (the address draft of the
// welcome and settings screens, edited by the import panel). Whoever holds it reads and writes
// the same value; `textChanged` tells every holder of a new value. The owner keeps it alive for
// as long as the controls it lent it to. GUI thread only.
class TextBinding : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    explicit TextBinding(QObject *parent = nullptr);
    explicit TextBinding(QString text, QObject *parent = nullptr);

    const QString &text() const { return m_text; }
    // Announces only a different value, so a control that writes back what it shows ends the round.
    void setText(const QString &text);

Q_SIGNALS:
    void textChanged(const QString &text);

private:
    QString m_text;
};
