#pragma once

#include "Car/Templates/ListTemplate.h"
#include "Car/Templates/TabBarTemplate.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;
class QVideoSink;

namespace carplay {

class CarAlertView;
class CarListModel;
class CarVideoView;
class InterfaceController;
class TemplateApplicationScene;

// The car's own screen: draws what the connected car shows for the app — the root tab bar or list,
// pushed lists under a bar with a back button, the presented alert over them, and the app's car
// video full screen while it plays. Taps, Return and Space pick rows; Escape goes back.
class CarScreen : public QWidget
{
    Q_OBJECT

public:
    // Where the app's car video draws now; none while no video is loaded.
    using VideoOutput = std::function<QVideoSink *()>;

    CarScreen(TemplateApplicationScene &scene, VideoOutput videoOutput, QWidget *parent = nullptr);
    ~CarScreen() override;

    // The list drawn now, the tab bar's selected one included; none while disconnected.
    std::shared_ptr<ListTemplate> shownList() const;
    QListView *listView() const { return m_listView; }
    CarListModel *listModel() const { return m_model; }
    CarVideoView *videoView() const { return m_video; }
    bool isVideoShown() const;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectionChanged(bool connected);
    void render();
    void renderTabs(TabBarTemplate *tabs);
    void renderPage();
    void renderAlert();
    void refreshVideoOutput();
    void updateVideoVisibility();
    void goBack();
    void retranslate();
    void selectRow(const QModelIndex &index);
    void balanceNavigationBar();

    TemplateApplicationScene &m_scene;
    VideoOutput m_videoOutput;
    QPointer<InterfaceController> m_controller;

    QWidget *m_content = nullptr;
    QWidget *m_navigationBar = nullptr;
    QToolButton *m_back = nullptr;
    QWidget *m_backSlot = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_nowPlaying = nullptr;
    QWidget *m_nowPlayingSlot = nullptr;
    QStackedWidget *m_pages = nullptr;
    QListView *m_listView = nullptr;
    CarListModel *m_model = nullptr;
    QWidget *m_emptyPage = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptySubtitle = nullptr;
    QWidget *m_tabBar = nullptr;
    QHBoxLayout *m_tabLayout = nullptr;
    QList<QToolButton *> m_tabButtons;
    CarAlertView *m_alert = nullptr;
    CarVideoView *m_video = nullptr;
    QToolButton *m_videoBack = nullptr;

    std::weak_ptr<TabBarTemplate> m_shownTabs;
    std::weak_ptr<ListTemplate> m_shownListBeforeReset;
    int m_resetFromRow = -1;
    QList<QMetaObject::Connection> m_templateConnections;
    QTimer m_spinner;
    QTimer m_videoPoll;
    bool m_videoDismissed = false;
};

} // namespace carplay
