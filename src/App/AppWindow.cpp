#include "App/AppWindow.h"

#include "Platform/Interface/ScenePhase.h"
#include "Platform/Storage/UserDefaults.h"
#include "Screens/Shell/RootView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSettings>

namespace {

constexpr auto kGeometryKey = "window/geometry";

} // namespace

AppWindow::AppWindow(LibraryModel &library, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("appWindow"));
    setWindowTitle(QStringLiteral("Tolvarind IPTV"));
    setMinimumSize(400, 520);
    m_root = new RootView(library, this);
    setCentralWidget(m_root);

    QSettings settings;
    if (!restoreGeometry(settings.value(QLatin1String(kGeometryKey)).toByteArray())) {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        resize(QSize(1100, 760).boundedTo(available.size() * 0.9));
        move(available.center() - rect().center());
    }
    platform::ScenePhase::shared().setMainWindow(this);
}

void AppWindow::closeEvent(QCloseEvent *event)
{
    QSettings().setValue(QLatin1String(kGeometryKey), saveGeometry());
    QMainWindow::closeEvent(event);
}

void AppWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_root->cancelFromKeyboard()) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
