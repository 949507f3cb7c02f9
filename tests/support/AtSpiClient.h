#pragma once

// A small assistive-technology client on the AT-SPI accessibility bus, for tests that drive a running
// program the way a screen reader does: find its application by process, walk its accessible tree,
// find controls by role and accessible name, press them through their actions, type into text
// fields, read texts and states, and type keys through the registry's device event controller.
//
//   testsupport::AtSpiClient at(sessionBusAddress); // the bus of the session the program runs in
//   const testsupport::AtSpiObject app = at.waitForApplication(process.processId(), 15000);
//   const testsupport::AtSpiObject load = at.waitFor(app, "push button", "Carica da URL", 15000);
//   at.doAction(load, "Press");
//
// Only objects showing on screen are found: pages of a stack that are not on show, pooled rows
// and closed menus are out of a user's reach and out of the search's. Every call is bounded: a
// D-Bus call times out after a few seconds, a wait after the time it is given. GUI thread only.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace testsupport {

// What a screen reader hears of the bus: the "object:state-changed:showing" events, as they come.
class AtSpiShowingRecorder : public QObject
{
    Q_OBJECT

public:
    struct Shown
    {
        QString service;
        QString path;
        bool showing = false;
    };
    QList<Shown> events;

public Q_SLOTS:
    void received(const QDBusMessage &message);
};

// One accessible object: the bus name of the application that holds it and its object path.
struct AtSpiObject
{
    QString service;
    QString path;

    bool isValid() const { return !service.isEmpty() && !path.isEmpty(); }
    bool operator==(const AtSpiObject &) const = default;
};

class AtSpiClient
{
public:
    // The AT-SPI states the tests read; the value is the state's bit in GetState's 64-bit set.
    enum class State {
        Active = 1,
        Checked = 4,
        Editable = 7,
        Enabled = 8,
        Focusable = 11,
        Focused = 12,
        Modal = 16,
        Selected = 23,
        Sensitive = 24,
        Showing = 25,
        Visible = 30,
    };

    // Asks org.a11y.Bus on the session bus at `sessionBusAddress` for the accessibility bus (which
    // starts its launcher) and joins that bus. `isConnected` says whether it worked, `error` why not.
    explicit AtSpiClient(const QString &sessionBusAddress);
    ~AtSpiClient();

    AtSpiClient(const AtSpiClient &) = delete;
    AtSpiClient &operator=(const AtSpiClient &) = delete;

    bool isConnected() const { return m_connected; }
    QString error() const { return m_error; }
    QString accessibilityBusAddress() const { return m_busAddress; }

    // The applications the registry lists, in its order.
    QList<AtSpiObject> applications() const;
    // The root of the application whose connection belongs to process `pid`, once it has registered
    // with the registry; invalid if it has not within the time.
    AtSpiObject waitForApplication(qint64 pid, int timeoutMs) const;

    QString name(const AtSpiObject &object) const;
    // The role as AT-SPI names it: "push button", "check box", "text", "layered pane", "frame"...
    QString roleName(const AtSpiObject &object) const;
    bool hasState(const AtSpiObject &object, State state) const;
    QList<AtSpiObject> children(const AtSpiObject &object) const;
    // What a screen reader walking a tree asks: how many children the object has (-1 when the call
    // failed), then each child by its place (invalid for no child there, or a failed call). A reader
    // keeps the count while it walks, so it may ask for a place the object no longer has.
    int childCount(const AtSpiObject &object) const;
    AtSpiObject childAt(const AtSpiObject &object, int index) const;
    QStringList actionNames(const AtSpiObject &object) const;
    // Runs the action of that name ("Press", "Toggle", "ShowMenu"...) as a screen reader does; false
    // when the object offers no such action (a disabled control offers none) or the call failed.
    bool doAction(const AtSpiObject &object, const QString &action) const;
    // Replaces the text of an editable text object, as assistive technology types into a field.
    bool setTextContents(const AtSpiObject &object, const QString &text) const;
    // The whole text of a text object, as a screen reader reads it.
    QString text(const AtSpiObject &object) const;
    // Position and size on the screen; empty when the object has none.
    QRect extents(const AtSpiObject &object) const;
    // One key pressed and released through the registry's device event controller, as a screen
    // reader sends keys: `keysym` is an X keysym (0xff0d Return, 0x69 'i').
    bool pressKey(quint32 keysym) const;

    // Every showing object under `root`, `root` included, whose role is `role` and whose name is
    // `name`; an empty role or name matches any.
    QList<AtSpiObject> findAll(const AtSpiObject &root, const QString &role, const QString &name = {}) const;
    // The first showing match once there is one; invalid if there is none within the time.
    AtSpiObject waitFor(const AtSpiObject &root, const QString &role, const QString &name, int timeoutMs) const;
    // Whether no showing match is left within the time.
    bool waitUntilGone(const AtSpiObject &root, const QString &role, const QString &name, int timeoutMs) const;
    // The showing tree under `root`, one object a line with its role, name and actions: what a
    // failed search saw.
    QString describe(const AtSpiObject &root) const;

    // From now on, records the "object:state-changed:showing" events of the programs on the bus, as
    // a screen reader listens for alerts that appear; false if the registry would not take the
    // listener. Programs send only the events some listener has asked for.
    bool listenForShowing();
    // Whether `object` reported that it came into view since listening began, within the time.
    bool waitForShowingEvent(const AtSpiObject &object, int timeoutMs) const;

private:
    void walkShowing(const AtSpiObject &object, int depth,
                     const std::function<void(const AtSpiObject &, int)> &visit) const;
    quint64 states(const AtSpiObject &object) const;

    QString m_sessionName;
    QString m_busName;
    QString m_busAddress;
    QString m_error;
    bool m_connected = false;
    std::unique_ptr<AtSpiShowingRecorder> m_showing;
};

} // namespace testsupport
