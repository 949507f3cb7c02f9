#include "App/TolvarindIPTVApp.h"

#include "App/AppWindow.h"
#include "App/InterfaceLanguage.h"
#include "App/SingleInstance.h"
#include "Car/Display/CarDisplayWindow.h"
#include "CarPlay/CarPlaySceneDelegate.h"
#include "CarPlay/CarPlayVideoSession.h"
#include "Library/LibraryModel.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "Look/AccessibleScrollArea.h"
#include "Look/Theme.h"
#include "Platform/Storage/DataFolder.h"
#include "Platform/Storage/FileSystemError.h"
#include "Platform/Storage/TemporaryFolder.h"
#include "Playback/CarPlayVideoPlaybackController.h"
#include "Screens/Player/PlayerScreen.h"
#include "Screens/Shell/RootView.h"
#include "Screens/Welcome/PlaylistImportView.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>

#include <cstdio>

namespace TolvarindIPTVApp {

namespace {

QPointer<carplay::CarDisplayWindow> g_carDisplay;

// The options of a run, also read from the command lines later runs hand over.
struct Options
{
    QCommandLineOption carDisplay{QStringLiteral("car-display"),
                                  QStringLiteral("Also open the car display: a car screen to connect and drive.")};
};

void describe(QCommandLineParser &parser, const Options &options)
{
    parser.setApplicationDescription(QStringLiteral("Tolvarind IPTV: a player for your own IPTV playlist."));
    parser.addOption(options.carDisplay);
    parser.addPositionalArgument(QStringLiteral("playlist"),
                                 QStringLiteral("A playlist file or an http(s) address to import."),
                                 QStringLiteral("[playlist]"));
}

// Activation is asked of the window manager, which raises what it activates; a raise of our own
// as well left the window deaf to its close request on a display without one.
void bringToFront(AppWindow *window)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->activateWindow();
}

} // namespace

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
    PlayerScreen::openFromChannelLists();
    AccessibleScrollArea::install();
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
    if (g_carDisplay) {
        g_carDisplay->raise();
        g_carDisplay->activateWindow();
        return g_carDisplay;
    }
    // The scene lives as long as the program: the car's templates and tasks hang on it.
    static auto *scene = new CarPlaySceneDelegate(LibraryModel::shared(), qApp);
    auto *car =
        new carplay::CarDisplayWindow(*scene, [] { return CarPlayVideoSession::shared().playback().videoLayer(); });
    car->setAttribute(Qt::WA_DeleteOnClose);
    car->show();
    g_carDisplay = car;
    return car;
}

std::optional<std::variant<QUrl, QString>> playlistArgument(const QString &argument, const QString &workingFolder)
{
    const QUrl url(argument);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return argument;
    QString path = argument;
    if (scheme == u"file")
        path = url.toLocalFile();
    else if (argument.isEmpty())
        return std::nullopt;
    const QFileInfo file(QDir(workingFolder).absoluteFilePath(path));
    const auto picked = PlaylistImportView::fileImportResult({QUrl::fromLocalFile(file.absoluteFilePath())});
    if (picked.failed)
        return std::nullopt;
    return picked.urls.first();
}

void openArguments(AppWindow *window, const QStringList &arguments, const QString &workingFolder, bool handedOver)
{
    const Options options;
    QCommandLineParser parser;
    describe(parser, options);
    if (!parser.parse(QStringList{QStringLiteral("tolvarind")} + arguments)) {
        std::fprintf(stderr, "tolvarind: %s\n", qPrintable(parser.errorText()));
        return;
    }
    if (parser.isSet(options.carDisplay))
        openCarDisplay();
    if (!window)
        return;
    if (handedOver)
        bringToFront(window);
    const QStringList playlists = parser.positionalArguments();
    if (playlists.isEmpty())
        return;
    if (const auto playlist = playlistArgument(playlists.first(), workingFolder))
        window->rootView()->openPlaylist(*playlist);
    else
        LibraryModel::shared().setErrorMessage(L10n::tr(QStringLiteral("Impossibile aprire il file selezionato.")));
}

int run(QApplication &application)
{
    prepare(application);

    const Options options;
    QCommandLineParser parser;
    describe(parser, options);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(application);

    // The lock sits beside the store; the store's own opening reports a folder that cannot be made.
    QString storeFolder;
    try {
        storeFolder = platform::DataFolder::prepare();
    } catch (const platform::FileSystemError &) {
    }
    SingleInstance instance(storeFolder.isEmpty() ? platform::DataFolder::location() : storeFolder);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    switch (instance.claim(arguments, QDir::currentPath())) {
    case SingleInstance::Claim::handedOver:
        return 0;
    case SingleInstance::Claim::unreachable:
        std::fprintf(stderr, "tolvarind: another Tolvarind IPTV uses this catalog and does not answer.\n");
        return 1;
    case SingleInstance::Claim::running:
        break;
    }
    // Before any download of this run: playlists that copies of the program which ended
    // mid-download (a crash, a kill) left in the private temporary folder. A run that only handed
    // its arguments over leaves that to the running copy.
    platform::TemporaryFolder::removeLeftovers();

    AppWindow *window = openWindow();
    QObject::connect(&instance, &SingleInstance::argumentsReceived, window,
                     [window](const QStringList &handed, const QString &workingFolder) {
                         openArguments(window, handed, workingFolder, true);
                     });
    openArguments(window, arguments, QDir::currentPath(), false);
    return application.exec();
}

} // namespace TolvarindIPTVApp
