/*
 * Opens a fresh QSettings for every read and write, and syncs right after each write so the file
 * holds the new value at once.
 */
#include "Platform/UserDefaults.h"

#include <QSettings>

namespace platform::UserDefaults {

QVariant value(const QString &key)
{
    const QSettings settings(QStringLiteral("Quovana"), QStringLiteral("TolvarindIPTV"));
    return settings.value(key);
}

void setValue(const QString &key, const QVariant &value)
{
    QSettings settings(QStringLiteral("Quovana"), QStringLiteral("TolvarindIPTV"));
    settings.setValue(key, value);
    settings.sync();
}

} // namespace platform::UserDefaults
