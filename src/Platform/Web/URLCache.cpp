#include "Platform/Web/URLCache.h"

#include "Platform/Storage/FileProtection.h"

#include <QDir>
#include <QFuture>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

namespace platform {

namespace {

constexpr qint64 kDiskBytes = 64 * 1024 * 1024;
constexpr int kMemoryKilobytes = 64 * 1024;

QImage decodeImage(const QByteArray &bytes)
{
    QImage image;
    image.loadFromData(bytes);
    return image;
}

int costOf(const QImage &image)
{
    return int(std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

} // namespace

URLCache &URLCache::shared()
{
    // Never destroyed: screens and the car scene may still hold requests while the process ends.
    static URLCache *instance = [] {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        return new URLCache(QDir(cache).filePath(QStringLiteral("urlcache")));
    }();
    return *instance;
}

URLCache::URLCache(const QString &diskFolder, QObject *parent) : QObject(parent), m_memory(kMemoryKilobytes)
{
    try {
        FileProtection::makePrivateFolder(diskFolder);
    } catch (...) {
        // Logos still load without a disk cache; QNetworkDiskCache then stores nothing.
    }
    // The manager takes ownership of the disk cache.
    m_disk = new QNetworkDiskCache();
    m_disk->setCacheDirectory(diskFolder);
    m_disk->setMaximumCacheSize(kDiskBytes);
    m_manager.setCache(m_disk);
}

URLCache::~URLCache()
{
    // Aborting ends a transfer at once, and its request then takes it off m_inFlight: walk a copy.
    const auto inFlight = m_inFlight;
    for (const auto &reply : inFlight) {
        if (reply)
            reply->abort();
    }
}

QCoro::Task<QImage> URLCache::image(WebURL url)
{
    const QString key = url.absoluteString();
    if (const QImage *hit = m_memory.object(key))
        co_return *hit;
    if (const auto pending = m_pending.value(key)) {
        const QFuture<QImage> shared = pending->future();
        co_return co_await shared;
    }

    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    m_pending.insert(key, promise);
    const quint64 generation = m_generation;

    QNetworkRequest request(url.toQUrl());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkReply *reply = m_manager.get(request);
    m_inFlight.append(reply);
    // The body is held in memory until it ends: stop one that outgrows any logo.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaximumLogoBytes || total > kMaximumLogoBytes)
            reply->abort();
    });
    co_await reply;

    const bool received = reply->error() == QNetworkReply::NoError;
    const QByteArray bytes = received ? reply->readAll() : QByteArray();
    m_inFlight.removeAll(reply);
    reply->deleteLater();

    // A large logo takes milliseconds to decode, which a scrolling list cannot spare.
    QImage image;
    if (received) {
        const QPointer<URLCache> self(this);
        QFuture<QImage> decoding = QtConcurrent::run(&decodeImage, bytes);
        image = co_await decoding;
        if (!self) {
            promise->addResult(image);
            promise->finish();
            co_return image;
        }
    }

    if (generation == m_generation && !image.isNull())
        m_memory.insert(key, new QImage(image), costOf(image));
    if (m_pending.value(key) == promise)
        m_pending.remove(key);
    promise->addResult(image);
    promise->finish();
    co_return image;
}

std::optional<QImage> URLCache::cachedImage(const WebURL &url) const
{
    if (const QImage *hit = m_memory.object(url.absoluteString()))
        return *hit;
    return std::nullopt;
}

void URLCache::clear()
{
    ++m_generation;
    const auto inFlight = m_inFlight;
    for (const auto &reply : inFlight) {
        if (reply)
            reply->abort();
    }
    m_pending.clear();
    m_memory.clear();
    m_disk->clear();
}

qint64 URLCache::diskCacheSize() const
{
    return m_disk->cacheSize();
}

int URLCache::memoryCount() const
{
    return int(m_memory.count());
}

} // namespace platform
