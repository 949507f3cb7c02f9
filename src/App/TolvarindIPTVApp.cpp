#include "App/TolvarindIPTVApp.h"

#include "App/AppWindow.h"
#include "App/InterfaceLanguage.h"
#include "Car/Display/CarDisplayWindow.h"
#include "CarPlay/CarPlaySceneDelegate.h"
#include "CarPlay/CarPlayVideoSession.h"
#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"
#include "Look/Theme.h"
#include "Platform/Storage/TemporaryFolder.h"
#include "Playback/CarPlayVideoPlaybackController.h"
#include "Screens/Player/PlayerScreen.h"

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
    // First of all, with the names that place the folder known: playlists that copies of the program
    // which ended mid-download (a crash, a kill) left in the private temporary folder.
    platform::TemporaryFolder::removeLeftovers();
    Theme::apply(application);
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/tolvarind.svg")));
    InterfaceLanguage::follow(AppLanguage::shared());
    PlayerScreen::openFromChannelLists();
}

AppWindow *openWindow()
{
    auto *window = new AppWindow(LibraryModel::shared());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    LibraryModel::shared().start();
    return window;
}

carplay::CarDisplayWindow *openCarDisplay()
{
    // The scene lives as long as the program: the car's templates and tasks hang on it.
    static auto *scene = new CarPlaySceneDelegate(LibraryModel::shared(), qApp);
    auto *car =
        new carplay::CarDisplayWindow(*scene, [] { return CarPlayVideoSession::shared().playback().videoLayer(); });
    car->setAttribute(Qt::WA_DeleteOnClose);
    car->show();
    return car;
}

int run(QApplication &application)
{
    prepare(application);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tolvarind IPTV: a player for your own IPTV playlist."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption carDisplay(
        QStringLiteral("car-display"), QStringLiteral("Also open the car display: a car screen to connect and drive."));
    parser.addOption(carDisplay);
    parser.process(application);

    openWindow();
    if (parser.isSet(carDisplay))
        openCarDisplay();
    return application.exec();
}

} // namespace TolvarindIPTVApp
