#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class CatalogTabs;
class LibraryModel;
class QLabel;

class QStackedLayout;

// The window's content: the welcome screen while the catalog is empty, the four tabs otherwise; the
// start-up panel while an empty catalog is being loaded; the one alert for every error message; the
// offer to start over while the store is unusable in a way a fresh store cures; and a refresh check
// each time the program becomes active.
class RootView : public QWidget
{
    Q_OBJECT

public:
    explicit RootView(LibraryModel &library, QWidget *parent = nullptr);

    // The tab view when the catalog has entries; none while the welcome screen shows.
    CatalogTabs *catalogTabs() const;
    QWidget *welcomeScreen() const;
    QWidget *startupOverlay() const { return m_startupOverlay; }
    QMessageBox *errorAlert() const { return m_alert; }
    QMessageBox *storeOffer() const { return m_storeOffer; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateRoot();
    void updateStartupOverlay();
    void updateAlert();
    void updateStoreOffer();
    void retranslate();
    QWidget *makeStartupOverlay();

    LibraryModel &m_library;
    QPointer<QWidget> m_content;
    bool m_showsTabs = false;
    QWidget *m_startupOverlay = nullptr;
    QLabel *m_startupActivity = nullptr;
    QLabel *m_startupTitle = nullptr;
    QLabel *m_startupMessage = nullptr;
    QPointer<QMessageBox> m_alert;
    QPointer<QMessageBox> m_storeOffer;
};
