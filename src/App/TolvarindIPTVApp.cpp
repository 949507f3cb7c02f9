#include "App/TolvarindIPTVApp.h"

#include "App/AppLanguage.h"
#include "App/AppWindow.h"
#include "App/InterfaceLanguage.h"
#include "App/LibraryModel.h"
#include "Views/Theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

namespace TolvarindIPTVApp {

void prepare(QApplication &application)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quovana"));
    QCoreApplication::setApplicationName(QStringLiteral("TolvarindIPTV"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOLVARIND_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tolvarind IPTV"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tolvarind"));
    Theme::apply(application);
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/tolvarind.svg")));
    InterfaceLanguage::follow(AppLanguage::shared());
}

AppWindow *openWindow()
{
    auto *window = new AppWindow(LibraryModel::shared());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    LibraryModel::shared().start();
    return window;
}

int run(QApplication &application)
{
    prepare(application);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tolvarind IPTV: a player for your own IPTV playlist."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(application);

    openWindow();
    return application.exec();
}

} // namespace TolvarindIPTVApp
