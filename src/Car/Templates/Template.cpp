/*
 * Stores a template's tab title and symbol, emitting changed on every set, even an unchanged one.
 */
#include "Car/Templates/Template.h"

namespace carplay {

Template::~Template() = default;

void Template::setTabTitle(QString title)
{
    m_tabTitle = std::move(title);
    Q_EMIT changed();
}

void Template::setTabImage(QString symbol)
{
    m_tabImage = std::move(symbol);
    Q_EMIT changed();
}

} // namespace carplay
