#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

#include <QUrl>

class AppWindow;
namespace carplay {
class CarDisplayWindow;
}
class QApplication;

// The program: one window over the shared catalog state and language choice, in the chosen
// language, dark, with the mint tint, and the catalog's start-up load under way.
namespace TolvarindIPTVApp {

// Names the program, deletes what copies of it that ended mid-download left in its temporary folder,
// applies the look and the interface language. Once per process.
void prepare(QApplication &application);
// The window over LibraryModel::shared() (which opens the store now), shown, with the start-up load
// started.
AppWindow *openWindow();
// The car display beside the window: a car screen with its settings, to connect and drive.
carplay::CarDisplayWindow *openCarDisplay();
// A playlist named on the command line: a local file (relative to `workingFolder`, or a file URL),
// or an http(s) address kept as written; none for anything else (a missing file included).
std::optional<std::variant<QUrl, QString>> playlistArgument(const QString &argument, const QString &workingFolder);
// Acts on a command line (without the program's name) given to this run or handed over by a later
// one: opens the car display when asked and imports the playlist it names through the same
// question as the import panel; a handed-over one also brings the window to the front.
void openArguments(AppWindow *window, const QStringList &arguments, const QString &workingFolder, bool handedOver);
// The whole program: parses the command line; hands it to the program already running on the same
// catalog and ends, or opens the window (and the car display when asked) and runs the event loop.
int run(QApplication &application);

} // namespace TolvarindIPTVApp
