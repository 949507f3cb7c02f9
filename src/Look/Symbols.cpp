/*
 * Maps symbol names through a fixed table to Breeze icon names, finds each icon's SVG file in the
 * installed themes and renders it as a single-colour silhouette. pixmap() is the one drawing path.
 * It checks QPixmapCache, resolves the file through themeFile (which remembers every lookup,
 * misses included), renders the SVG, optionally fills enclosed areas or cuts the glyph out of a
 * disc, then tints every drawn pixel. TintedIconEngine wraps pixmap() so a QIcon draws at whatever
 * size a widget asks for. Lookups only find files once installIconTheme has set the theme, and
 * when it changes the theme it empties both caches so earlier misses are tried again.
 */
#include "Look/Symbols.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <vector>

namespace Symbols {

namespace {

// One table row. A null right-to-left name means the same drawing in both directions, and with
// both flags false the icon is drawn as a plain silhouette.
struct Entry
{
    const char *breeze;
    // Drawn in right-to-left layouts, for symbols that point along the reading direction.
    const char *breezeRightToLeft = nullptr;
    // The phone's ".fill" symbols whose Breeze icon is an outline: fill what the outline encloses.
    bool fillEnclosed = false;
    // The phone's ".circle.fill" symbols that Breeze draws without their disc: a filled disc with
    // the Breeze glyph cut out of its middle.
    bool cutOutOfDisc = false;
};

// Built on the first call and kept for the program's life. A name with no row makes themeIconName
// return an empty string.
const QHash<QString, Entry> &table()
{
    static const QHash<QString, Entry> entries{
        {QStringLiteral("airplayaudio"), {"speaker"}},
        {QStringLiteral("antenna.radiowaves.left.and.right"), {"network-wireless-hotspot"}},
        {QStringLiteral("arrow.clockwise"), {"view-refresh-symbolic"}},
        {QStringLiteral("arrow.up.right"), {"draw-arrow"}},
        {QStringLiteral("captions.bubble"), {"add-subtitle"}},
        {QStringLiteral("car.side"), {"car"}},
        {QStringLiteral("checkmark.circle"), {"emblem-ok-symbolic"}},
        {QStringLiteral("chevron.backward"), {"go-previous-symbolic", "go-previous-rtl-symbolic"}},
        {QStringLiteral("chevron.down"), {"go-down-symbolic"}},
        {QStringLiteral("chevron.forward"), {"go-next-symbolic", "go-next-rtl-symbolic"}},
        {QStringLiteral("doc.badge.plus"), {"document-new-symbolic"}},
        {QStringLiteral("doc.on.clipboard"), {"edit-paste-symbolic"}},
        {QStringLiteral("doc.text"), {"emblem-documents-symbolic"}},
        {QStringLiteral("dot.radiowaves.left.and.right"), {"rss"}},
        {QStringLiteral("ellipsis.circle"), {"view-more-horizontal-symbolic"}},
        {QStringLiteral("eye"), {"view-visible"}},
        {QStringLiteral("eye.slash"), {"view-hidden"}},
        {QStringLiteral("film"), {"folder-videos-symbolic"}},
        {QStringLiteral("globe"), {"globe"}},
        {QStringLiteral("gobackward.15"), {"media-seek-backward-symbolic"}},
        {QStringLiteral("goforward.15"), {"media-seek-forward-symbolic"}},
        {QStringLiteral("hand.raised"), {"hand"}},
        {QStringLiteral("headphones"), {"headphones"}},
        {QStringLiteral("headphones.circle.fill"), {"audio-headphones"}},
        {QStringLiteral("heart"), {"love"}},
        {QStringLiteral("heart.fill"), {"love", nullptr, true}},
        {QStringLiteral("internaldrive"), {"drive-harddisk-symbolic"}},
        {QStringLiteral("iphone"), {"phone-symbolic"}},
        {QStringLiteral("link"), {"link"}},
        {QStringLiteral("magnifyingglass"), {"edit-find-symbolic"}},
        {QStringLiteral("pause.circle"), {"media-playback-paused"}},
        {QStringLiteral("pause.fill"), {"media-playback-pause-symbolic"}},
        {QStringLiteral("play.circle.fill"), {"media-playback-start-symbolic", nullptr, false, true}},
        {QStringLiteral("play.fill"), {"media-playback-start-symbolic"}},
        {QStringLiteral("play.rectangle"), {"media-playback-playing"}},
        {QStringLiteral("rectangle.stack"), {"dialog-layers"}},
        {QStringLiteral("slider.horizontal.3"), {"configure"}},
        {QStringLiteral("speaker.slash.fill"), {"audio-volume-muted-symbolic"}},
        {QStringLiteral("speaker.wave.2.fill"), {"audio-volume-high-symbolic"}},
        {QStringLiteral("square.grid.2x2"), {"view-grid-symbolic"}},
        {QStringLiteral("star.fill"), {"starred-symbolic"}},
        {QStringLiteral("trash"), {"user-trash-symbolic"}},
        {QStringLiteral("tv"), {"tv"}},
        {QStringLiteral("video"), {"camera-video-symbolic"}},
        {QStringLiteral("wifi.exclamationmark"), {"dialog-warning-symbolic"}},
        {QStringLiteral("xmark.circle.fill"), {"window-close-symbolic"}},
    };
    return entries;
}

// Makes opaque every pixel that the outline encloses: whatever cannot be reached from the border
// through (nearly) transparent pixels is inside.
void fillEnclosed(QImage &image)
{
    const int width = image.width();
    const int height = image.height();
    // One flag per pixel, in row-major order; casting to size_t before multiplying keeps the
    // product from overflowing int.
    std::vector<char> outside(static_cast<size_t>(width) * height, 0);
    std::vector<std::pair<int, int>> pending;
    // Alpha below 96 of 255 counts as open, so the faint antialiased pixels along the outline
    // still wall off its inside.
    const auto open = [&](int x, int y) { return qAlpha(image.pixel(x, y)) < 96; };
    // A pixel is marked when it is queued, so it enters the stack at most once and the fill takes
    // at most width × height steps.
    const auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        char &mark = outside[static_cast<size_t>(y) * width + x];
        if (mark || !open(x, y))
            return;
        mark = 1;
        pending.emplace_back(x, y);
    };
    // Seeds the fill from all four borders; any open border pixel is outside by definition.
    for (int x = 0; x < width; ++x) {
        visit(x, 0);
        visit(x, height - 1);
    }
    for (int y = 0; y < height; ++y) {
        visit(0, y);
        visit(width - 1, y);
    }
    // Depth-first flood fill on an explicit stack, so image size sets no recursion depth.
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        visit(x + 1, y);
        visit(x - 1, y);
        visit(x, y + 1);
        visit(x, y - 1);
    }
    // Every pixel left unreached, the outline's own pixels included, becomes opaque white. For
    // example, the hollow middle of a ring can't be reached from the border, so it is filled. Only
    // alpha matters here, because the tint replaces the colour afterwards.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!outside[static_cast<size_t>(y) * width + x])
                image.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    }
}

// The scalable drawing of a Breeze icon. QIcon's theme loader draws an icon from a fixed-size
// folder no larger than that size, so symbols are rendered from the SVG file itself at any size.
QHash<QString, QString> &foundFiles()
{
    static QHash<QString, QString> found;
    return found;
}

// A cached result is returned as is, including an empty path for a name that wasn't found, so a
// missing icon is searched for only once until installIconTheme clears the cache.
QString themeFile(const QString &breezeName)
{
    QHash<QString, QString> &found = foundFiles();
    const auto cached = found.constFind(breezeName);
    if (cached != found.cend())
        return *cached;
    static const QStringList contexts{QStringLiteral("actions"),     QStringLiteral("applets"),
                                      QStringLiteral("apps"),        QStringLiteral("categories"),
                                      QStringLiteral("devices"),     QStringLiteral("emblems"),
                                      QStringLiteral("mimetypes"),   QStringLiteral("places"),
                                      QStringLiteral("preferences"), QStringLiteral("status")};
    // Symbolic drawings first, then the largest size, whose details are drawn for large sizes.
    static const QStringList sizes{QStringLiteral("symbolic"), QStringLiteral("64"), QStringLiteral("48"),
                                   QStringLiteral("32"),       QStringLiteral("24"), QStringLiteral("22"),
                                   QStringLiteral("16"),       QStringLiteral("8")};
    QString path;
    // Tries each search root, then the theme before its fallback, then each size, then each
    // context, and takes the first file that exists. For example, "love" under breeze-dark is
    // tried as root/breeze-dark/actions/symbolic/love.svg, then in the other contexts at symbolic,
    // before any numbered size.
    for (const QString &root : QIcon::themeSearchPaths()) {
        for (const QString &theme : {QIcon::themeName(), QIcon::fallbackThemeName()}) {
            // An unset theme name is skipped rather than searched as an empty folder.
            if (theme.isEmpty())
                continue;
            for (const QString &size : sizes) {
                for (const QString &context : contexts) {
                    const QString candidate =
                        QStringLiteral("%1/%2/%3/%4/%5.svg").arg(root, theme, context, size, breezeName);
                    if (QFileInfo::exists(candidate)) {
                        path = candidate;
                        break;
                    }
                }
                if (!path.isEmpty())
                    break;
            }
            if (!path.isEmpty())
                break;
        }
        if (!path.isEmpty())
            break;
    }
    // Misses are stored too, as an empty string.
    found.insert(breezeName, path);
    return path;
}

// Holds only a symbol name and a colour. Every request goes through Symbols::pixmap, so repeated
// paints at one size come from its cache.
class TintedIconEngine : public QIconEngine
{
public:
    TintedIconEngine(QString symbol, QColor color) : m_symbol(std::move(symbol)), m_color(std::move(color)) { }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Without a paint device, the ratio is taken as 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // Symbols are square, so the smaller side is used and the square is centred in rect. For
        // example, a 40×24 rect at the origin gives side 24 and target (8, 0, 24, 24).
        const int side = qMin(rect.width(), rect.height());
        QPixmap drawn = render(side, ratio, mode, state);
        const QRect target(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawPixmap(target, drawn);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return render(qMin(size.width(), size.height()), 1.0, mode, state);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return render(qMin(size.width(), size.height()), scale, mode, state);
    }

    // The clone carries the same name and colour, so a copied QIcon draws the same symbol.
    QIconEngine *clone() const override { return new TintedIconEngine(m_symbol, m_color); }
    QString key() const override { return QStringLiteral("tolvarind-symbol"); }

private:
    // State is ignored, so on and off draw alike. Disabled keeps the hue and multiplies alpha by
    // 0.35, so an opaque colour drops to about 89 of 255. Because the colour is part of the cache
    // key, the disabled drawing is cached separately.
    QPixmap render(int side, qreal ratio, QIcon::Mode mode, QIcon::State) const
    {
        QColor color = m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.35f);
        return Symbols::pixmap(m_symbol, color, side, ratio);
    }

    QString m_symbol;
    QColor m_color;
};

} // namespace

void installIconTheme()
{
    QStringList paths = QIcon::themeSearchPaths();
    // Returns early when the search path, theme and fallback are already set as wanted, so a
    // repeated call keeps both caches.
    const bool changed = !paths.contains(QStringLiteral("/usr/share/icons")) ||
        QIcon::themeName() != QStringLiteral("breeze-dark") || QIcon::fallbackThemeName() != QStringLiteral("breeze");
    if (!changed)
        return;
    // The system folder is appended only when absent, after any paths already present.
    if (!paths.contains(QStringLiteral("/usr/share/icons")))
        paths << QStringLiteral("/usr/share/icons");
    QIcon::setThemeSearchPaths(paths);
    // Dark because every screen is dark; symbols are recoloured anyway, this only picks the shapes.
    QIcon::setThemeName(QStringLiteral("breeze-dark"));
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    // Whatever was looked for or drawn before the theme was in place found nothing.
    foundFiles().clear();
    // This empties the whole application-wide pixmap cache, including entries that aren't symbols.
    QPixmapCache::clear();
}

QStringList symbolNames()
{
    // Hash keys come in no fixed order; sorting gives callers a stable list.
    QStringList names = table().keys();
    names.sort();
    return names;
}

// For example, chevron.backward in a right-to-left layout gives go-previous-rtl-symbolic, while
// chevron.down gives go-down-symbolic in both directions because its row has no right-to-left
// name.
QString themeIconName(const QString &symbol, Qt::LayoutDirection direction)
{
    const auto found = table().constFind(symbol);
    if (found == table().cend())
        return {};
    if (direction == Qt::RightToLeft && found->breezeRightToLeft)
        return QString::fromLatin1(found->breezeRightToLeft);
    return QString::fromLatin1(found->breeze);
}

QString themeIconFile(const QString &breezeName)
{
    return themeFile(breezeName);
}

QString fallbackThemeIconName()
{
    return QStringLiteral("image-missing");
}

QPixmap pixmap(const QString &symbol, const QColor &color, int size, qreal devicePixelRatio)
{
    // A zero or negative size returns a null pixmap and caches nothing.
    if (size <= 0)
        return {};
    const Qt::LayoutDirection direction = QGuiApplication::layoutDirection();
    // The key holds every input that changes the drawing: the name, the colour with its alpha, the
    // size, the ratio and the direction. So the same chevron drawn left-to-right and right-to-left
    // is cached as two entries.
    const QString cacheKey = QStringLiteral("symbol|%1|%2|%3|%4|%5")
                                 .arg(symbol, color.name(QColor::HexArgb))
                                 .arg(size)
                                 .arg(devicePixelRatio)
                                 .arg(int(direction));
    QPixmap cached;
    if (QPixmapCache::find(cacheKey, &cached))
        return cached;

    // The fallback icon is used both for a name missing from the table and for a table icon whose
    // file no installed theme has.
    QString file = themeFile(themeIconName(symbol, direction));
    const bool known = !file.isEmpty();
    if (!known)
        file = themeFile(fallbackThemeIconName());
    // Size in device pixels. For example, size 24 at ratio 1.5 gives 36×36, and the ratio set at
    // the end makes the pixmap lay out as 24 logical pixels.
    const QSize pixels(qRound(size * devicePixelRatio), qRound(size * devicePixelRatio));
    // The flags apply only when the table's own icon was found; the fallback is always drawn
    // plain.
    const Entry entry = known ? table().value(symbol) : Entry{};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Starts fully transparent, so only the drawn ink carries alpha into the tint.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        QSvgRenderer renderer(file);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        // Paints a white disc over the whole square, then draws the glyph with DestinationOut,
        // which erases the disc wherever the glyph has ink and leaves a hole in the glyph's shape.
        if (entry.cutOutOfDisc) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawEllipse(QRectF(QPointF(0, 0), QSizeF(pixels)));
            // The glyph at half the disc, its middle on the disc's: a play triangle's weight sits
            // left of its box, so the box itself moves a little towards the point.
            const QSizeF glyph = QSizeF(pixels) * 0.5;
            // For 36 pixels, the glyph is 18 square, x is 9 + 1.08 = 10.08 and y is 9.
            const QPointF offset((pixels.width() - glyph.width()) / 2 + pixels.width() * 0.03,
                                 (pixels.height() - glyph.height()) / 2);
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            renderer.render(&painter, QRectF(offset, glyph));
        } else {
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        }
    }
    // Runs before tinting, while the image still has the alpha the outline was drawn with.
    if (entry.fillEnclosed)
        fillEnclosed(image);
    {
        QPainter painter(&image);
        // SourceIn keeps each pixel's coverage and replaces its colour with color, multiplying in
        // that colour's own alpha. This is what turns every symbol into a flat silhouette,
        // whatever colours the SVG had.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    result.setDevicePixelRatio(devicePixelRatio);
    // Later calls with the same key return this pixmap until the cache evicts it or
    // installIconTheme clears it.
    QPixmapCache::insert(cacheKey, result);
    return result;
}

QIcon icon(const QString &symbol, const QColor &color)
{
    // The QIcon owns the engine. The colour is fixed here, so drawing in another colour needs
    // another icon.
    return QIcon(new TintedIconEngine(symbol, color));
}

} // namespace Symbols
