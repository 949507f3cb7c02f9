/*
 * Lets tests inspect and drive another program's accessibility tree over D-Bus, through the AT-SPI
 * registry the way a screen reader does. The constructor joins the given session bus, asks
 * org.a11y.Bus for the accessibility bus address, and joins that bus under a second connection
 * name; every later query goes through call on that second connection and blocks until a reply or
 * the time-out. Queries return an empty string, list or object, 0, -1 or false when a call fails,
 * so a failure looks like an empty answer. Searches visit only showing objects below a root, and
 * the waiting methods repeat a full search through waitUntil until it matches or time runs out.
 * listenForShowing must succeed before waitForShowingEvent can report anything.
 */
#include "support/AtSpiClient.h"

#include "support/TestSupport.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace testsupport {

namespace {

// The registry's root object lists one child for each registered application; applications reads
// it.
const QString kRegistryService = QStringLiteral("org.a11y.atspi.Registry");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// Long enough for a program busy drawing on a loaded machine, short enough that a hung one fails
// the test rather than the whole run's time-out.
constexpr int kCallTimeoutMs = 5000;
// Trees of this program are a few dozen levels deep at most; a cycle must not hang a search.
constexpr int kMaxDepth = 64;
// The device event controller's "key symbol" event: a press and release of the keysym given.
constexpr uint kKeySymEvent = 3;

// Builds one method call and sends it on the named connection, blocking for up to kCallTimeoutMs.
// Qt hands back an error, or a time-out, as an error-type reply rather than throwing, so callers
// only inspect the reply.
QDBusMessage call(const QString &connection, const QString &service, const QString &path, const QString &interface,
                  const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection(connection).call(message, QDBus::Block, kCallTimeoutMs);
}

// A method return with no arguments also fails this test, so pressKey and listenForShowing check
// the reply type alone.
bool succeeded(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

// Decodes an array of (service name, object path) structures. A failed reply gives an empty list.
QList<AtSpiObject> readObjectList(const QDBusMessage &reply)
{
    QList<AtSpiObject> objects;
    if (!succeeded(reply))
        return objects;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        objects.append({service, path.path()});
    }
    argument.endArray();
    return objects;
}

} // namespace

AtSpiClient::AtSpiClient(const QString &sessionBusAddress)
{
    // The counter makes the two connection names distinct for each instance. Qt reuses a
    // connection that has the same name, so two clients would otherwise share connections, and the
    // first destructor would cut off the other.
    static QAtomicInt instances;
    const int instance = instances.fetchAndAddRelaxed(1);
    m_sessionName = QStringLiteral("atspi-client-session-%1").arg(instance);
    m_busName = QStringLiteral("atspi-client-a11y-%1").arg(instance);

    // Each failed step leaves m_connected false with the reason in m_error; later calls go to a
    // connection name that never connected, so they fail.
    if (!QDBusConnection::connectToBus(sessionBusAddress, m_sessionName).isConnected()) {
        m_error = QStringLiteral("cannot join the session bus at %1").arg(sessionBusAddress);
        return;
    }
    // The first call starts the accessibility bus launcher through D-Bus activation.
    const QDBusMessage reply = call(m_sessionName, QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    if (!succeeded(reply)) {
        m_error = QStringLiteral("org.a11y.Bus gave no address: %1").arg(reply.errorMessage());
        return;
    }
    m_busAddress = reply.arguments().constFirst().toString();
    if (!QDBusConnection::connectToBus(m_busAddress, m_busName).isConnected()) {
        m_error = QStringLiteral("cannot join the accessibility bus at %1").arg(m_busAddress);
        return;
    }
    m_connected = true;
}

// Drops both named connections; names are per instance, so other clients keep theirs.
AtSpiClient::~AtSpiClient()
{
    QDBusConnection::disconnectFromBus(m_busName);
    QDBusConnection::disconnectFromBus(m_sessionName);
}

QList<AtSpiObject> AtSpiClient::applications() const
{
    return readObjectList(call(m_busName, kRegistryService, kRootPath, kAccessible, QStringLiteral("GetChildren")));
}

// Polls the registry's application list and asks the bus daemon for each application's process id
// by its service name. Returns a default object if no pid matches before the time-out.
AtSpiObject AtSpiClient::waitForApplication(qint64 pid, int timeoutMs) const
{
    AtSpiObject found;
    waitUntil(
        [&] {
            for (const AtSpiObject &application : applications()) {
                const QDBusMessage reply =
                    call(m_busName, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
                         {application.service});
                if (succeeded(reply) && reply.arguments().constFirst().toLongLong() == pid) {
                    found = application;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

QString AtSpiClient::name(const AtSpiObject &object) const
{
    const QDBusMessage reply =
        call(m_busName, object.service, object.path, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {kAccessible, QStringLiteral("Name")});
    // Properties.Get wraps the value in a variant, which has to be unwrapped before the string is
    // read.
    return succeeded(reply) ? reply.arguments().constFirst().value<QDBusVariant>().variant().toString() : QString();
}

QString AtSpiClient::roleName(const AtSpiObject &object) const
{
    const QDBusMessage reply = call(m_busName, object.service, object.path, kAccessible, QStringLiteral("GetRoleName"));
    return succeeded(reply) ? reply.arguments().constFirst().toString() : QString();
}

quint64 AtSpiClient::states(const AtSpiObject &object) const
{
    const QDBusMessage reply = call(m_busName, object.service, object.path, kAccessible, QStringLiteral("GetState"));
    if (!succeeded(reply))
        return 0;
    // Two 32-bit words, the low one first.
    QList<uint> words;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        uint word = 0;
        argument >> word;
        words.append(word);
    }
    argument.endArray();
    // For example, the words {0x400, 0x1} give bits 10 and 32 set. A failed call or a short array
    // leaves the missing bits 0.
    return (words.size() > 0 ? quint64(words[0]) : 0) | (words.size() > 1 ? quint64(words[1]) << 32 : 0);
}

bool AtSpiClient::hasState(const AtSpiObject &object, State state) const
{
    // The enum value is the bit number; a failed read gives 0, so every state reads as absent.
    return states(object) & (quint64(1) << int(state));
}

QList<AtSpiObject> AtSpiClient::children(const AtSpiObject &object) const
{
    return readObjectList(call(m_busName, object.service, object.path, kAccessible, QStringLiteral("GetChildren")));
}

int AtSpiClient::childCount(const AtSpiObject &object) const
{
    const QDBusMessage reply =
        call(m_busName, object.service, object.path, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {kAccessible, QStringLiteral("ChildCount")});
    // -1 on failure sets a failed call apart from an object that really has no children.
    return succeeded(reply) ? reply.arguments().constFirst().value<QDBusVariant>().variant().toInt() : -1;
}

AtSpiObject AtSpiClient::childAt(const AtSpiObject &object, int index) const
{
    const QDBusMessage reply =
        call(m_busName, object.service, object.path, kAccessible, QStringLiteral("GetChildAtIndex"), {index});
    if (!succeeded(reply))
        return {};
    QString service;
    QDBusObjectPath path;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    // The bridge answers a place it has no child for with the null object.
    if (path.path() == QLatin1String("/org/a11y/atspi/null"))
        return {};
    return {service, path.path()};
}

// Keeps only the names, in the bridge's order. doAction relies on that order, because DoAction
// takes a position in this list.
QStringList AtSpiClient::actionNames(const AtSpiObject &object) const
{
    QStringList names;
    const QDBusMessage reply = call(m_busName, object.service, object.path, QStringLiteral("org.a11y.atspi.Action"),
                                    QStringLiteral("GetActions"));
    if (!succeeded(reply))
        return names;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name;
        QString description;
        QString keyBinding;
        argument.beginStructure();
        argument >> name >> description >> keyBinding;
        argument.endStructure();
        names.append(name);
    }
    argument.endArray();
    return names;
}

bool AtSpiClient::doAction(const AtSpiObject &object, const QString &action) const
{
    // An action the object does not offer returns false without any DoAction call.
    const int index = int(actionNames(object).indexOf(action));
    if (index < 0)
        return false;
    const QDBusMessage reply = call(m_busName, object.service, object.path, QStringLiteral("org.a11y.atspi.Action"),
                                    QStringLiteral("DoAction"), {index});
    return succeeded(reply) && reply.arguments().constFirst().toBool();
}

bool AtSpiClient::setTextContents(const AtSpiObject &object, const QString &text) const
{
    const QDBusMessage reply =
        call(m_busName, object.service, object.path, QStringLiteral("org.a11y.atspi.EditableText"),
             QStringLiteral("SetTextContents"), {text});
    return succeeded(reply) && reply.arguments().constFirst().toBool();
}

QString AtSpiClient::text(const AtSpiObject &object) const
{
    const QDBusMessage reply = call(m_busName, object.service, object.path, QStringLiteral("org.a11y.atspi.Text"),
                                    QStringLiteral("GetText"), {0, -1});
    return succeeded(reply) ? reply.arguments().constFirst().toString() : QString();
}

QRect AtSpiClient::extents(const AtSpiObject &object) const
{
    // Coordinates relative to the screen.
    const QDBusMessage reply = call(m_busName, object.service, object.path, QStringLiteral("org.a11y.atspi.Component"),
                                    QStringLiteral("GetExtents"), {uint(0)});
    if (!succeeded(reply))
        return {};
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return {x, y, width, height};
}

bool AtSpiClient::pressKey(quint32 keysym) const
{
    const QDBusMessage reply =
        call(m_busName, kRegistryService, QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
             QStringLiteral("org.a11y.atspi.DeviceEventController"), QStringLiteral("GenerateKeyboardEvent"),
             {int(keysym), QString(), kKeySymEvent});
    // Only the reply type is checked, so success means the controller answered, not that any
    // widget received the key.
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Depth-first, each object visited before its children. A child that is not showing is skipped
// along with its whole subtree, and nothing deeper than kMaxDepth is visited.
void AtSpiClient::walkShowing(const AtSpiObject &object, int depth,
                              const std::function<void(const AtSpiObject &, int)> &visit) const
{
    // The search's own root counts whatever its state: an application is never "showing" itself.
    if (depth > kMaxDepth || (depth > 0 && !hasState(object, State::Showing)))
        return;
    visit(object, depth);
    for (const AtSpiObject &child : children(object))
        walkShowing(child, depth + 1, visit);
}

QList<AtSpiObject> AtSpiClient::findAll(const AtSpiObject &root, const QString &role, const QString &name) const
{
    QList<AtSpiObject> found;
    walkShowing(root, 0, [&](const AtSpiObject &object, int) {
        // An empty role or name matches anything, so both empty collects every showing object. The
        // name is only fetched when the role already matches.
        if ((role.isEmpty() || roleName(object) == role) && (name.isEmpty() || this->name(object) == name))
            found.append(object);
    });
    return found;
}

AtSpiObject AtSpiClient::waitFor(const AtSpiObject &root, const QString &role, const QString &name, int timeoutMs) const
{
    AtSpiObject found;
    waitUntil(
        [&] {
            // Each attempt searches the whole tree again and keeps the first match in walk order.
            const QList<AtSpiObject> matches = findAll(root, role, name);
            if (!matches.isEmpty())
                found = matches.constFirst();
            return found.isValid();
        },
        timeoutMs);
    return found;
}

bool AtSpiClient::waitUntilGone(const AtSpiObject &root, const QString &role, const QString &name, int timeoutMs) const
{
    return waitUntil([&] { return findAll(root, role, name).isEmpty(); }, timeoutMs);
}

// Indents two spaces per level and prints the role in brackets, the quoted name, and any actions
// in braces. For example, a depth-2 object named "OK" with one action "Press" gives four spaces,
// its bracketed role, "OK" and {Press}.
QString AtSpiClient::describe(const AtSpiObject &root) const
{
    QString listing;
    walkShowing(root, 0, [&](const AtSpiObject &object, int depth) {
        listing += QString(depth * 2, QLatin1Char(' '));
        listing += QStringLiteral("[%1] \"%2\"").arg(roleName(object), name(object));
        const QStringList actions = actionNames(object);
        if (!actions.isEmpty())
            listing += QStringLiteral(" {%1}").arg(actions.join(QStringLiteral(", ")));
        listing += QLatin1Char('\n');
    });
    return listing;
}

void AtSpiShowingRecorder::received(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    // StateChanged carries the state name first and the new value second; only "showing" events
    // are kept, with nonzero meaning now showing.
    if (arguments.size() < 2 || arguments.at(0).toString() != QLatin1String("showing"))
        return;
    events.append({message.service(), message.path(), arguments.at(1).toInt() != 0});
}

bool AtSpiClient::listenForShowing()
{
    // A second call keeps the existing recorder and its events.
    if (m_showing)
        return true;
    auto recorder = std::make_unique<AtSpiShowingRecorder>();
    // Subscribes to the signal before asking the registry to send it, so no event falls in the
    // gap. A failure at either step discards this recorder.
    if (!QDBusConnection(m_busName).connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                            QStringLiteral("StateChanged"), recorder.get(),
                                            SLOT(received(QDBusMessage))))
        return false;
    const QDBusMessage reply = call(m_busName, kRegistryService, QStringLiteral("/org/a11y/atspi/registry"),
                                    QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"),
                                    {QStringLiteral("object:state-changed:showing")});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = QStringLiteral("the registry refused the listener: %1").arg(reply.errorMessage());
        return false;
    }
    m_showing = std::move(recorder);
    return true;
}

bool AtSpiClient::waitForShowingEvent(const AtSpiObject &object, int timeoutMs) const
{
    if (!m_showing)
        return false;
    return waitUntil(
        [&] {
            // The event names the sender by its unique name, the tree by the name it was asked by.
            const QDBusMessage owner =
                call(m_busName, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"), {object.service});
            // Falls back to the name the caller used if the owner lookup fails.
            const QString unique = succeeded(owner) ? owner.arguments().constFirst().toString() : object.service;
            // Events pile up and are never cleared, so one that arrived before this call also
            // counts.
            for (const AtSpiShowingRecorder::Shown &shown : std::as_const(m_showing->events)) {
                if (shown.showing && shown.path == object.path &&
                    (shown.service == object.service || shown.service == unique))
                    return true;
            }
            return false;
        },
        timeoutMs);
}

} // namespace testsupport
