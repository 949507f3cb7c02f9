#include "Localization/AppLanguage.h"

#include "Localization/L10n.h"

#include "Platform/Storage/UserDefaults.h"

AppLanguage &AppLanguage::shared()
{
    static AppLanguage *instance = new AppLanguage();
    return *instance;
}

AppLanguage::AppLanguage() : m_selection(L10n::storedSelection()) { }

void AppLanguage::setSelection(const QString &selection)
{
    // Stored first: a screen that translates again as soon as it hears of the change must already
    // find the new language in every lookup.
    platform::UserDefaults::setValue(QLatin1String(L10n::kSelectionSettingsKey), selection);
    m_selection = selection;
    Q_EMIT selectionChanged(m_selection);
    Q_EMIT didChange();
}

QString AppLanguage::code() const
{
    return L10n::resolvedLanguage(m_selection);
}

QLocale AppLanguage::locale() const
{
    return QLocale(code());
}

Qt::LayoutDirection AppLanguage::direction() const
{
    return L10n::isRightToLeft(code()) ? Qt::RightToLeft : Qt::LeftToRight;
}
