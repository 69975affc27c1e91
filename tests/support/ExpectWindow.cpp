/*
 * Two timers drive an expectation: one looks for a matching window every 10 ms, the other ends the
 * wait at the time limit. Both fire from whichever event loop is running, so they work inside the
 * exec() that blocks the test's call. The state leaves Waiting for Done or Failed, and a failure
 * text is set from the start so that it can be read before then.
 */
#include "support/ExpectWindow.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

namespace lumarc::test {

namespace {

// Ends the window so that whatever waits on it returns.
void CloseWindow(QWidget* window)
{
    // Closing may delete the window, for example with WA_DeleteOnClose; the guard then turns null
    // and the check below is skipped.
    QPointer<QWidget> guard(window);
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
    if (guard && guard->isVisible()) // a close refused by the window itself
        guard->hide();
}

// The popup or modal widget on top, if any.
QWidget* BlockingWindow()
{
    // A popup can be open over a modal dialog, so it is looked for first.
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::activeModalWidget();
}

} // namespace

QStringList CloseBlockingWindows()
{
    QStringList closed;
    // Bounded: a widget that stays modal after being hidden must not loop.
    for (int i = 0; i < 32; ++i) {
        QWidget* window = BlockingWindow();
        if (!window)
            break;
        // The name is read before closing, which may delete the window.
        closed << QString::fromLatin1(window->metaObject()->className());
        CloseWindow(window);
    }
    return closed;
}

WindowExpectation::WindowExpectation(const char* className, std::function<bool(QWidget*)> matches,
                                     std::function<void(QWidget*)> act, int timeoutMs)
    : m_className(className), m_matches(std::move(matches)), m_act(std::move(act)), m_timeoutMs(timeoutMs)
{
    m_failure = "no " + m_className + " was shown";
    m_poll.setInterval(10);
    QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(timeoutMs);
    QObject::connect(&m_deadline, &QTimer::timeout, [this] {
        if (m_state != State::Waiting)
            return;
        QString why =
            QStringLiteral("no %1 was shown within %2 ms").arg(QString::fromLatin1(m_className)).arg(m_timeoutMs);
        const QStringList closed = CloseBlockingWindows();
        if (!closed.isEmpty())
            why += QStringLiteral("; closed the open ") + closed.join(QStringLiteral(", "));
        Fail(why);
    });
    m_poll.start();
    m_deadline.start();
}

WindowExpectation::~WindowExpectation() = default;

const char* WindowExpectation::Failure() const { return m_failure.constData(); }

bool WindowExpectation::Wait()
{
    // The extra second lets the deadline fire first and record its reason: with a limit of 5000 ms
    // this wait gives up at 6000 ms.
    const bool settled = QTest::qWaitFor([this] { return m_state != State::Waiting; }, m_timeoutMs + 1000);
    return settled && Done();
}

QWidget* WindowExpectation::Find() const
{
    // While something blocks, no other window is considered: a dialog that does not match keeps
    // the expectation waiting even if a matching main window is visible behind it.
    if (QWidget* blocking = BlockingWindow())
        return blocking->isVisible() && m_matches(blocking) ? blocking : nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (window->isVisible() && m_matches(window))
            return window;
    return nullptr;
}

void WindowExpectation::Poll()
{
    if (m_state != State::Waiting)
        return;
    if (QWidget* window = Find())
        Run(window);
}

void WindowExpectation::Run(QWidget* window)
{
    // The state stays Waiting during the action, so an action that runs the event loop would
    // otherwise be started again by Poll() or cut off by the deadline.
    m_poll.stop();
    m_deadline.stop();
    QPointer<QWidget> guard(window);
    // The failed flag belongs to the whole test function, so the action is blamed only if the flag
    // changes while it runs.
    const bool failedBefore = QTest::currentTestFailed();
    m_act(window);
    QString why;
    if (!failedBefore && QTest::currentTestFailed())
        why = QStringLiteral("a check on the %1 failed").arg(QString::fromLatin1(m_className));
    if (guard && guard->isVisible()) {
        if (why.isEmpty())
            why = QStringLiteral("the %1 was still open after the action").arg(QString::fromLatin1(m_className));
        why += QStringLiteral("; closed it");
        CloseWindow(guard);
    }
    if (why.isEmpty()) {
        m_state = State::Done;
        m_failure.clear();
    } else {
        Fail(why);
    }
}

void WindowExpectation::Fail(const QString& why)
{
    m_poll.stop();
    m_deadline.stop();
    m_state = State::Failed;
    m_failure = why.toUtf8();
}

} // namespace lumarc::test
