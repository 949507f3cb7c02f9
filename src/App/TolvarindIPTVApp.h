#pragma once

#include <QStringList>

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
// The whole program: parses the command line, opens the window (and the car display when asked),
// runs the event loop.
int run(QApplication &application);

} // namespace TolvarindIPTVApp
