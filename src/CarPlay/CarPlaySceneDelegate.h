#pragma once

#include "Car/Templates/InterfaceController.h"
#include "Car/Templates/ListItem.h"
#include "Car/Templates/SessionConfiguration.h"
#include "Car/Templates/Template.h"
#include "Car/Templates/TemplateApplicationScene.h"
#include "Core/Channel.h"
#include "Core/ChannelCategory.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CarPlayVideoSession;
class LibraryModel;

// The app's car screens: on a car that shows video, the catalog as three root lists ("TV",
// "Categorie", "Preferiti") with paged category and channel lists below them, playing indicators
// and alerts; on any other car one list saying video is not available. It keeps no catalog data of
// its own: it reads the catalog state and drives the car's playback front. GUI thread only.
class CarPlaySceneDelegate : public QObject,
                             public carplay::TemplateApplicationSceneDelegate,
                             public carplay::SessionConfigurationDelegate
{
    Q_OBJECT

public:
    // How long catalog changes must settle before the lists load again.
    static constexpr std::chrono::milliseconds kReloadDebounce{150};
    // The least time between two refreshes of the playing row's times.
    static constexpr std::chrono::milliseconds kProgressThrottle{1000};

    // The process-wide catalog state and car playback front.
    CarPlaySceneDelegate();
    // Another catalog state, for a store of its own; the car playback front is always the shared one.
    explicit CarPlaySceneDelegate(LibraryModel &library, QObject *parent = nullptr);
    ~CarPlaySceneDelegate() override;

    void templateApplicationSceneDidConnect(carplay::TemplateApplicationScene &scene,
                                            carplay::InterfaceController &interfaceController) override;
    void templateApplicationSceneDidDisconnect(carplay::TemplateApplicationScene &scene,
                                               carplay::InterfaceController &interfaceController) override;

    bool supportsVideo() const { return m_supportsVideo; }
    // List loads and the start-up task still running, also those whose results will be dropped;
    // the catalog state must outlive them.
    int runningTasks() const { return *m_runningTasks; }

private:
    struct CatalogScreen;
    struct Task;
    struct Content;

    void configureRoot(carplay::InterfaceController &interfaceController);
    void observeChanges();
    void reloadScreens();
    void changeLanguage();
    void cancelScreenTasks();

    void load(const std::shared_ptr<CatalogScreen> &screen, std::function<void()> completion = {});
    std::shared_ptr<carplay::ListItem> categoryItem(const ChannelCategory &category);
    std::shared_ptr<carplay::ListItem> channelItem(const Channel &channel);
    QList<std::shared_ptr<carplay::ListItem>> pagination(const std::shared_ptr<CatalogScreen> &screen,
                                                         std::optional<qint64> previous, std::optional<qint64> next);
    std::shared_ptr<carplay::ListItem> pageItem(const QString &title, qint64 offset,
                                                const std::shared_ptr<CatalogScreen> &screen);
    void updatePlayingIndicators(bool isPlaying);
    void push(std::shared_ptr<carplay::Template> pushed, std::function<void()> completion);
    void showError(const QString &message);

    // The two throttled and debounced streams, and the repeat filter of the playing flag.
    void scheduleReload();
    void progressChanged();

    LibraryModel &m_library;
    CarPlayVideoSession &m_media;
    std::unique_ptr<carplay::SessionConfiguration> m_sessionConfiguration;
    bool m_supportsVideo = false;
    QPointer<carplay::InterfaceController> m_interfaceController;
    QList<std::shared_ptr<CatalogScreen>> m_rootScreens;
    std::shared_ptr<CatalogScreen> m_channelScreen;
    QList<QMetaObject::Connection> m_subscriptions;
    std::shared_ptr<Task> m_startupTask;
    QUuid m_connectionID = QUuid::createUuid();

    QTimer m_reloadDebounce;
    QTimer m_progressThrottle;
    bool m_progressPending = false;
    std::optional<bool> m_lastIsPlaying;
    std::shared_ptr<int> m_runningTasks = std::make_shared<int>(0);
};
