/*
 * Brings up a private X display and session bus for end-to-end tests, joins an AT-SPI client to
 * them, and asks a process's windows to close. start runs Xvfb first and reads its display number
 * from the first line it prints. It then starts dbus-daemon with an environment aimed at that
 * display and at private folders, reads the bus address the same way, and connects the
 * accessibility client. The destructor tears down in reverse: client, then bus, then display. Each
 * helper is tied to the test's life through endWithTest before it starts.
 */
#include "DesktopSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <sys/prctl.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kStartTimeoutMs = 15000;
constexpr int kStopTimeoutMs = 5000;

// xcb hands out replies allocated with malloc; XcbReply releases them with free.
struct FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template<typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The first line a starting helper prints (the display number, the bus address), or nothing if it
// printed none in time or died.
QString firstLine(QProcess &process, int timeoutMs)
{
    // The deadline starts before waitForStarted, so time spent starting counts against the same
    // budget as waiting for output.
    const QDeadlineTimer deadline(timeoutMs);
    process.waitForStarted(timeoutMs);
    while (!process.canReadLine() && process.state() == QProcess::Running && !deadline.hasExpired())
        process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    // The loop may end because the helper died or time ran out; only a complete line is returned,
    // trimmed of its newline.
    return process.canReadLine() ? QString::fromLocal8Bit(process.readLine()).trimmed() : QString();
}

std::string readLog(const QString &path)
{
    QFile log(path);
    // A log that cannot be opened yields an empty string.
    return log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string();
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // The process is asked politely with SIGTERM first; SIGKILL follows only if it is still
    // running after five seconds.
    process.terminate();
    if (!process.waitForFinished(kStopTimeoutMs)) {
        process.kill();
        process.waitForFinished(kStopTimeoutMs);
    }
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr));
    // XCB_ATOM_NONE when the server sent no reply.
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

void DesktopSession::endWithTest(QProcess &process)
{
    // A test that crashes runs no destructor: its display, bus and program must not outlive it.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// QTemporaryDir replaces the X's with random characters and removes the folder when the session is
// destroyed.
DesktopSession::DesktopSession() : m_folder(QDir::tempPath() + QStringLiteral("/tolvarind-desktop-XXXXXX")) { }

DesktopSession::~DesktopSession()
{
    // The client is disconnected first, while its bus is still up.
    m_accessibility.reset();
    // The accessibility bus launcher leaves with the session bus, taking its bus and registry along.
    stop(m_bus);
    stop(m_xvfb);
}

::testing::AssertionResult DesktopSession::start()
{
    if (!m_folder.isValid())
        return ::testing::AssertionFailure() << "no temporary folder for the desktop";

    // Xvfb picks a free display itself and writes its number to the descriptor given.
    endWithTest(m_xvfb);
    m_xvfb.setStandardErrorFile(m_folder.filePath(QStringLiteral("xvfb.log")));
    // "-displayfd 1" writes the chosen display number to standard output, where firstLine reads
    // it. "-noreset" keeps the server's state when its last client disconnects.
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-noreset")});
    const QString number = firstLine(m_xvfb, kStartTimeoutMs);
    if (number.isEmpty())
        return ::testing::AssertionFailure() << "Xvfb did not start: " << m_xvfb.errorString().toStdString() << "\n"
                                             << readLog(m_folder.filePath(QStringLiteral("xvfb.log")));
    // A printed "99" becomes the display ":99".
    m_display = QLatin1Char(':') + number;

    // Services the bus starts (the accessibility bus launcher, and through it the registry) take
    // this environment: the private display, so the registry can type keys on it, and private folders.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    // Each variable gets its own owner-only folder, for example HOME becomes session/home.
    for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString path = m_folder.filePath(QStringLiteral("session/") + QString::fromLatin1(name).toLower());
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QString::fromLatin1(name), path);
    }
    // The memory backend keeps settings written by services out of any file.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    const QString socketFolder = m_folder.filePath(QStringLiteral("bus"));
    QDir().mkpath(socketFolder);
    endWithTest(m_bus);
    m_bus.setProcessEnvironment(environment);
    m_bus.setStandardErrorFile(m_folder.filePath(QStringLiteral("bus.log")));
    // "--nofork" keeps the daemon as this child so stop() can end it. "--print-address" makes it
    // print the address on standard output for firstLine.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                 QStringLiteral("--print-address"), QStringLiteral("--address=unix:dir=") + socketFolder});
    m_busAddress = firstLine(m_bus, kStartTimeoutMs);
    if (m_busAddress.isEmpty())
        return ::testing::AssertionFailure() << "the session bus did not start: " << m_bus.errorString().toStdString();

    m_accessibility = std::make_unique<testsupport::AtSpiClient>(m_busAddress);
    if (!m_accessibility->isConnected())
        return ::testing::AssertionFailure() << m_accessibility->error().toStdString();
    // Asking the registry for its applications starts it before any program registers.
    m_accessibility->applications();
    return ::testing::AssertionSuccess();
}

int DesktopSession::closeWindowsOf(qint64 pid) const
{
    int screenNumber = 0;
    // xcb_connect fills screenNumber from the display string.
    xcb_connection_t *connection = xcb_connect(m_display.toLocal8Bit().constData(), &screenNumber);
    // The guard disconnects on every return below, including when the connection carries an error.
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> guard(connection, &xcb_disconnect);
    if (xcb_connection_has_error(connection))
        return 0;

    const xcb_atom_t pidAtom = internAtom(connection, "_NET_WM_PID");
    const xcb_atom_t protocols = internAtom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = internAtom(connection, "WM_DELETE_WINDOW");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps the screen iterator forward to the screen the display string named.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return 0;

    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screens.data->root), nullptr));
    if (!tree)
        return 0;
    const xcb_window_t *windows = xcb_query_tree_children(tree.get());
    int asked = 0;
    // No window manager runs here: the program's top-level windows are the root's own children.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t window = windows[i];
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
        // Only windows that are mapped and viewable are asked to close.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const XcbReply<xcb_get_property_reply_t> owner(xcb_get_property_reply(
            connection, xcb_get_property(connection, false, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        // The property must be exactly one 32-bit value equal to the pid cut down to 32 bits.
        if (!owner || xcb_get_property_value_length(owner.get()) != 4 ||
            *static_cast<const uint32_t *>(xcb_get_property_value(owner.get())) != uint32_t(pid))
            continue;
        // A WM_PROTOCOLS client message whose first data word is WM_DELETE_WINDOW, the same
        // request a window manager sends.
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols;
        event.data.data32[0] = deleteWindow;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the window itself with no event mask, so it reaches the client that created the
        // window.
        xcb_send_event(connection, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        ++asked;
    }
    // xcb_send_event only queues the messages; flushing sends them before the guard disconnects.
    xcb_flush(connection);
    return asked;
}
