#include "App/InterfaceLanguage.h"

#include "Localization/AppLanguage.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace InterfaceLanguage {

void follow(AppLanguage &language)
{
    static bool following = false;
    if (!following) {
        following = true;
        QObject::connect(&language, &AppLanguage::didChange, qApp, [&language] { apply(language); });
    }
    apply(language);
}

void apply(const AppLanguage &language)
{
    QLocale::setDefault(language.locale());
    // Sent, not posted as QApplication would: every text is in the new language when this returns.
    // Each widget passes the event on to its children.
    QEvent change(QEvent::LanguageChange);
    for (QWidget *window : QApplication::topLevelWidgets())
        QCoreApplication::sendEvent(window, &change);
    QApplication::setLayoutDirection(language.direction());
}

} // namespace InterfaceLanguage
