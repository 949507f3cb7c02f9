#pragma once

#include <QMainWindow>

class LibraryModel;
class QAction;
class RootView;

// The program's one window: "Tolvarind IPTV", holding the root view, remembering its size and
// position between runs, always within the screen it is on. Its being minimised or hidden is the
// scene's background phase. Ctrl+Q closes every window of the program, which ends it, even with a
// dialog open in front of the window.
class AppWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit AppWindow(LibraryModel &library, QWidget *parent = nullptr);

    RootView *rootView() const { return m_root; }

protected:
    // Ctrl+Q held back from the window by a dialog in front of it, wherever the dialog has the keyboard.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Escape reaches the window itself when no control has the keyboard.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitMinimumSizeToScreen();
    void keepOnScreen();

    RootView *m_root = nullptr;
    QAction *m_quit = nullptr;
    bool m_followsScreen = false;
};
