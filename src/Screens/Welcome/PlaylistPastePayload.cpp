#include "Screens/Welcome/PlaylistPastePayload.h"

#include <QCoreApplication>
#include <QMimeData>

#include <coroutine>

namespace {

// Resumes the awaiting coroutine on a later turn of the GUI thread's event loop, the way an item
// provider's loads complete: whatever happens to the field meanwhile is seen by the paste.
struct LaterTurn
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

bool hasWebScheme(const QString &text)
{
    const QString scheme = text.trimmed().toLower();
    return scheme.startsWith(QLatin1String("https://")) || scheme.startsWith(QLatin1String("http://"));
}

QCoro::Task<std::optional<QString>> plainText(std::optional<QString> string)
{
    if (!string)
        co_return std::nullopt;
    co_await LaterTurn{};
    co_return string;
}

QCoro::Task<std::optional<QString>> urlText(std::optional<QUrl> url)
{
    if (!url)
        co_return std::nullopt;
    co_await LaterTurn{};
    if (!url->isValid())
        co_return std::nullopt;
    // The encoded form, as the address is written in a URI list and as the download reads it.
    co_return url->toString(QUrl::FullyEncoded);
}

} // namespace

PastedItem PastedItem::from(const QMimeData *data)
{
    PastedItem item;
    if (!data)
        return item;
    if (data->hasFormat(QStringLiteral("text/plain")) || data->hasFormat(QStringLiteral("text/plain;charset=utf-8")))
        item.string = data->text();
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        if (!urls.isEmpty())
            item.url = urls.first();
    }
    item.platformText = data->text();
    return item;
}

namespace PlaylistPastePayload {

QCoro::Task<std::optional<QString>> text(PastedItem item)
{
    // Even an item with nothing to load answers later, never inside the paste that asked.
    co_await LaterTurn{};
    const std::optional<QString> plain = co_await plainText(item.string);
    // Pasted exactly as it came, white space included; the download trims it when it is loaded.
    if (plain && hasWebScheme(*plain))
        co_return plain;
    const std::optional<QString> address = co_await urlText(item.url);
    if (address && hasWebScheme(*address))
        co_return address;
    co_return plain;
}

} // namespace PlaylistPastePayload
