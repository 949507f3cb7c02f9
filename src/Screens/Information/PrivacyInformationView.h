#pragma once

#include <QList>
#include <QWidget>

class QLabel;

// The privacy page: how the program treats the user's data, in four sections. A plain page for any
// navigation container, which shows navigationTitle() and asks for it again on a language change.
class PrivacyInformationView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString navigationTitle READ navigationTitle)

public:
    explicit PrivacyInformationView(QWidget *parent = nullptr);

    QString navigationTitle() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    // Each label with the Italian key it shows.
    QList<QPair<QLabel *, const char *>> m_texts;
};
