#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Chooses among the available localizations for an ordered list of preferred languages, the way
// the platform's bundle matching does: the first preference that an available code serves wins,
// matching exactly, then by language with its script or region (pt-BR to pt, zh-CN and zh-Hans-CN
// to zh-Hans, de-CH to de). The result is ordered best first; empty when nothing matches.
QStringList preferredLocalizations(const QStringList &available, const QStringList &preferences);

} // namespace platform
