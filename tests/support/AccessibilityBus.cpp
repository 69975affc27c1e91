/*
 * Runs a session bus and an accessibility bus of the test's own, and reads and drives a program
 * over AT-SPI as a screen reader would. AccessibilityBus starts the daemons, keeps a named
 * connection to both buses and offers a blocking Call, a Send that does not wait and a Read that
 * builds a tree of AccessibleNode values. StartProgram sets the program's environment, starts it,
 * finds it on the bus by its process id and returns an AccessibleApp. The app's Wait methods poll
 * through these calls for up to kXWaitMs, and failures go to QTest::qVerify. Listen must come
 * before the events that WaitForEvent looks for, since Received drops types not listened to.
 */
#include "support/AccessibilityBus.h"

#include "support/Files.h"
#include "support/RealLumarc.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace lumarc::test {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// The registry's service name is also the name of its interface, so Launch and Listen pass it for
// both.
const QString kRegistryName = QStringLiteral("org.a11y.atspi.Registry");
// On the registry's service, the children of this object are the programs on the bus.
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
// The deepest tree read; deeper means a loop in the program's answers.
constexpr int kMaxDepth = 64;

// Each bus of the test process has connections of names of its own.
int g_buses = 0;

// The session bus: only this test's programs use it, and it starts nothing
// of itself (no service directories), so nothing on it but what the test
// started answers.
QByteArray SessionConfig(const QString& folder)
{
    // With unix:dir= the daemon makes a socket with a name of its own choice in the folder, so the
    // full address is known only once it prints it; Launch reads it from there.
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir="
        + folder.toUtf8()
        + "</listen>\n"
          "  <auth>EXTERNAL</auth>\n"
          "  <policy context=\"default\">\n"
          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
          "    <allow eavesdrop=\"true\"/>\n"
          "    <allow own=\"*\"/>\n"
          "  </policy>\n"
          "</busconfig>\n";
}

// Unpacks the D-Bus array of (service, object path) structures in which GetChildren answers. The
// argument is read strictly in order, so the begin and end calls must follow the nesting of the
// wire type.
QList<AccessibleRef> References(const QVariant& value)
{
    QList<AccessibleRef> refs;
    // It must be const: beginStructure, endStructure and endArray also have non-const overloads,
    // which are for writing a message, not for reading one.
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        AccessibleRef ref;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> ref.service >> path;
        argument.endStructure();
        ref.path = path.path();
        refs << ref;
    }
    argument.endArray();
    return refs;
}

// The states worth showing in a failure text, in a fixed order, whatever the order of their bits:
// a node that is focused and showing gives "showing focused". Other states are left out.
QString StateWords(const AccessibleNode& node)
{
    QStringList words;
    const QList<QPair<AtspiStateType, const char*>> shown{{ATSPI_STATE_SHOWING, "showing"},
                                                          {ATSPI_STATE_ENABLED, "enabled"},
                                                          {ATSPI_STATE_FOCUSED, "focused"},
                                                          {ATSPI_STATE_CHECKED, "checked"},
                                                          {ATSPI_STATE_MODAL, "modal"}};
    for (const auto& [state, word] : shown)
        if (node.Has(state))
            words << QLatin1String(word);
    return words.join(u' ');
}

// Writes a node, then its children one level further in, two spaces per level. A button at depth 2
// becomes a line with four spaces, then: push button "Save" [showing enabled]. The description
// stands in brackets before the states, and only if there is one.
void DumpInto(const AccessibleNode& node, int depth, QString& text)
{
    text += QString(depth * 2, u' ') + node.roleName + QStringLiteral(" \"") + node.name + u'"';
    if (!node.description.isEmpty())
        text += QStringLiteral(" (") + node.description + u')';
    text += QStringLiteral(" [") + StateWords(node) + QStringLiteral("]\n");
    for (const AccessibleNode& child : node.children)
        DumpInto(child, depth + 1, text);
}

// Gathers parents before their children. With onShow, a node that is not showing cuts off
// everything below it, even a child that says it is showing.
void Collect(const AccessibleNode& node, bool onShow, QList<const AccessibleNode*>& nodes)
{
    if (onShow && !node.Showing())
        return;
    nodes << &node;
    for (const AccessibleNode& child : node.children)
        Collect(child, onShow, nodes);
}

} // namespace

// The list starts with this node itself. Its pointers lead into this tree, so they hold only as
// long as the tree lives and its children lists are not changed.
QList<const AccessibleNode*> AccessibleNode::All(bool onShow) const
{
    QList<const AccessibleNode*> nodes;
    Collect(*this, onShow, nodes);
    return nodes;
}

// Gives the first match in the order of All, parents before children, or null. ATSPI_ROLE_INVALID
// as the role matches by name alone. The pointer leads into this tree, as those of All do.
const AccessibleNode* AccessibleNode::Find(const QString& wanted, int wantedRole, bool onShow) const
{
    for (const AccessibleNode* node : All(onShow))
        if (node->name == wanted && (wantedRole == ATSPI_ROLE_INVALID || node->role == wantedRole))
            return node;
    return nullptr;
}

QString AccessibleNode::Dump() const
{
    QString text;
    DumpInto(*this, 0, text);
    return text;
}

// The roles a user works with, as against labels, panels and other containers.
// DuplicateControlNames checks only these, so a role added here is also held to having distinct
// names.
bool IsControlRole(int role)
{
    switch (role) {
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_COMBO_BOX:
    case ATSPI_ROLE_SPIN_BUTTON:
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_SLIDER:
    case ATSPI_ROLE_PAGE_TAB:
    case ATSPI_ROLE_PAGE_TAB_LIST:
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
    case ATSPI_ROLE_LINK:
        return true;
    default:
        return false;
    }
}

// The AT-SPI role under which a control of the given Qt role is looked for; an editable text is
// ATSPI_ROLE_TEXT, not ATSPI_ROLE_ENTRY. A role without a case gives ATSPI_ROLE_INVALID, which
// Find and WaitForWindow take as "any role", so check for it before passing the result on.
int BusRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
        return ATSPI_ROLE_PUSH_BUTTON;
    case QAccessible::ButtonMenu:
        return ATSPI_ROLE_PUSH_BUTTON_MENU;
    case QAccessible::CheckBox:
        return ATSPI_ROLE_CHECK_BOX;
    case QAccessible::RadioButton:
        return ATSPI_ROLE_RADIO_BUTTON;
    case QAccessible::ComboBox:
        return ATSPI_ROLE_COMBO_BOX;
    case QAccessible::SpinBox:
        return ATSPI_ROLE_SPIN_BUTTON;
    case QAccessible::EditableText:
        return ATSPI_ROLE_TEXT;
    case QAccessible::Slider:
        return ATSPI_ROLE_SLIDER;
    case QAccessible::PageTab:
        return ATSPI_ROLE_PAGE_TAB;
    case QAccessible::PageTabList:
        return ATSPI_ROLE_PAGE_TAB_LIST;
    case QAccessible::MenuItem:
        return ATSPI_ROLE_MENU_ITEM;
    case QAccessible::List:
        return ATSPI_ROLE_LIST;
    case QAccessible::ListItem:
        return ATSPI_ROLE_LIST_ITEM;
    case QAccessible::Table:
        return ATSPI_ROLE_TABLE;
    case QAccessible::Tree:
        return ATSPI_ROLE_TREE;
    case QAccessible::Link:
        return ATSPI_ROLE_LINK;
    default:
        return ATSPI_ROLE_INVALID;
    }
}

// Counts the showing controls by name and role together. Two push buttons "OK" and one check box
// "OK" give the single pair ("OK", "push button"). Controls with an empty name count like the
// others, so two unnamed buttons are a duplicate too. The map is sorted, so the result does not
// depend on the order in the tree.
QList<QPair<QString, QString>> DuplicateControlNames(const AccessibleNode& window)
{
    QMap<QPair<QString, QString>, int> counts;
    for (const AccessibleNode* node : window.All(true))
        if (IsControlRole(node->role))
            ++counts[{node->name, node->roleName}];
    QList<QPair<QString, QString>> duplicates;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > 1)
            duplicates << it.key();
    return duplicates;
}

// The bus ---------------------------------------------------------------

AccessibilityBus::AccessibilityBus()
{
    // Qt keeps its D-Bus connections in one table for the whole process, by name. With a name used
    // twice, connectToBus would hand back the earlier connection instead of opening one to the new
    // bus.
    const int number = ++g_buses;
    m_sessionName = QStringLiteral("lumarc-test-session-%1").arg(number);
    m_busName = QStringLiteral("lumarc-test-a11y-%1").arg(number);
    QElapsedTimer clock;
    clock.start();
    QString error;
    m_started = Launch(error);
    m_startMs = clock.elapsed();
    // A failed launch is reported on the running test, with the daemons' log. m_started then stays
    // false, which makes StartProgram return an empty app and Listen fail.
    QTest::qVerify(m_started, "accessibility bus",
                   qPrintable(QStringLiteral("The accessibility bus did not start: ") + error
                              + QStringLiteral("\n--- what the bus wrote ---\n") + QString::fromLocal8Bit(Log())),
                   __FILE__, __LINE__);
}

AccessibilityBus::~AccessibilityBus() { Stop(); }

// Starts one of the daemons, or returns false with the reason in error. It is called first for the
// session bus and then for the launcher, which joins the group of the first.
bool AccessibilityBus::StartProcess(QProcess& process, const QString& name, const QStringList& arguments,
                                    const QProcessEnvironment& environment, QString& error)
{
    // Debian keeps the launcher with the programs that only others start.
    QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/libexec")});
    if (program.isEmpty()) {
        error = name + QStringLiteral(" is not installed; LUMARC_WITH_TESTS=1 scripts/install-deps installs it.");
        return false;
    }
    // Its own process group with what it starts (the launcher's bus, the
    // registry that bus starts), so that Stop() reaches them all; and it ends
    // with the test should the test be killed.
    const pid_t parent = getpid();
    // With 0, setpgid makes the child the leader of a new group whose id is its own process id;
    // with another value the child joins that group. Launch sets m_group between its two starts
    // for this reason.
    const pid_t group = m_group;
    // This runs in the child between fork and exec, where only async-signal-safe calls may be
    // made, so the values it needs are captured beforehand. The death signal is sent only for a
    // parent that dies after prctl; the check of getppid covers one that died before it, when no
    // signal would come.
    process.setChildProcessModifier([parent, group] {
        setpgid(0, group);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
    });
    process.setProcessEnvironment(environment);
    // Both daemons write to the same file, so it is appended to: truncating it for the second
    // would lose what the first wrote. Log reads it for the failure texts.
    process.setStandardErrorFile(m_dir.filePath(QStringLiteral("bus.log")), QIODevice::Append);
    process.start(program, arguments);
    if (!process.waitForStarted(kXWaitMs)) {
        error = program + QStringLiteral(" did not start: ") + process.errorString();
        return false;
    }
    return true;
}

// Brings up the session bus, the launcher with its accessibility bus, and the registry, in that
// order, as each needs the one before. It returns at the first failure with the reason in error;
// what runs by then is left for Stop to end.
bool AccessibilityBus::Launch(QString& error)
{
    if (!m_dir.isValid()) {
        error = QStringLiteral("no folder for the buses: ") + m_dir.errorString();
        return false;
    }
    const QString config = m_dir.filePath(QStringLiteral("session.conf"));
    WriteAll(config, SessionConfig(m_dir.path()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Addresses inherited from the desktop of whoever runs the test would lead the daemons to that
    // desktop's buses.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));

    // The session bus prints its address, then a newline.
    if (!StartProcess(m_session, QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")},
                      env, error))
        return false;
    // The session daemon leads its group, so its process id is the id of the group. It has to be
    // stored before the launcher starts, or the launcher would not join.
    m_group = pid_t(m_session.processId());
    QByteArray address;
    // The address may arrive in pieces, so the loop collects output until the newline that ends
    // it. The deadline is shared by all rounds: a daemon that sends a little at a time does not
    // get the full wait anew.
    for (const QDeadlineTimer deadline(kXWaitMs); !address.endsWith('\n') && !deadline.hasExpired();) {
        // False means either that the time is up or that the process has ended; only the second
        // needs the break, as the loop's condition sees the first.
        if (m_session.waitForReadyRead(int(deadline.remainingTime())))
            address += m_session.readAllStandardOutput();
        else if (m_session.state() == QProcess::NotRunning)
            break;
    }
    if (!address.endsWith('\n')) {
        error = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    m_sessionAddress = QString::fromUtf8(address.trimmed());

    // The launcher: the accessibility bus for this session, its socket in a
    // folder of the test's own; accessibility on, as with a screen reader.
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // A runtime directory is to be open to its owner alone, so the rights are set before the
    // launcher puts its socket there.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment launcherEnv = env;
    launcherEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress);
    launcherEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The memory backend keeps the launcher's settings within its process, so the user's stored
    // desktop settings are neither read nor changed.
    launcherEnv.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    if (!StartProcess(
            m_launcher, QStringLiteral("at-spi-bus-launcher"),
            {QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1"), QStringLiteral("--screen-reader=1")},
            launcherEnv, error))
        return false;

    QDBusConnection session = QDBusConnection::connectToBus(m_sessionAddress, m_sessionName);
    if (!session.isConnected()) {
        error = QStringLiteral("no connection to the session bus: ") + session.lastError().message();
        return false;
    }
    // The launcher answers once it has its name and its bus.
    QDBusMessage reply;
    const QDBusMessage getAddress =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    // Until the launcher owns its name, the call fails and is tried again. The wait also ends once
    // the launcher has exited, as no answer can come then; a true result therefore does not prove
    // an answer, and the type of the reply is checked as well.
    const bool answered = QTest::qWaitFor(
        [&] {
            reply = session.call(getAddress, QDBus::Block, kXWaitMs);
            return reply.type() == QDBusMessage::ReplyMessage || m_launcher.state() == QProcess::NotRunning;
        },
        kXWaitMs);
    if (!answered || reply.type() != QDBusMessage::ReplyMessage) {
        error = QStringLiteral("the launcher gave no accessibility bus: ") + reply.errorMessage();
        return false;
    }
    m_address = reply.arguments().value(0).toString();
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_busName);
    if (!bus.isConnected()) {
        error = QStringLiteral("no connection to the accessibility bus: ") + bus.lastError().message();
        return false;
    }

    // The registry, which the accessibility bus starts for the first call.
    const AccessibleRef registry{kRegistryName, QStringLiteral("/org/a11y/atspi/registry")};
    // This call does two things: it makes the bus start the registry, and its answer shows that
    // the registry is ready. The content of the reply is not used.
    return Call(registry, kRegistryName, QStringLiteral("GetRegisteredEvents"), {}, reply, error);
}

// Closes the test's connections first, then ends the processes. Each gets SIGTERM, then kXWaitMs
// to finish, then SIGKILL. A process that never started, or has ended, is passed over by its
// state, so this also fits a launch that stopped halfway.
void AccessibilityBus::Stop()
{
    QDBusConnection::disconnectFromBus(m_busName);
    QDBusConnection::disconnectFromBus(m_sessionName);
    // The launcher takes its bus with it, and the registry goes with that
    // bus; then the session bus and anything left of the group.
    if (m_launcher.state() != QProcess::NotRunning) {
        m_launcher.terminate();
        if (!m_launcher.waitForFinished(kXWaitMs)) {
            m_launcher.kill();
            m_launcher.waitForFinished(kXWaitMs);
        }
    }
    // A negative id makes kill signal the whole group. The test for a running daemon matters:
    // after it has ended and been collected, its number may be given to another process and group.
    if (m_session.state() != QProcess::NotRunning) {
        // While its leader runs, the group is this one's alone.
        ::kill(-m_group, SIGTERM);
        if (!m_session.waitForFinished(kXWaitMs)) {
            ::kill(-m_group, SIGKILL);
            m_session.waitForFinished(kXWaitMs);
        }
    }
}

// Listening takes two steps: a match on the bus, so that the signals reach Received, and
// RegisterEvent at the registry, so that programs learn that someone wants this event. Without the
// second, a program may not send it at all.
bool AccessibilityBus::Listen(const QString& type)
{
    // "object:property-change:accessible-name" is the signal PropertyChange
    // of org.a11y.atspi.Event.Object whose first argument is
    // "accessible-name".
    const QStringList parts = type.split(u':');
    // Joins the words with capitals: "property-change" becomes "PropertyChange". Skipping empty
    // parts keeps front() from being called on an empty word.
    QString member;
    for (const QString& word : parts.value(1).split(u'-', Qt::SkipEmptyParts))
        member += word.front().toUpper() + word.mid(1);
    QString error = QStringLiteral("not started");
    // A type needs a class and a member. "object:" splits into "object" and an empty part, which
    // leaves member empty, so it is turned down before the parts are used.
    bool listening = m_started && parts.size() >= 2 && !parts.front().isEmpty() && !member.isEmpty();
    if (listening) {
        const QString interface =
            QStringLiteral("org.a11y.atspi.Event.") + parts.front().front().toUpper() + parts.front().mid(1);
        // The empty service and path match signals from any program and any object. The slot is
        // looked up by its text at run time, so renaming Received or changing its parameter needs
        // the same change here.
        listening = QDBusConnection(m_busName).connect(QString(), QString(), interface, member, this,
                                                       SLOT(Received(QDBusMessage)));
        error = QStringLiteral("no match for the signal %1.%2").arg(interface, member);
    }
    QDBusMessage reply;
    listening = listening
        && Call({kRegistryName, QStringLiteral("/org/a11y/atspi/registry")}, kRegistryName,
                QStringLiteral("RegisterEvent"), {type}, reply, error);
    // Added only once both steps have worked; Received lets through only what is in this list.
    if (listening)
        m_listenedTypes << type;
    return QTest::qVerify(listening, "listening", qPrintable(QStringLiteral("No listener for %1: %2").arg(type, error)),
                          __FILE__, __LINE__);
}

// Turns a signal back into the form that Listen takes, and stores it if some listened type
// matches. It runs from the event loop, so nothing is added to m_events while the test is busy
// without processing events.
void AccessibilityBus::Received(const QDBusMessage& message)
{
    // The interface's last word, the member in words, the detail.
    QString member;
    // The reverse of the capitals in Listen: for "PropertyChange" the P adds no hyphen, as member
    // is still empty, and the C does, which gives "property-change".
    for (const QChar c : message.member()) {
        if (c.isUpper() && !member.isEmpty())
            member += u'-';
        member += c.toLower();
    }
    const QString detail = message.arguments().value(0).toString();
    AccessibleEvent event;
    event.type = message.interface().section(u'.', -1).toLower() + u':' + member;
    if (!detail.isEmpty())
        event.type += u':' + detail;
    // The match on the bus covers the signal's name but not its detail, so the detail is checked
    // here. A type ending in a colon takes any detail: "object:state-changed:" accepts
    // "object:state-changed:focused", while "object:state-changed:checked" does not.
    const bool wanted = std::any_of(m_listenedTypes.cbegin(), m_listenedTypes.cend(), [&event](const QString& type) {
        return event.type == type || (type.endsWith(u':') && event.type.startsWith(type));
    });
    if (!wanted)
        return;
    event.source = {message.service(), message.path()};
    // The fourth argument holds the event's value, wrapped in a variant. Only values of Qt's
    // built-in types are kept; a structure arrives as a QDBusArgument still to be unpacked, and
    // event.value then stays empty.
    const QVariant value = message.arguments().value(3).value<QDBusVariant>().variant();
    if (value.metaType().id() < QMetaType::User && value.metaType().id() != qMetaTypeId<QDBusArgument>())
        event.value = value;
    m_events << event;
}

// Looks through the stored events from the given index on, so one that came before this call
// counts too. To catch only what an action causes, take the number of events before the action as
// from. The result is the event's index, from which a later search can go on, or -1 after a
// reported failure. The predicate may see the same event several times, once per poll.
qsizetype AccessibilityBus::WaitForEvent(qsizetype from, const std::function<bool(const AccessibleEvent&)>& accept,
                                         const QString& what)
{
    qsizetype found = -1;
    (void)QTest::qWaitFor(
        [&] {
            for (qsizetype i = from; i < m_events.size() && found < 0; ++i)
                if (accept(m_events.at(i)))
                    found = i;
            return found >= 0;
        },
        kXWaitMs);
    QStringList came;
    for (qsizetype i = from; i < m_events.size(); ++i)
        came << m_events.at(i).type + u' ' + m_events.at(i).source.path + u' ' + m_events.at(i).value.toString();
    QTest::qVerify(
        found >= 0, "event",
        qPrintable(QStringLiteral("No event came: %1; there came: %2")
                       .arg(what, came.isEmpty() ? QStringLiteral("none") : came.join(QStringLiteral("; ")))),
        __FILE__, __LINE__);
    return found;
}

QByteArray AccessibilityBus::Log() const { return ReadAll(m_dir.filePath(QStringLiteral("bus.log"))); }

// Has to be applied before the program starts, since a process gets its environment at that
// moment.
void AccessibilityBus::Expose(QProcessEnvironment& environment) const
{
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress);
    // Makes Qt turn on its accessibility bridge without first asking whether a screen reader is
    // active.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // Found through the session bus, as on a desktop.
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
}

// Waits for the answer without running the event loop, so signals that arrive meanwhile reach
// Received only later. The reply is filled in either case; error is written only on failure, and
// so keeps an older text after a success.
bool AccessibilityBus::Call(const AccessibleRef& node, const QString& interface, const QString& method,
                            const QVariantList& arguments, QDBusMessage& reply, QString& error)
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    call.setArguments(arguments);
    reply = QDBusConnection(m_busName).call(call, QDBus::Block, kXWaitMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    error = QStringLiteral("%1.%2 on %3 %4: %5 %6")
                .arg(interface, method, node.service, node.path, reply.errorName(), reply.errorMessage());
    return false;
}

// Returns once the call is on its way, so true says nothing about the outcome. A program that
// opens a modal dialog within the call may answer only when the dialog closes, which a blocking
// call could not outlast. Later errors are collected in m_errors, which AccessibleApp::Failure
// prints.
bool AccessibilityBus::Send(const AccessibleRef& node, const QString& interface, const QString& method,
                            const QVariantList& arguments, QString& error)
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    call.setArguments(arguments);
    QDBusConnection bus(m_busName);
    if (!bus.isConnected()) {
        error = QStringLiteral("not connected to the accessibility bus");
        return false;
    }
    // The value -1 leaves the timeout to D-Bus; running into it gives NoReply, which is passed
    // over below. The watcher belongs to this object, so it goes with the bus if no answer has
    // come, and otherwise deletes itself.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, -1), this);
    const QString what = QStringLiteral("%1.%2 on %3 %4").arg(interface, method, node.service, node.path);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, what](QDBusPendingCallWatcher* done) {
        // The program's end answers whatever it left unanswered: no error.
        if (done->isError() && done->error().type() != QDBusError::Disconnected
            && done->error().type() != QDBusError::NoReply)
            m_errors << what + QStringLiteral(": ") + done->error().message();
        done->deleteLater();
    });
    return true;
}

// Reads one node, or with tree everything below it as well. If a single answer fails, the whole
// result is a null node with the reason in error, never a partial tree. A window that closes
// during the read does that, so the waiting callers take a null node as a reason to try again.
AccessibleNode AccessibilityBus::Read(const AccessibleRef& ref, bool tree, QString& error)
{
    QDBusConnection bus(m_busName);
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const auto ask = [&bus](const AccessibleRef& at, const QString& interface, const QString& method,
                            const QVariantList& arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(at.service, at.path, interface, method);
        call.setArguments(arguments);
        return bus.asyncCall(call, kXWaitMs);
    };
    // One level of the tree at a time: every question about its nodes is
    // sent before the first answer is awaited, so that a tree costs the
    // program's work, not a round trip per question.
    struct Questions {
        AccessibleNode* node;
        // The answers are told apart by their position alone: role, role name, states, name,
        // description and, for a tree, the children. A new question has to keep the indexes used
        // below in step.
        QList<QDBusPendingCall> calls;
    };
    AccessibleNode root;
    root.ref = ref;
    QList<AccessibleNode*> level{&root};
    for (int depth = 0; !level.isEmpty(); ++depth) {
        // The root is depth 0, so levels 0 to 64 are read, and a node at depth 65 ends the read
        // with an error.
        if (depth > kMaxDepth) {
            error = QStringLiteral("the tree is deeper than %1 below %2").arg(kMaxDepth).arg(ref.path);
            return {};
        }
        QList<Questions> asked;
        for (AccessibleNode* node : level) {
            asked.append(
                {node,
                 {ask(node->ref, kAccessible, QStringLiteral("GetRole")),
                  ask(node->ref, kAccessible, QStringLiteral("GetRoleName")),
                  ask(node->ref, kAccessible, QStringLiteral("GetState")),
                  ask(node->ref, properties, QStringLiteral("Get"), {kAccessible, QStringLiteral("Name")}),
                  ask(node->ref, properties, QStringLiteral("Get"), {kAccessible, QStringLiteral("Description")})}});
            if (tree)
                asked.last().calls << ask(node->ref, kAccessible, QStringLiteral("GetChildren"));
        }
        QList<AccessibleNode*> next;
        for (Questions& questions : asked) {
            QList<QVariant> answers;
            for (QDBusPendingCall& call : questions.calls) {
                call.waitForFinished();
                const QDBusMessage reply = call.reply();
                if (reply.type() != QDBusMessage::ReplyMessage) {
                    error = QStringLiteral("reading %1 %2: %3 %4")
                                .arg(questions.node->ref.service, questions.node->ref.path, reply.errorName(),
                                     reply.errorMessage());
                    return {};
                }
                answers << reply.arguments().value(0);
            }
            AccessibleNode& node = *questions.node;
            node.role = int(answers.at(0).toUInt());
            node.roleName = answers.at(1).toString();
            const QList<uint> words = qdbus_cast<QList<uint>>(answers.at(2));
            // The states come as two 32-bit words, the low one first, and state n is bit n of the
            // joined number. The words 0x100 and 0x2 set bits 8 and 33. A missing word counts as
            // 0. The high word is widened before the shift, as a shift by 32 is undefined for a
            // 32-bit value.
            node.states = quint64(words.value(0)) | quint64(words.value(1)) << 32;
            // The Get of a D-Bus property answers with a variant, so the text has to be taken out
            // of one more wrapping than the answers above.
            node.name = answers.at(3).value<QDBusVariant>().variant().toString();
            node.description = answers.at(4).value<QDBusVariant>().variant().toString();
            if (!tree)
                continue;
            for (const AccessibleRef& child : References(answers.at(5))) {
                // Only the child's address is known so far; the next round asks for the rest and
                // fills it in through the pointer in next.
                AccessibleNode read;
                read.ref = child;
                node.children << read;
            }
            // The list is complete: its nodes stay where they are.
            for (AccessibleNode& child : node.children)
                next << &child;
        }
        // Without tree, or when no node of this level has children, next is empty and the loop
        // ends.
        level = next;
    }
    return root;
}

// The environment is set before the start, as the program looks for its bus early on. The app is
// empty if the bus or the program did not start.
AccessibleApp AccessibilityBus::StartProgram(RealLumarc& program, const QStringList& arguments)
{
    if (!m_started)
        return {};
    Expose(program.environment);
    return program.Start(arguments) ? WaitForApplication(program) : AccessibleApp();
}

// Finds the program by its process id, not its name, so another program on the same bus is not
// mistaken for it. The app gets its root only on a match.
AccessibleApp AccessibilityBus::WaitForApplication(RealLumarc& program)
{
    const QProcess& process = program.Process();
    const qint64 pid = process.processId();
    AccessibleApp app(this, {}, &program);
    QString error = QStringLiteral("it did not come");
    // The registry lists the programs on the bus; the bus says whose each
    // connection is.
    const auto find = [&] {
        QDBusMessage reply;
        if (!Call({kRegistryName, kRoot}, kAccessible, QStringLiteral("GetChildren"), {}, reply, error))
            return false;
        // The list is unpacked in full before the first round, so the calls in the body may reuse
        // reply.
        for (const AccessibleRef& root : References(reply.arguments().value(0))) {
            const AccessibleRef daemon{QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")};
            if (Call(daemon, daemon.service, QStringLiteral("GetConnectionUnixProcessID"), {root.service}, reply, error)
                && reply.arguments().value(0).toLongLong() == pid) {
                app.m_root = root;
                return true;
            }
        }
        // A program that has ended will not appear any more. True only stops the wait here; the
        // check below still fails, as no root was found.
        return process.state() == QProcess::NotRunning;
    };
    (void)QTest::qWaitFor(find, kXWaitMs);
    app.Verify(!app.IsNull(),
               QStringLiteral("The program (process %1) is not on the accessibility bus: %2").arg(pid).arg(error));
    return app;
}

// A program on the bus -----------------------------------------------------

bool AccessibleApp::Verify(bool ok, const QString& what, const AccessibleNode& node) const
{
    // Returns ok, so that callers can check and branch at once. The failure text is built for
    // passed checks too, so Failure must stay free of side effects.
    return QTest::qVerify(ok, "accessibility bus", Failure(what, node).constData(), __FILE__, __LINE__);
}

// Puts together the reason, the tree if one is given, and the errors that Send collected. The
// program, if known, adds its own part to the text and has the last word; the log of the buses is
// added only without one.
QByteArray AccessibleApp::Failure(const QString& what, const AccessibleNode& node) const
{
    QString text = what;
    if (!node.IsNull())
        text += QStringLiteral("\n--- on the accessibility bus ---\n") + node.Dump();
    if (m_bus && !m_bus->Errors().isEmpty())
        text += QStringLiteral("\n--- calls that failed ---\n") + m_bus->Errors().join(u'\n');
    if (m_program)
        return m_program->Failure(text);
    if (m_bus)
        text += QStringLiteral("\n--- what the bus wrote ---\n") + QString::fromLocal8Bit(m_bus->Log());
    return text.toUtf8();
}

// The children of the program's root are its windows. They come with their whole trees, and hidden
// ones are included.
QList<AccessibleNode> AccessibleApp::Windows() const
{
    if (!m_bus)
        return {};
    QString error;
    const AccessibleNode root = m_bus->Read(m_root, true, error);
    Verify(!root.IsNull(), QStringLiteral("The program's windows could not be read: ") + error);
    return root.children;
}

QString AccessibleApp::Describe(const QList<AccessibleNode>& windows) const
{
    QStringList lines;
    for (const AccessibleNode& window : windows)
        lines << window.roleName + QStringLiteral(" \"") + window.name + QStringLiteral("\" [") + StateWords(window)
                + u']';
    return lines.isEmpty() ? QStringLiteral("none") : lines.join(QStringLiteral(", "));
}

// Polls until a showing window has the name and role and accept, if given, agrees to its tree;
// ATSPI_ROLE_INVALID takes any role. On failure the text lists the windows of the last round, and
// the result is a null node.
AccessibleNode AccessibleApp::WaitForWindow(const QString& name, int role,
                                            const std::function<bool(const AccessibleNode&)>& accept) const
{
    if (!m_bus)
        return {};
    AccessibleNode found;
    QList<AccessibleNode> windows;
    QString error;
    const auto came = [&] {
        // The windows alone first; the tree only of the one that may do.
        windows.clear();
        QDBusMessage reply;
        if (!m_bus->Call(m_root, kAccessible, QStringLiteral("GetChildren"), {}, reply, error))
            return false;
        const QList<AccessibleRef> refs = References(reply.arguments().value(0));
        for (const AccessibleRef& ref : refs) {
            const AccessibleNode window = m_bus->Read(ref, false, error);
            if (!window.IsNull())
                windows << window;
        }
        // Goes from the last window to the first, so that of two with the same name the one later
        // in the program's list is tried first.
        for (qsizetype i = windows.size() - 1; i >= 0; --i) {
            const AccessibleNode& window = windows.at(i);
            if (window.name != name || (role != ATSPI_ROLE_INVALID && window.role != role) || !window.Showing())
                continue;
            // The window may have closed since it was listed. The read then gives a null node and
            // the search goes on with the others.
            found = m_bus->Read(window.ref, true, error);
            if (!found.IsNull() && (!accept || accept(found)))
                return true;
        }
        // Drops a tree that accept refused. If it stayed in found, the check after the wait would
        // take it for the wanted window.
        found = {};
        return false;
    };
    (void)QTest::qWaitFor(came, kXWaitMs);
    Verify(!found.IsNull(),
           QStringLiteral("No window \"%1\" came on the accessibility bus; there were: %2. %3")
               .arg(name, Describe(windows), error));
    return found;
}

// A window counts as gone once it is hidden, even if the program still lists it, and also when it
// can no longer be read. A failed GetChildren does not count, so a program that has left the bus
// makes this fail, not pass.
bool AccessibleApp::WaitForNoWindow(const QString& name, int role) const
{
    if (!m_bus)
        return false;
    QList<AccessibleNode> windows;
    const auto gone = [&] {
        QString error;
        windows.clear();
        QDBusMessage reply;
        if (!m_bus->Call(m_root, kAccessible, QStringLiteral("GetChildren"), {}, reply, error))
            return false;
        for (const AccessibleRef& ref : References(reply.arguments().value(0))) {
            const AccessibleNode window = m_bus->Read(ref, false, error);
            if (!window.IsNull() && window.Showing() && window.name == name
                && (role == ATSPI_ROLE_INVALID || window.role == role))
                windows << window;
        }
        return windows.isEmpty();
    };
    return Verify(QTest::qWaitFor(gone, kXWaitMs),
                  QStringLiteral("The window \"%1\" stayed on the accessibility bus: %2").arg(name, Describe(windows)));
}

// Returns the last tree read, even if accept never agreed to it; only a tree that could not be
// read at all is reported here. Callers must check the condition themselves, as WaitForNode does.
AccessibleNode AccessibleApp::WaitForTree(const AccessibleRef& node,
                                          const std::function<bool(const AccessibleNode&)>& accept) const
{
    if (!m_bus)
        return {};
    AccessibleNode tree;
    QString error;
    (void)QTest::qWaitFor(
        [&] {
            AccessibleNode read = m_bus->Read(node, true, error);
            if (read.IsNull())
                return false;
            // Replaced only by a read that worked, so a failed later one leaves the last good tree
            // for the failure text.
            tree = std::move(read);
            return accept(tree);
        },
        kXWaitMs);
    Verify(!tree.IsNull(), QStringLiteral("The tree of %1 could not be read: %2").arg(node.path, error));
    return tree;
}

// Waits for a showing node with this name and exactly this role; unlike in Find,
// ATSPI_ROLE_INVALID does not stand for any role here. The node may be the top of the tree itself.
AccessibleNode AccessibleApp::WaitForNode(const AccessibleRef& node, const QString& name, int role,
                                          const std::function<bool(const AccessibleNode&)>& accept) const
{
    AccessibleNode found;
    const AccessibleNode tree = WaitForTree(node, [&](const AccessibleNode& read) {
        for (const AccessibleNode* candidate : read.All(true))
            if (candidate->name == name && candidate->role == role && (!accept || accept(*candidate))) {
                // Copied with its children, since the candidate points into a tree that the next
                // poll or the return replaces.
                found = *candidate;
                return true;
            }
        return false;
    });
    // If no tree could be read, WaitForTree has already reported that, and a second failure would
    // only hide the reason. Otherwise the tree goes into the text, to show what was there instead.
    Verify(!found.IsNull() || tree.IsNull(),
           QStringLiteral("No node \"%1\" as wanted came on the accessibility bus.").arg(name), tree);
    return found;
}

AccessibleNode AccessibleApp::Read(const AccessibleRef& node, bool tree) const
{
    if (!m_bus)
        return {};
    QString error;
    AccessibleNode read = m_bus->Read(node, tree, error);
    Verify(!read.IsNull(), QStringLiteral("A node could not be read: ") + error);
    return read;
}

// Reads the direct children without what is below them. A child that disappears between the list
// and its own read is left out without a failure; only a failed GetChildren is reported.
QList<AccessibleNode> AccessibleApp::ReadChildren(const AccessibleRef& node) const
{
    if (!m_bus)
        return {};
    QDBusMessage reply;
    QString error;
    if (!Verify(m_bus->Call(node, kAccessible, QStringLiteral("GetChildren"), {}, reply, error), error))
        return {};
    QList<AccessibleNode> children;
    for (const AccessibleRef& ref : References(reply.arguments().value(0))) {
        AccessibleNode child = m_bus->Read(ref, false, error);
        if (!child.IsNull())
            children << std::move(child);
    }
    return children;
}

// The names stay in the program's order with none left out, because DoAction sends a position in
// this list, not a name.
QStringList AccessibleApp::Actions(const AccessibleRef& node) const
{
    if (!m_bus)
        return {};
    QDBusMessage reply;
    QString error;
    if (!Verify(
            m_bus->Call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"), {}, reply, error),
            error))
        return {};
    // (name, description, key binding) for each.
    QStringList names;
    const QDBusArgument argument = reply.arguments().value(0).value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name, description, keys;
        argument.beginStructure();
        argument >> name >> description >> keys;
        argument.endStructure();
        names << name;
    }
    argument.endArray();
    return names;
}

// An empty action means the node's first one. For a node with the actions "Press" and "SetFocus",
// "SetFocus" is sent as 1. True means that the call was sent, not that it has taken effect, so
// wait for its result with one of the Wait methods.
bool AccessibleApp::DoAction(const AccessibleRef& node, const QString& action) const
{
    if (!m_bus)
        return false;
    const QStringList actions = Actions(node);
    const qsizetype index = action.isEmpty() ? (actions.isEmpty() ? -1 : 0) : actions.indexOf(action);
    if (!Verify(index >= 0,
                QStringLiteral("The node %1 has no action \"%2\"; it has: %3")
                    .arg(node.path, action, actions.join(QStringLiteral(", ")))))
        return false;
    QString error;
    return Verify(
        m_bus->Send(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {int(index)}, error),
        error);
}

// The range from 0 to -1 asks for the whole text. An empty result may be an empty text or a failed
// call; the latter is reported on the test.
QString AccessibleApp::Text(const AccessibleRef& node) const
{
    if (!m_bus)
        return {};
    QDBusMessage reply;
    QString error;
    if (!Verify(
            m_bus->Call(node, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1}, reply, error),
            error))
        return {};
    return reply.arguments().value(0).toString();
}

// There are two ways to fail, with a message for each: the call itself gives an error, or the
// program answers false, as it may for a field that cannot be edited.
bool AccessibleApp::SetText(const AccessibleRef& node, const QString& text) const
{
    if (!m_bus)
        return false;
    QDBusMessage reply;
    QString error;
    const bool called = m_bus->Call(node, QStringLiteral("org.a11y.atspi.EditableText"),
                                    QStringLiteral("SetTextContents"), {text}, reply, error);
    return Verify(called && reply.arguments().value(0).toBool(),
                  called ? QStringLiteral("The node %1 did not take the text").arg(node.path) : error);
}

// True means that the program accepted the request; WaitForFocus tells whether the focus has
// arrived.
bool AccessibleApp::GrabFocus(const AccessibleRef& node) const
{
    if (!m_bus)
        return false;
    QDBusMessage reply;
    QString error;
    const bool called =
        m_bus->Call(node, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GrabFocus"), {}, reply, error);
    return Verify(called && reply.arguments().value(0).toBool(),
                  called ? QStringLiteral("The node %1 did not take the focus").arg(node.path) : error);
}

// Searches the showing windows for the focused node and returns it without its children, or a null
// node if there is none. It reports no failure itself, so WaitForFocus can call it over and over.
AccessibleNode AccessibleApp::Focused() const
{
    if (!m_bus)
        return {};
    QString error;
    const AccessibleNode root = m_bus->Read(m_root, true, error);
    const AccessibleNode* focused = nullptr;
    const std::function<void(const AccessibleNode&, const AccessibleNode*)> look = [&](const AccessibleNode& node,
                                                                                       const AccessibleNode* parent) {
        if (focused || !node.Showing())
            return;
        // A page tab that says it is focused under a parent that does not is passed over, and the
        // search goes on below and beside it. Under a focused tab list, the list is found first
        // and the loop further down steps from it to the tab.
        if (node.Focused() && (node.role != ATSPI_ROLE_PAGE_TAB || (parent && parent->Focused()))) {
            focused = &node;
            return;
        }
        for (const AccessibleNode& child : node.children)
            look(child, &node);
    };
    for (const AccessibleNode& window : root.children)
        look(window, nullptr);
    // A control that hands its focus on (a spin box to its edit, a button
    // box to its default button) says it is focused too: the innermost one
    // has it.
    for (bool deeper = focused != nullptr; deeper;) {
        // Each round steps to the first showing, focused child, and the loop ends at a node that
        // has none.
        deeper = false;
        for (const AccessibleNode& child : focused->children)
            if (child.Showing() && child.Focused()) {
                focused = &child;
                deeper = true;
                break;
            }
    }
    if (!focused)
        return {};
    // The pointer leads into root, which ends with this function, so the node is copied.
    AccessibleNode node = *focused;
    node.children.clear();
    return node;
}

// A failed read looks like no focus and is simply tried again. After the wait the last answer is
// compared once more, and a node that is not the wanted one is named in the failure but not
// returned.
AccessibleNode AccessibleApp::WaitForFocus(const QString& name, int role) const
{
    AccessibleNode focused;
    (void)QTest::qWaitFor(
        [&] {
            focused = Focused();
            return focused.name == name && focused.role == role;
        },
        kXWaitMs);
    const bool came = focused.name == name && focused.role == role;
    Verify(came,
           QStringLiteral("The focus did not come to \"%1\"; it is on %2")
               .arg(name,
                    focused.IsNull() ? QStringLiteral("nothing the program said")
                                     : focused.roleName + QStringLiteral(" \"") + focused.name + u'"'));
    return came ? focused : AccessibleNode();
}

} // namespace lumarc::test
