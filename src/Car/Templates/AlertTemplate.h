#pragma once

#include "Car/Templates/Template.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace carplay {

// One button of an alert. The car runs its handler when the driver presses it; the alert stays up
// until the app dismisses it.
class AlertAction
{
public:
    enum class Style { defaultStyle = 0, cancel = 1, destructive = 2 };
    using Handler = std::function<void(const AlertAction &action)>;

    AlertAction(QString title, Style style, Handler handler);

    const QString &title() const { return m_title; }
    Style style() const { return m_style; }
    void trigger() const;

private:
    QString m_title;
    Style m_style;
    Handler m_handler;
};

// A message over whatever the car shows, with its buttons. Presented, never pushed.
class AlertTemplate : public Template
{
    Q_OBJECT

public:
    AlertTemplate(QStringList titleVariants, QList<AlertAction> actions);
    ~AlertTemplate() override;

    // The car shows the first title that it can fit.
    const QStringList &titleVariants() const { return m_titleVariants; }
    const QList<AlertAction> &actions() const { return m_actions; }

private:
    QStringList m_titleVariants;
    QList<AlertAction> m_actions;
};

} // namespace carplay
