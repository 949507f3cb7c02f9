#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <variant>

class CatalogTabs;
class LibraryActivityBar;
class LibraryModel;
class QLabel;
class QMimeData;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The window's content: the welcome screen while the catalog is empty, the four tabs otherwise; the
// start-up panel while an empty catalog is being loaded; the activity bar below every screen; the
// one alert for every error message; the offer to start over while the store is unusable in a way a
// fresh store cures; and a refresh check each time the program becomes active. Escape cancels a
// running download or import when nothing on screen used the key, and a playlist file or address
// dropped on the window is imported as the import panel would.
class RootView : public QWidget
{
    Q_OBJECT

public:
    explicit RootView(LibraryModel &library, QWidget *parent = nullptr);

    // The tab view when the catalog has entries; none while the welcome screen shows.
    CatalogTabs *catalogTabs() const;
    QWidget *welcomeScreen() const;
    QWidget *startupOverlay() const { return m_startupOverlay; }
    LibraryActivityBar *activityBar() const { return m_activityBar; }
    QMessageBox *errorAlert() const { return m_alert; }
    QMessageBox *storeOffer() const { return m_storeOffer; }

    // A playlist to import: a local file, or the text of an address.
    using PlaylistSource = std::variant<QUrl, QString>;
    // What a drop carries that can be imported: a local file, or an http(s) address.
    static std::optional<PlaylistSource> droppedPlaylist(const QMimeData *data);
    // Imports a dropped or handed playlist through the same question as the import panel.
    void openPlaylist(const PlaylistSource &playlist);
    // Escape's action: cancels a running download or import; false when there was none.
    bool cancelFromKeyboard();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void updateRoot();
    void updateStartupOverlay();
    void updateAlert();
    void updateStoreOffer();
    void retranslate();
    QWidget *makeStartupOverlay();

    LibraryModel &m_library;
    QVBoxLayout *m_layout = nullptr;
    LibraryActivityBar *m_activityBar = nullptr;
    QPointer<QWidget> m_content;
    bool m_showsTabs = false;
    QWidget *m_startupOverlay = nullptr;
    QLabel *m_startupActivity = nullptr;
    QLabel *m_startupTitle = nullptr;
    QLabel *m_startupMessage = nullptr;
    QProgressBar *m_startupProgress = nullptr;
    QLabel *m_startupDetail = nullptr;
    QPushButton *m_startupCancel = nullptr;
    QPointer<QMessageBox> m_alert;
    QPointer<QMessageBox> m_storeOffer;
};
