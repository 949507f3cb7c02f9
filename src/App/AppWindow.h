#pragma once

#include <QMainWindow>

class LibraryModel;
class RootView;

// The program's one window: "Tolvarind IPTV", holding the root view, remembering its size and
// position between runs. Its being minimised or hidden is the scene's background phase.
class AppWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit AppWindow(LibraryModel &library, QWidget *parent = nullptr);

    RootView *rootView() const { return m_root; }

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape reaches the window itself when no control has the keyboard.
    void keyPressEvent(QKeyEvent *event) override;

private:
    RootView *m_root = nullptr;
};
