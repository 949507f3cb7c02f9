#pragma once

#include "Car/Templates/TemplateApplicationScene.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace carplay {

// The car's settings beside its screen: plug the car in or out, and what the next car to connect
// can do (video, tabs, rows per list, navigation depth). A connected car keeps what it had.
class CarSettingsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit CarSettingsPanel(QWidget *parent = nullptr);
    ~CarSettingsPanel() override;

    CarCapabilities capabilities() const;
    void setCapabilities(const CarCapabilities &capabilities);
    void setConnected(bool connected);

Q_SIGNALS:
    void connectRequested();
    void disconnectRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    bool m_connected = false;
    QLabel *m_heading = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_connection = nullptr;
    QLabel *m_capabilitiesHeading = nullptr;
    QCheckBox *m_supportsVideo = nullptr;
    QLabel *m_tabsLabel = nullptr;
    QSpinBox *m_maximumTabCount = nullptr;
    QLabel *m_itemsLabel = nullptr;
    QSpinBox *m_maximumItemCount = nullptr;
    QLabel *m_depthLabel = nullptr;
    QSpinBox *m_maximumPushDepth = nullptr;
    QLabel *m_note = nullptr;
};

} // namespace carplay
