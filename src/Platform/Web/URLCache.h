#pragma once

#include "Platform/Web/WebURL.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QNetworkDiskCache;
class QNetworkReply;

namespace platform {

// The process-wide cache of fetched logos: responses on disk (QNetworkDiskCache) and decoded
// images in memory, behind one loader, so a logo shown in a dozen rows is fetched and decoded
// once. Lives on the GUI thread. clear() empties both, for a wiped catalog.
class URLCache : public QObject
{
    Q_OBJECT

public:
    // No logo is larger; a bigger answer (or one that never ends, such as a stream given as a
    // logo) is cut off and gives no image.
    static constexpr qint64 kMaximumLogoBytes = 16 * 1024 * 1024;

    static URLCache &shared();

    // A cache of its own with responses under `diskFolder` (made 0700); tests make their own.
    explicit URLCache(const QString &diskFolder, QObject *parent = nullptr);
    ~URLCache() override;

    // The decoded image, from memory, disk or the network; a null image when it cannot be had.
    // Concurrent requests for one address share one transfer.
    QCoro::Task<QImage> image(WebURL url);
    // Only what is already decoded in memory.
    std::optional<QImage> cachedImage(const WebURL &url) const;

    // Drops every decoded image and every stored response, and cuts transfers in flight so
    // nothing fetched before the call is stored after it.
    void clear();

    qint64 diskCacheSize() const;
    int memoryCount() const;

private:
    QNetworkAccessManager m_manager;
    QNetworkDiskCache *m_disk = nullptr;
    QCache<QString, QImage> m_memory;
    QHash<QString, std::shared_ptr<QPromise<QImage>>> m_pending;
    QList<QPointer<QNetworkReply>> m_inFlight;
    quint64 m_generation = 0;
};

} // namespace platform
