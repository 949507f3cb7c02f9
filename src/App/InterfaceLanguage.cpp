#include "App/InterfaceLanguage.h"

#include "Localization/AppLanguage.h"
#include "Look/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

namespace InterfaceLanguage {

namespace {

// Qt's own texts (the file dialog, the edit menu of text fields, the buttons of message boxes)
// come from the translations Qt ships for its own library, in the interface language; English,
// Qt's own, where there is no translation for it.
void installQtTranslations(const QLocale &locale)
{
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    auto *translator = new QTranslator(qApp);
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}

} // namespace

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
    Theme::useFontOf(language.locale());
    installQtTranslations(language.locale());
    // Sent, not posted as QApplication would: every text is in the new language when this returns.
    // Each widget passes the event on to its children.
    QEvent change(QEvent::LanguageChange);
    for (QWidget *window : QApplication::topLevelWidgets())
        QCoreApplication::sendEvent(window, &change);
    QApplication::setLayoutDirection(language.direction());
}

} // namespace InterfaceLanguage
