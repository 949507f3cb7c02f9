#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// Which information page a sheet shows. Stored and exchanged by its raw text.
enum class AppInformationPage {
    privacy,
    licenses,
};

namespace AppInformationPages {

QString rawValue(AppInformationPage page);
std::optional<AppInformationPage> fromRawValue(const QString &rawValue);

} // namespace AppInformationPages

inline size_t qHash(AppInformationPage page, size_t seed = 0) noexcept
{
    return qHash(AppInformationPages::rawValue(page), seed);
}
