#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The catalog screen's busy row: a spinning indicator and the translated step of the catalog's
// work. The screen shows it only while the catalog is busy; the indicator turns only while shown.
class CatalogBusyRow : public QWidget
{
    Q_OBJECT

public:
    explicit CatalogBusyRow(QWidget *parent = nullptr);

    // The Italian key of the step; shown translated, and again after a language change.
    void setActivity(const QString &activityKey);
    QString activityText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QString m_activityKey;
    QLabel *m_label = nullptr;
};
