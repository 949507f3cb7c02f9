#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

class LibraryModel;
class QMessageBox;
class QWidget;

// A request to import a playlist from a file or an address, as the import panel, a drop on the
// window and the command line make it. It waits while the catalog is busy (the start-up load,
// another import), asks first when the import would replace the user's playlist, naming the
// source that goes and the favourites the new list may not hold, and then hands the file or the
// text to `LibraryModel`, which validates, imports and reports. The reload of the saved address
// (scheduled or asked for) never comes here and never asks. GUI thread only.
namespace PlaylistImportRequest {

inline constexpr auto kQuestionName = "replacePlaylistConfirmation";
inline constexpr auto kReplaceButtonName = "confirmReplacePlaylist";

// The file is a local file URL. The question, when asked, is window-modal over `parent`'s window;
// without a window left to ask over, nothing is imported.
QCoro::Task<void> openFile(LibraryModel *library, QUrl file, QPointer<QWidget> parent);
// The text as typed or pasted, untrimmed; an invalid one is never asked about and goes straight
// to the catalog, which says what is wrong with it.
QCoro::Task<void> openAddress(LibraryModel *library, QString text, QPointer<QWidget> parent);

// The question on screen, if any; a new request closes the one before, as declined.
QMessageBox *openQuestion();

} // namespace PlaylistImportRequest
