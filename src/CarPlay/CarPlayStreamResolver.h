#pragma once

#include "Core/Channel.h"
#include "Platform/Web/WebURL.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// Decides whether an entry can play on the car screen's platform player, which takes HLS and
// MP4/QuickTime over http(s) only, and with which address. Pure: no state, no I/O, any thread.
class CarPlayStreamResolver
{
public:
    class ResolutionError : public std::exception
    {
    public:
        enum class Kind { unsupportedContainer, unsupportedAddress };

        explicit ResolutionError(Kind kind) : m_kind(kind) { }

        Kind kind() const { return m_kind; }
        // Translated each time it is read, so it follows the language chosen at that moment.
        QString errorDescription() const;
        const char *what() const noexcept override;

        friend bool operator==(const ResolutionError &a, const ResolutionError &b) { return a.m_kind == b.m_kind; }

    private:
        Kind m_kind;
    };

    CarPlayStreamResolver() = delete;

    // The address to hand to the car player, or ResolutionError. Reads only the entry's address
    // and kind; `sourceURL` is the playlist's download address, none for a file import.
    static WebURL videoURL(const Channel &channel, const std::optional<WebURL> &sourceURL);

private:
    // Whether the playlist came from the "get.php" interface of the same server and account as a
    // three-segment stream address.
    static bool matchesProvider(const WebURL &stream, const QStringList &accountParts,
                                const std::optional<WebURL> &sourceURL);
};

inline size_t qHash(const CarPlayStreamResolver::ResolutionError &error, size_t seed = 0) noexcept
{
    return qHash(static_cast<int>(error.kind()), seed);
}
