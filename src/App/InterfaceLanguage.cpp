#include "App/InterfaceLanguage.h"

#include "App/AppLanguage.h"

#include <QApplication>
#include <QEvent>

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
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(qApp, &change);
    // After the event: with a direction set explicitly, Qt does not derive one from translators.
    QApplication::setLayoutDirection(language.direction());
}

} // namespace InterfaceLanguage
