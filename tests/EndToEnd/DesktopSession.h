#pragma once

#include "support/AtSpiClient.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A private desktop for the program under test: an X display of its own (Xvfb) and a session bus
// whose activated services see that display, with the accessibility bus and its registry brought
// up on it, and an AT-SPI client joined to it. Nothing reaches the user's own display or buses;
// everything it starts ends with it.
//
// The program runs on the xcb platform here, not offscreen: Qt 6.4 bridges accessibility to AT-SPI
// only from its xcb platform, so an offscreen program never appears on the accessibility bus.
class DesktopSession
{
public:
    DesktopSession();
    ~DesktopSession();

    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;

    // Starts the display, the bus and the accessibility bus; says what failed if one did not start.
    ::testing::AssertionResult start();

    QString display() const { return m_display; }
    QString sessionBusAddress() const { return m_busAddress; }
    testsupport::AtSpiClient &accessibility() const { return *m_accessibility; }

    // Asks every window that process `pid` shows to close, as a window manager does when the user
    // presses a window's close button (WM_DELETE_WINDOW); answers how many windows were asked.
    int closeWindowsOf(qint64 pid) const;

    // Makes `process`, once started, end when the test process ends, however that happens.
    static void endWithTest(QProcess &process);

private:
    QTemporaryDir m_folder;
    QProcess m_xvfb;
    QProcess m_bus;
    QString m_display;
    QString m_busAddress;
    std::unique_ptr<testsupport::AtSpiClient> m_accessibility;
};
