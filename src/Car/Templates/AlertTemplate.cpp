#include "Car/Templates/AlertTemplate.h"

namespace carplay {

AlertAction::AlertAction(QString title, Style style, Handler handler)
    : m_title(std::move(title)), m_style(style), m_handler(std::move(handler))
{
}

void AlertAction::trigger() const
{
    if (m_handler) {
        // The handler may dismiss the alert holding this action: run a copy.
        const Handler handler = m_handler;
        const AlertAction self = *this;
        handler(self);
    }
}

AlertTemplate::AlertTemplate(QStringList titleVariants, QList<AlertAction> actions)
    : m_titleVariants(std::move(titleVariants)), m_actions(std::move(actions))
{
}

AlertTemplate::~AlertTemplate() = default;

} // namespace carplay
