#pragma once

#include <QString>
#include <QVariant>

namespace platform {

// The user's settings store (organisation "Quovana", application "TolvarindIPTV"). Values are read
// from the file once and kept, and every write goes through here, so any thread sees the latest.
namespace UserDefaults {

QVariant value(const QString &key);
void setValue(const QString &key, const QVariant &value);

} // namespace UserDefaults
} // namespace platform
