/*
 * Gives each LibraryError kind two texts: a sentence translated through L10n every time
 * description() runs, and a fixed English phrase from what(); neither carries the detail or the
 * result code.
 */
#include "Core/LibraryError.h"

#include "Localization/L10n.h"

QString LibraryError::description() const
{
    switch (m_kind) {
    case Kind::database:
        return L10n::tr("Impossibile leggere o aggiornare la libreria locale.");
    case Kind::invalidPlaylist:
        return L10n::tr("Il file ricevuto non è una playlist M3U valida.");
    case Kind::oversizedLine:
        return L10n::tr("La playlist contiene una riga troppo lunga.");
    case Kind::noChannels:
        return L10n::tr("La playlist non contiene stream HTTP o HTTPS validi.");
    }
    // Reached only by a value outside the four kinds, which gets an empty text.
    return {};
}

const char *LibraryError::what() const noexcept
{
    switch (m_kind) {
    case Kind::database:
        return "library database error";
    case Kind::invalidPlaylist:
        return "invalid playlist";
    case Kind::oversizedLine:
        return "oversized playlist line";
    case Kind::noChannels:
        return "playlist without channels";
    }
    return "library error";
}
