/*
 * Runs the tolvarind program under test inside a DesktopSession, giving it a private home folder
 * and an environment built from that session's display and bus. start launches the main instance
 * and waits until it registers on the accessibility bus. After that, quitByClosingWindow, kill and
 * isRunning act on that same process. handOver runs a second, short-lived instance in the same
 * environment and expects it to end by itself. Failures carry the tail of the merged output log
 * that start writes into the home folder.
 */
#include "TolvarindProgram.h"

#include "DesktopSession.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>

namespace {

// Starting on a loaded machine: the program, its first connection to the buses, Qt's accessibility
// bridge registering with the registry.
constexpr int kRegistrationTimeoutMs = 30000;
// Closing saves the window's place and tears the player and the store down; more is a hang.
constexpr int kQuitTimeoutMs = 15000;
// Only this many trailing lines of output.log go into a failure message, so a long run still gives
// a readable report.
constexpr qsizetype kOutputTailLines = 40;

// Joins the home folder and a fixed subfolder name, e.g. "/tmp/h" and "data" give "/tmp/h/data";
// it neither creates nor checks the folder.
QString folder(const QString &home, const char *name)
{
    return home + QLatin1Char('/') + QString::fromLatin1(name);
}

} // namespace

TolvarindProgram::TolvarindProgram(DesktopSession &desktop, QString homeFolder, QString deviceLocale)
    : m_desktop(desktop), m_home(std::move(homeFolder)), m_deviceLocale(std::move(deviceLocale))
{
}

TolvarindProgram::~TolvarindProgram()
{
    // Ensures a test that fails before quitting leaves no tolvarind behind; the wait reaps the
    // killed process.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(kQuitTimeoutMs);
    }
}

QString TolvarindProgram::settingsFile(const QString &homeFolder)
{
    // These paths sit inside the same config, data and cache folders that environment() exports,
    // so a test can seed or inspect them before or after a run.
    return folder(homeFolder, "config") + QStringLiteral("/Quovana/TolvarindIPTV.conf");
}

QString TolvarindProgram::storeFile(const QString &homeFolder)
{
    return folder(homeFolder, "data") + QStringLiteral("/Quovana/library.sqlite");
}

QString TolvarindProgram::temporaryFolder(const QString &homeFolder)
{
    return folder(homeFolder, "cache") + QStringLiteral("/Quovana/TolvarindIPTV/tmp");
}

QProcessEnvironment TolvarindProgram::environment() const
{
    // Starts from the test runner's own environment and then overrides whatever would tie the
    // program to the surrounding desktop.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nothing of the desktop the tests run in: its buses, its display, its language settings.
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "XAUTHORITY",
                             "SESSION_MANAGER", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QString::fromLatin1(name));
    // Points the program at the test session's X display and bus; xcb keeps Qt on X11 even though
    // WAYLAND_DISPLAY is already gone.
    environment.insert(QStringLiteral("DISPLAY"), m_desktop.display());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_desktop.sessionBusAddress());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The bridge otherwise waits for a screen reader to announce itself on the session bus.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    // With LANGUAGE, LC_ALL and LC_MESSAGES removed above, LANG alone decides the language the
    // program uses.
    environment.insert(QStringLiteral("LANG"), m_deviceLocale);
    const std::pair<const char *, const char *> folders[] = {{"HOME", "home"},
                                                             {"XDG_DATA_HOME", "data"},
                                                             {"XDG_CONFIG_HOME", "config"},
                                                             {"XDG_CACHE_HOME", "cache"},
                                                             {"XDG_RUNTIME_DIR", "runtime"}};
    // Each folder is created under the private home and made owner-only (0700), which the XDG base
    // directory rules require of XDG_RUNTIME_DIR.
    for (const auto &[variable, name] : folders) {
        const QString path = folder(m_home, name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QString::fromLatin1(variable), path);
    }
    return environment;
}

::testing::AssertionResult TolvarindProgram::start(const QStringList &arguments)
{
    DesktopSession::endWithTest(m_process);
    m_process.setProcessEnvironment(environment());
    // A file, not a pipe: a program blocked on a full pipe would stop answering the accessibility bus.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the output of several runs in one home in the same file that outputTail
    // reads.
    m_process.setStandardOutputFile(folder(m_home, "output.log"), QIODevice::Append);
    m_process.start(QStringLiteral(TOLVARIND_PROGRAM), arguments);
    if (!m_process.waitForStarted(kRegistrationTimeoutMs))
        return ::testing::AssertionFailure() << "tolvarind did not start: " << m_process.errorString().toStdString();

    // The application is matched by process id; an invalid result means it did not register within
    // the timeout.
    m_application = m_desktop.accessibility().waitForApplication(m_process.processId(), kRegistrationTimeoutMs);
    if (!m_application.isValid())
        return ::testing::AssertionFailure() << "tolvarind never appeared on the accessibility bus\n"
                                             << outputTail().toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult TolvarindProgram::handOver(const QStringList &arguments)
{
    // The second instance gets the same environment but keeps its output in a pipe, which is read
    // only after it ends; it must exit normally with code 0.
    QProcess later;
    DesktopSession::endWithTest(later);
    later.setProcessEnvironment(environment());
    later.setProcessChannelMode(QProcess::MergedChannels);
    later.start(QStringLiteral(TOLVARIND_PROGRAM), arguments);
    if (!later.waitForStarted(kRegistrationTimeoutMs))
        return ::testing::AssertionFailure() << "the later run did not start: " << later.errorString().toStdString();
    const bool ended = later.waitForFinished(kQuitTimeoutMs);
    // Read before any kill, so a timeout report still shows what the instance printed up to then.
    const QString output = QString::fromLocal8Bit(later.readAll());
    if (!ended) {
        later.kill();
        later.waitForFinished(kQuitTimeoutMs);
        return ::testing::AssertionFailure() << "the later run still runs after " << kQuitTimeoutMs << " ms\n"
                                             << output.toStdString();
    }
    if (later.exitStatus() != QProcess::NormalExit || later.exitCode() != 0)
        return ::testing::AssertionFailure() << "the later run ended with " << later.exitCode() << "\n"
                                             << output.toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult TolvarindProgram::quitByClosingWindow()
{
    // closeWindowsOf reports how many windows it closed; zero means there is nothing for a close
    // to act on.
    if (m_desktop.closeWindowsOf(m_process.processId()) == 0)
        return ::testing::AssertionFailure() << "tolvarind shows no window to close\n" << outputTail().toStdString();
    if (!m_process.waitForFinished(kQuitTimeoutMs))
        return ::testing::AssertionFailure()
            << "tolvarind still runs " << kQuitTimeoutMs << " ms after its window was closed\n"
            << outputTail().toStdString();
    // A clean quit needs both a normal exit and exit code 0; a crash is worded separately from a
    // nonzero code.
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
        return ::testing::AssertionFailure()
            << "tolvarind ended with " << (m_process.exitStatus() == QProcess::CrashExit ? "a crash" : "exit code ")
            << m_process.exitCode() << "\n"
            << outputTail().toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult TolvarindProgram::kill()
{
    // QProcess::kill sends SIGKILL: no handler, no clean-up, no event loop turning once more.
    m_process.kill();
    if (!m_process.waitForFinished(kQuitTimeoutMs))
        return ::testing::AssertionFailure() << "tolvarind survived SIGKILL";
    // After SIGKILL the status must be CrashExit; NormalExit here means the process had already
    // ended on its own.
    if (m_process.exitStatus() != QProcess::CrashExit)
        return ::testing::AssertionFailure() << "tolvarind had ended before it was killed\n"
                                             << outputTail().toStdString();
    return ::testing::AssertionSuccess();
}

bool TolvarindProgram::isRunning()
{
    // A test blocked in D-Bus calls turns no event loop, which is where QProcess learns of an end.
    m_process.waitForFinished(0);
    // Polling with a zero timeout updates the state without blocking the test.
    return m_process.state() == QProcess::Running;
}

QString TolvarindProgram::outputTail() const
{
    QFile output(folder(m_home, "output.log"));
    if (!output.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLocal8Bit(output.readAll()).split(QLatin1Char('\n'));
    // Qt says this of every font without shaping support on a bare X server; it hides the rest.
    lines.removeIf([](const QString &line) { return line.contains(QLatin1String("OpenType support missing")); });
    // Keeps the last kOutputTailLines lines, e.g. 100 lines give mid(60); with fewer lines, max
    // clamps the start to 0 and everything is kept.
    return lines.mid(std::max<qsizetype>(0, lines.size() - kOutputTailLines)).join(QLatin1Char('\n'));
}
