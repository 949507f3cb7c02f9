/*
 * Maps each information page to its raw text and back; fromRawValue compares the text against each
 * page's rawValue in turn and gives none when no page matches, including an empty text.
 */
#include "Screens/Information/AppInformationPage.h"

namespace AppInformationPages {

QString rawValue(AppInformationPage page)
{
    switch (page) {
    case AppInformationPage::privacy:
        return QStringLiteral("privacy");
    case AppInformationPage::licenses:
        return QStringLiteral("licenses");
    }
    return {};
}

std::optional<AppInformationPage> fromRawValue(const QString &rawValue)
{
    for (const auto page : {AppInformationPage::privacy, AppInformationPage::licenses}) {
        if (AppInformationPages::rawValue(page) == rawValue)
            return page;
    }
    return std::nullopt;
}

} // namespace AppInformationPages
