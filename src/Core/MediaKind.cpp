/*
 * Maps each MediaKind to its stored text and back; fromRaw compares each kind's text exactly, so
 * "Live" or " live" gives no kind.
 */
#include "Core/MediaKind.h"

namespace MediaKinds {

QString rawValue(MediaKind kind)
{
    switch (kind) {
    case MediaKind::live:
        return QStringLiteral("live");
    case MediaKind::movie:
        return QStringLiteral("movie");
    case MediaKind::series:
        return QStringLiteral("series");
    }
    return {};
}

std::optional<MediaKind> fromRaw(const QString &raw)
{
    for (MediaKind kind : all) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

} // namespace MediaKinds
