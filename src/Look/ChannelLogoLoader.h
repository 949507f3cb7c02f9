#pragma once

#include "Platform/Web/WebURL.h"

#include <QObject>
#include <QPixmap>
#include <QSize>

#include <functional>

// Loads channel logos for the tiles on the process-wide logo cache (platform::URLCache), so one
// address is fetched and decoded once however many tiles show it. A logo comes back already fitted
// into a tile's logo box, scaled off the GUI thread, so painting never scales a large image.
// GUI thread only.
namespace ChannelLogoLoader {

// Only web addresses are fetched; anything else leaves the tile with its symbol.
bool canLoad(const WebURL &url);

// The box a logo is fitted into: the tile less its inset on every edge, in logical pixels.
QSize logoBox();

// Fetches `url` and calls `done` on the GUI thread with the fitted logo for `devicePixelRatio`,
// or with a null pixmap when there is no image to be had. Nothing is called once `receiver` is
// gone, and a failure is never retried here.
void load(QObject *receiver, const WebURL &url, qreal devicePixelRatio, std::function<void(const QPixmap &)> done);

} // namespace ChannelLogoLoader
