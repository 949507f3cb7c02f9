#pragma once

#include <QString>

#include <array>
#include <optional>

// The three catalog sections; every list of kinds (pickers, tabs, car sections) uses this order.
enum class MediaKind { live, movie, series };

namespace MediaKinds {

inline constexpr std::array<MediaKind, 3> all{MediaKind::live, MediaKind::movie, MediaKind::series};

QString rawValue(MediaKind kind);
// Exactly "live", "movie" or "series", case-sensitively; anything else is no kind.
std::optional<MediaKind> fromRaw(const QString &raw);

} // namespace MediaKinds
