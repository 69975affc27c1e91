#pragma once
// The accessibility bus of a desktop, for the tests that run the real
// program: a session bus of the test's own (dbus-daemon), the accessibility
// bus that its launcher starts (at-spi-bus-launcher) and the registry on it
// (at-spi2-registryd). A program started with Expose()'s environment puts its
// windows on it; the test reads them as a screen reader does, node by node,
// and works their controls through their actions, texts and focus.
//
//     AccessibilityBus bus; // on the test's display, before the program
//     QVERIFY(bus.Started());
//     RealLumarc lumarc;
//     const AccessibleApp app = bus.StartProgram(lumarc); // Expose(), Start()
//     QVERIFY(!app.IsNull());
//     const AccessibleNode main = app.WaitForWindow("Lumarc");
//     const AccessibleNode* apply = main.Find("Apply", ATSPI_ROLE_PUSH_BUTTON);
//     QVERIFY2(apply, app.Failure("no Apply", main));
//     QVERIFY(app.DoAction(*apply));
//
// The client speaks the protocol over QtDBus: each call has the deadline of
// the test's other waits, the answers are Qt's own types, and what it reads
// is what the program answers at that moment (no cache to go stale).
// Every wait is for a condition, with a deadline; a failed call or wait
// fails the test, saying why, with the window's tree and the program's
// output.
//
// A test may also listen to events as a screen reader does (Listen()): the
// registry then has a listener, and Qt's bridge in a program on the bus
// hands every key press the program gets to the registry and acts on it
// only once the registry has answered, as it does beside a screen reader.
#include "support/Xvfb.h"

#include <QAccessible>
#include <QByteArray>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>
#include <sys/types.h>

// The protocol's numbers for roles (ATSPI_ROLE_...) and states
// (ATSPI_STATE_...); only the header is used, no library.
#include <atspi/atspi-constants.h>

namespace lumarc::test {

class RealLumarc;

// Where a node is: the bus name of the program that has it, and its path.
struct AccessibleRef {
    QString service;
    QString path;
    bool IsNull() const { return service.isEmpty(); }
    friend bool operator==(const AccessibleRef&, const AccessibleRef&) = default;
};

// A node of a program's tree as it was when read.
struct AccessibleNode {
    AccessibleRef ref;
    int role = ATSPI_ROLE_INVALID;
    QString roleName; // as the program names the role: "push button"
    QString name;
    QString description;
    quint64 states = 0; // bit n: AtspiStateType n
    // Read only by the calls that read a tree; empty otherwise.
    QList<AccessibleNode> children;

    bool IsNull() const { return ref.IsNull(); }
    bool Has(AtspiStateType state) const { return (states >> state) & 1; }
    bool Showing() const { return Has(ATSPI_STATE_SHOWING); }
    bool Enabled() const { return Has(ATSPI_STATE_ENABLED); }
    bool Focused() const { return Has(ATSPI_STATE_FOCUSED); }
    bool Checked() const { return Has(ATSPI_STATE_CHECKED); }

    // This node and those below it, depth first; with `onShow`, only the
    // nodes that are showing under parents that are showing (a hidden page's
    // controls, a closed menu's items are left out with their page or menu).
    QList<const AccessibleNode*> All(bool onShow = false) const;
    // The first of All(onShow) with exactly that name and role (any role
    // when ATSPI_ROLE_INVALID); null when there is none.
    const AccessibleNode* Find(const QString& name, int role = ATSPI_ROLE_INVALID, bool onShow = true) const;
    // One line a node, indented by depth: role, "name", (description),
    // [states]. For failure messages.
    QString Dump() const;
};

// The roles of controls a user works: buttons, boxes, edits, page tabs,
// menu items, lists.
bool IsControlRole(int role);

// The role the bus gives a control of that role in the program, as Qt's
// bridge maps it; ATSPI_ROLE_INVALID for a role not mapped here.
int BusRole(QAccessible::Role role);

// The (name, role name) pairs that more than one control on show in the
// tree has: controls a screen reader cannot tell apart by what it says.
QList<QPair<QString, QString>> DuplicateControlNames(const AccessibleNode& window);

// An event a program sent on the bus, as a listener receives it.
struct AccessibleEvent {
    QString type; // as a listener names it: "object:property-change:accessible-name"
    AccessibleRef source;
    QVariant value; // what the event carries, when anything
};

class AccessibilityBus;

// A program on the bus, for as long as the bus lives. Its calls fail the
// test, saying why, with the program's output, when they cannot be done.
class AccessibleApp {
public:
    AccessibleApp() = default;
    bool IsNull() const { return m_root.IsNull(); }
    const AccessibleRef& Root() const { return m_root; }

    // Its windows as they are now: the nodes below the application, each
    // with its tree.
    QList<AccessibleNode> Windows() const;
    // Waits for a showing window of exactly that name (and role, unless
    // ATSPI_ROLE_INVALID) for which `accept` holds, when given; the newest
    // such window with its tree, or a null node (the test failed, with the
    // windows there were) when none came.
    AccessibleNode WaitForWindow(const QString& name, int role = ATSPI_ROLE_INVALID,
                                 const std::function<bool(const AccessibleNode&)>& accept = {}) const;
    // Waits until no showing window has that name and role.
    bool WaitForNoWindow(const QString& name, int role = ATSPI_ROLE_INVALID) const;
    // Reads the tree below `node` until `accept` holds for it or the time is
    // up; the last tree read, accepted or not (a tree that cannot be read
    // just now, a window closing, is read again). A null node, with the test
    // failed, when none could be read.
    AccessibleNode WaitForTree(const AccessibleRef& node,
                               const std::function<bool(const AccessibleNode&)>& accept) const;
    // Waits until the tree below `node` holds a node on show of that name and
    // role for which `accept` holds, when given; that node with its tree, or
    // a null node (the test failed, with the tree) when it did not come.
    AccessibleNode WaitForNode(const AccessibleRef& node, const QString& name, int role,
                               const std::function<bool(const AccessibleNode&)>& accept = {}) const;
    // Reads the node, with its tree when `tree`.
    AccessibleNode Read(const AccessibleRef& node, bool tree = true) const;
    // The node's children as they are now, each read without its tree: for
    // a node whose tree is too large to read whole (a table of thousands of
    // rows).
    QList<AccessibleNode> ReadChildren(const AccessibleRef& node) const;

    // The names of the node's actions, as the program names them ("Press",
    // "Toggle", "SetFocus").
    QStringList Actions(const AccessibleRef& node) const;
    // Starts the action (the node's first when no name is given). The answer
    // is not awaited: a menu item whose command opens a modal box answers
    // only once that box has closed. Wait for what the action does.
    bool DoAction(const AccessibleRef& node, const QString& action = {}) const;
    bool DoAction(const AccessibleNode& node, const QString& action = {}) const { return DoAction(node.ref, action); }
    // The whole text of a node with text (an edit, a label).
    QString Text(const AccessibleRef& node) const;
    // Replaces the text of an editable node.
    bool SetText(const AccessibleRef& node, const QString& text) const;
    // Gives the node the keyboard focus.
    bool GrabFocus(const AccessibleRef& node) const;

    // The node that has the keyboard focus, read now: the innermost one on
    // show in the program's windows that says it is focused, as a screen
    // reader finds it (a program's start announces no focus); a null node
    // when none is. A page tab counts only when its tab list has the focus:
    // Qt's bridge says the current tab is focused wherever the focus is.
    AccessibleNode Focused() const;
    // Waits until the focused node has that name and role.
    AccessibleNode WaitForFocus(const QString& name, int role) const;

    // `what`, the tree below `node` when given, then the program's output:
    // the message of a failed check.
    QByteArray Failure(const QString& what, const AccessibleNode& node = {}) const;

private:
    friend class AccessibilityBus;
    AccessibleApp(AccessibilityBus* bus, AccessibleRef root, const RealLumarc* program)
        : m_bus(bus), m_root(std::move(root)), m_program(program)
    {
    }
    bool Verify(bool ok, const QString& what, const AccessibleNode& node = {}) const;
    QString Describe(const QList<AccessibleNode>& windows) const;

    AccessibilityBus* m_bus = nullptr;
    AccessibleRef m_root;
    const RealLumarc* m_program = nullptr;
};

class AccessibilityBus : public QObject {
    Q_OBJECT

public:
    // Starts the session bus, the accessibility bus and its registry, for
    // the display in $DISPLAY. When that fails, the test has failed saying
    // why and Started() is false.
    AccessibilityBus();
    // Stops them, and whatever they started.
    ~AccessibilityBus() override;
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool Started() const { return m_started; }
    // How long the start took, to the registry answering, in milliseconds.
    qint64 StartMs() const { return m_startMs; }
    QString SessionAddress() const { return m_sessionAddress; }
    QString Address() const { return m_address; }

    // Sets what a program needs to put its windows on this bus: the session
    // bus (where it finds the accessibility bus) and Qt's switch that keeps
    // its bridge on.
    void Expose(QProcessEnvironment& environment) const;

    // Waits for the program, started with Expose()'s environment, to be on
    // the bus; a null application (the test failed, with the program's
    // output) when it did not come, or ended first.
    AccessibleApp WaitForApplication(RealLumarc& program);
    // Expose(), Start() with the arguments and WaitForApplication() in one.
    AccessibleApp StartProgram(RealLumarc& program, const QStringList& arguments = {});

    // The bus call; false, with `error` saying why, when it failed or did
    // not answer within kXWaitMs.
    bool Call(const AccessibleRef& node, const QString& interface, const QString& method, const QVariantList& arguments,
              QDBusMessage& reply, QString& error);
    // Sends the call without waiting for its answer; an error answer is kept
    // for Errors().
    bool Send(const AccessibleRef& node, const QString& interface, const QString& method, const QVariantList& arguments,
              QString& error);
    // The node as it is now; with its tree when `tree`. A null node, with
    // `error`, when it could not be read (the program ended, the node went).
    AccessibleNode Read(const AccessibleRef& node, bool tree, QString& error);
    // Registers the test with the registry as a listener for the events of
    // that type ("object:property-change:accessible-name"; a type ending in
    // a colon takes in all its details), as a screen reader does; from then
    // on the events of that kind that programs send are kept in the order
    // they come. A program started after the call knows of the listener
    // from its start. False, with the test failed, when the registry
    // refused.
    bool Listen(const QString& type);
    // The events received so far.
    const QList<AccessibleEvent>& Events() const { return m_events; }
    // Waits until an event after the first `from` of Events() is one for
    // which `accept` holds; its index, or -1 (the test failed, with the
    // events that came) when none came.
    qsizetype WaitForEvent(qsizetype from, const std::function<bool(const AccessibleEvent&)>& accept,
                           const QString& what);

    // The errors that calls sent without waiting answered so far.
    QStringList Errors() const { return m_errors; }
    // What the bus processes wrote: for failure messages.
    QByteArray Log() const;

private Q_SLOTS:
    void Received(const QDBusMessage& message);

private:
    bool Launch(QString& error);
    bool StartProcess(QProcess& process, const QString& name, const QStringList& arguments,
                      const QProcessEnvironment& environment, QString& error);
    void Stop();

    QTemporaryDir m_dir;
    QProcess m_session;
    QProcess m_launcher;
    pid_t m_group = 0;
    QString m_sessionAddress;
    QString m_address;
    QString m_sessionName;
    QString m_busName;
    bool m_started = false;
    qint64 m_startMs = 0;
    QStringList m_errors;
    QList<AccessibleEvent> m_events;
    QStringList m_listenedTypes;
};

} // namespace lumarc::test
