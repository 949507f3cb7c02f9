#pragma once

#include <QLocale>
#include <QObject>
#include <QString>

// The interface-language choice: "system" or one of the supported codes. Lives on the GUI thread
// for the whole process; every assignment is stored and announced, even of the value it holds.
class AppLanguage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)

public:
    static AppLanguage &shared();

    QString selection() const { return m_selection; }
    void setSelection(const QString &selection);

    QString code() const;
    QLocale locale() const;
    Qt::LayoutDirection direction() const;

Q_SIGNALS:
    void selectionChanged(const QString &selection);
    // Posted after the choice is stored, so every text looked up from here on is in the new language.
    void didChange();

private:
    AppLanguage();

    QString m_selection;
};
