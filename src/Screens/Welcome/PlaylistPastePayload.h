#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QMimeData;

// What one pasted or dropped item offers, copied when it arrives: the clipboard or the drag may
// change or go away before the paste is resolved, so the field keeps this copy, never the source.
struct PastedItem
{
    // The item's own plain text ("text/plain"), absent when it carries none. Qt's QMimeData::text()
    // would make one up from a URI list; that conversion belongs to `platformText` only.
    std::optional<QString> string;
    // The first address of its URI list ("text/uri-list").
    std::optional<QUrl> url;
    // What the desktop itself would paste: Qt's plain-text reading of the whole item.
    QString platformText;

    static PastedItem from(const QMimeData *data);

    bool operator==(const PastedItem &) const = default;
};

// The rule that turns a pasted item into the address field's text: an http or https text first,
// then an http or https URL object, then whatever plain text there is. The item's contents are
// loaded asynchronously, each on a later turn of the event loop, so a caller always sees its
// answer arrive after the paste began.
namespace PlaylistPastePayload {

// The text to paste, or none: the field then pastes what the desktop would by itself.
QCoro::Task<std::optional<QString>> text(PastedItem item);

} // namespace PlaylistPastePayload
