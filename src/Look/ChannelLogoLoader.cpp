/*
 * Fetches a logo through the shared URL cache, fits it to the tile's logo box on a worker thread,
 * and hands the pixmap to a callback. load screens the address with canLoad and then starts the
 * fetch coroutine without waiting for it to finish. The coroutine checks its receiver after each
 * suspension, so a receiver destroyed during the fetch or the scaling gets no call at all.
 */
#include "Look/ChannelLogoLoader.h"

#include "Look/ChannelArtwork.h"
#include "Platform/Web/URLCache.h"

#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <cmath>

namespace ChannelLogoLoader {

namespace {

// Aspect-fit into the box, up or down, as the tile draws it; premultiplied for the fastest drawing.
QImage fitted(const QImage &image, const QSize &box)
{
    // A null image or an empty box gives a null image, which becomes a null pixmap for the caller.
    if (image.isNull() || box.isEmpty())
        return {};
    return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QCoro::Task<void> fetch(QPointer<QObject> receiver, WebURL url, qreal devicePixelRatio,
                        std::function<void(const QPixmap &)> done)
{
    QImage image;
    try {
        image = co_await platform::URLCache::shared().image(url);
    } catch (...) {
        // A logo that cannot be had leaves the symbol; there is nothing to tell anyone.
    }
    // The fetch can outlast the tile: a tile deleted while waiting is never called back.
    if (!receiver)
        co_return;
    if (image.isNull()) {
        done(QPixmap());
        co_return;
    }
    // The box is in device pixels, rounded up: at ratio 1.5 the 48 by 42 logo box becomes 72 by
    // 63.
    const QSize box(int(std::ceil(logoBox().width() * devicePixelRatio)),
                    int(std::ceil(logoBox().height() * devicePixelRatio)));
    // The image and box are copied into the task, so the scaling runs on the global thread pool
    // while this coroutine waits.
    QFuture<QImage> fitting = QtConcurrent::run(&fitted, image, box);
    const QImage logo = co_await fitting;
    // Checked again, as the tile may have gone during the scaling.
    if (!receiver)
        co_return;
    QPixmap pixmap = QPixmap::fromImage(logo);
    // Setting the ratio makes the pixmap measure the logical box size when painted.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    done(pixmap);
}

} // namespace

bool canLoad(const WebURL &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QSize logoBox()
{
    return ChannelArtwork::kSize - QSize(2 * ChannelArtwork::kLogoInset, 2 * ChannelArtwork::kLogoInset);
}

void load(QObject *receiver, const WebURL &url, qreal devicePixelRatio, std::function<void(const QPixmap &)> done)
{
    if (!canLoad(url)) {
        done(QPixmap());
        return;
    }
    fetch(QPointer<QObject>(receiver), url, devicePixelRatio, std::move(done));
}

} // namespace ChannelLogoLoader
