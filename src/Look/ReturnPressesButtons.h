#pragma once

class QApplication;

// On this desktop Return and Enter press the focused push or tool button, as Space does: Qt
// leaves them to dialogs' default buttons alone. Fields and lists keep their own use of the
// keys, since only a focused button is pressed. Installed once for the whole program.
namespace ReturnPressesButtons {

void install(QApplication &application);

} // namespace ReturnPressesButtons
