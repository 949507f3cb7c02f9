#include "Platform/Storage/UserDefaults.h"

#include <QHash>
#include <QMutex>
#include <QSettings>

namespace platform::UserDefaults {

namespace {

// Every text lookup reads the language choice, hundreds of times per repaint of a long list; the
// settings file is read once per key and written through, so reads cost a hash lookup.
struct Cache
{
    QMutex mutex;
    QHash<QString, QVariant> values;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

} // namespace

QVariant value(const QString &key)
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    const auto found = c.values.constFind(key);
    if (found != c.values.cend())
        return *found;
    const QSettings settings(QStringLiteral("Quovana"), QStringLiteral("TolvarindIPTV"));
    const QVariant stored = settings.value(key);
    c.values.insert(key, stored);
    return stored;
}

void setValue(const QString &key, const QVariant &value)
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    QSettings settings(QStringLiteral("Quovana"), QStringLiteral("TolvarindIPTV"));
    settings.setValue(key, value);
    settings.sync();
    c.values.insert(key, value);
}

} // namespace platform::UserDefaults
