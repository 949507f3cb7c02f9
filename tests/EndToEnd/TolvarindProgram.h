#pragma once

#include "support/AtSpiClient.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class DesktopSession;

// One run of the built `tolvarind` in a desktop session, on a home folder that holds its data,
// settings, cache and runtime folders, so a later run on the same folder finds what this one kept.
// `deviceLocale` is the language the device reports (LANG), which the program follows until the
// user picks one of its languages.
class TolvarindProgram
{
public:
    TolvarindProgram(DesktopSession &desktop, QString homeFolder, QString deviceLocale);
    // A program still running at the end of a failed test is killed.
    ~TolvarindProgram();

    TolvarindProgram(const TolvarindProgram &) = delete;
    TolvarindProgram &operator=(const TolvarindProgram &) = delete;

    // Where the program reads its settings file, so a test can store a choice before it starts.
    static QString settingsFile(const QString &homeFolder);
    // The program's catalog store and its private temporary folder under that home folder.
    static QString storeFile(const QString &homeFolder);
    static QString temporaryFolder(const QString &homeFolder);

    // Starts the program with `arguments` and waits until its application is on the accessibility bus.
    ::testing::AssertionResult start(const QStringList &arguments = {});
    // Runs the program again on the same folders, as a file manager's "Open with" does while this
    // one runs: the later run must hand `arguments` over and end by itself, with exit code 0.
    ::testing::AssertionResult handOver(const QStringList &arguments);
    qint64 processId() const { return m_process.processId(); }
    // Whether the program still runs now, however long the test's own event loop has not turned.
    bool isRunning();
    // The program's application on the accessibility bus, once started.
    const testsupport::AtSpiObject &application() const { return m_application; }
    // Closes the window as a user does and waits: the program must end by itself, with exit code 0.
    ::testing::AssertionResult quitByClosingWindow();
    // Ends the program at once, as a crash or "kill -9" does: nothing of it runs any more.
    ::testing::AssertionResult kill();
    // The end of what the program wrote, for a failure message.
    QString outputTail() const;

private:
    QProcessEnvironment environment() const;

    DesktopSession &m_desktop;
    QString m_home;
    QString m_deviceLocale;
    QProcess m_process;
    testsupport::AtSpiObject m_application;
};
