#include "App/AppWindow.h"

#include "Platform/Interface/ScenePhase.h"
#include "Platform/Storage/UserDefaults.h"
#include "Screens/Shell/RootView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QSettings>
#include <QWindow>

namespace {

constexpr auto kGeometryKey = "window/geometry";
constexpr QSize kMinimumSize(400, 520);
// Room for the title bar and borders a window manager adds, before it has said how much it adds.
constexpr QSize kFrameAllowance(16, 40);

} // namespace

AppWindow::AppWindow(LibraryModel &library, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("appWindow"));
    setWindowTitle(QStringLiteral("Tolvarind IPTV"));
    m_root = new RootView(library, this);
    setCentralWidget(m_root);

    // Ctrl+Q ends the program from any of its windows, as desktop programs do.
    m_quit = new QAction(this);
    m_quit->setObjectName(QStringLiteral("quitAction"));
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_quit, &QAction::triggered, qApp, &QApplication::closeAllWindows, Qt::QueuedConnection);
    addAction(m_quit);
    // Qt withholds the shortcut of a window that a dialog blocks; the key then reaches the dialog.
    qApp->installEventFilter(this);

    fitMinimumSizeToScreen();
    QSettings settings;
    if (!restoreGeometry(settings.value(QLatin1String(kGeometryKey)).toByteArray())) {
        const QRect available = screen()->availableGeometry();
        resize(QSize(1100, 760).boundedTo(available.size() * 0.9));
        move(available.center() - rect().center());
    }
    keepOnScreen();
    platform::ScenePhase::shared().setMainWindow(this);
}

void AppWindow::fitMinimumSizeToScreen()
{
    // The window always fits the screen it is on, title bar included, however large the
    // interface is scaled; what does not fit scrolls inside it.
    const QSize available = screen()->availableGeometry().size();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize decorations =
        frame.isNull() ? kFrameAllowance : QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    setMinimumSize(kMinimumSize.boundedTo((available - decorations).expandedTo(QSize(1, 1))));
}

void AppWindow::keepOnScreen()
{
    const QRect available = screen()->availableGeometry();
    const QSize frame = frameGeometry().size() - geometry().size();
    QRect placed = geometry();
    placed.setSize(placed.size().boundedTo(available.size() - frame).expandedTo(minimumSize()));
    const QPoint offset = geometry().topLeft() - frameGeometry().topLeft();
    QRect outer(placed.topLeft() - offset, placed.size() + frame);
    outer.moveLeft(
        qBound(available.left(), outer.left(), qMax(available.left(), available.right() - outer.width() + 1)));
    outer.moveTop(qBound(available.top(), outer.top(), qMax(available.top(), available.bottom() - outer.height() + 1)));
    placed.moveTopLeft(outer.topLeft() + offset);
    if (placed != geometry())
        setGeometry(placed);
}

void AppWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_followsScreen && windowHandle()) {
        m_followsScreen = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this] {
            fitMinimumSizeToScreen();
            keepOnScreen();
        });
    }
    // Now the window manager has said how large its frame is.
    fitMinimumSizeToScreen();
    keepOnScreen();
}

void AppWindow::closeEvent(QCloseEvent *event)
{
    QSettings().setValue(QLatin1String(kGeometryKey), saveGeometry());
    QMainWindow::closeEvent(event);
}

bool AppWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Closing a question answers it as its Escape would: quitting is never a choice made in it.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat() && QKeySequence(key->keyCombination()) == m_quit->shortcut()) {
            m_quit->trigger();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void AppWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_root->cancelFromKeyboard()) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
