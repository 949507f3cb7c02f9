#pragma once

#include <QString>
#include <QVariant>

namespace platform {

// The user's settings store (organisation "Quovana", application "TolvarindIPTV"), read anew at
// every call so any thread sees the latest value.
namespace UserDefaults {

QVariant value(const QString &key);
void setValue(const QString &key, const QVariant &value);

} // namespace UserDefaults
} // namespace platform
