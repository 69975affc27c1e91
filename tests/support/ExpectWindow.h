#pragma once
// Driving a window that a call opens and waits on: a modal dialog run by
// exec(), a popup menu, or the main window while the message loop runs.
// Armed before the call, the expectation waits for the window, runs the
// test's action on it, and makes sure the call returns: a window that does
// not come within the time limit, or that the action leaves open, is closed
// again and the expectation reports why. A test never hangs on a dialog.
//
//     ExpectWindow<TAboutBox> about([&](TAboutBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
//     Child<QAction>(&form, "AboutMenu")->trigger();
//     QVERIFY2(about.Done(), about.Failure());
#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace lumarc::test {

// How long an expected window may take to appear.
inline constexpr int kWindowTimeoutMs = 5000;

// Closes every open popup and modal widget, the innermost first (a dialog by
// reject(), anything else by close()), so that every exec() waiting on one
// returns. Answers the class names of what it closed.
QStringList CloseBlockingWindows();

// The part of ExpectWindow that does not depend on the window's class.
class WindowExpectation {
public:
    WindowExpectation(const char* className, std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> act,
                      int timeoutMs);
    ~WindowExpectation();
    WindowExpectation(const WindowExpectation&) = delete;
    WindowExpectation& operator=(const WindowExpectation&) = delete;

    // True when the window came, the action ran on it without a failed
    // check, and the action closed it.
    bool Done() const { return m_state == State::Done; }
    // Why Done() is false; for QVERIFY2.
    const char* Failure() const;
    // For a call that opens the window without waiting on it: lets the
    // event loop run until the window has come and the action has run, or
    // the time limit has passed. Answers Done().
    bool Wait();

private:
    enum class State { Waiting, Done, Failed };

    QWidget* Find() const;
    void Poll();
    void Run(QWidget* window);
    void Fail(const QString& why);

    QByteArray m_className;
    std::function<bool(QWidget*)> m_matches;
    std::function<void(QWidget*)> m_act;
    int m_timeoutMs;
    QTimer m_poll;
    QTimer m_deadline;
    State m_state = State::Waiting;
    QByteArray m_failure;
};

// Expects a window of class T: the active popup or modal widget, or, while
// none is open, a visible top-level window. act runs once, with the
// window, from the event loop of the call that waits on it; it should end
// the window (accept, reject, close) as the user would.
template <class T> class ExpectWindow : public WindowExpectation {
public:
    using Action = std::function<void(T&)>;

    explicit ExpectWindow(Action act, int timeoutMs = kWindowTimeoutMs)
        : WindowExpectation(
            T::staticMetaObject.className(), [](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
            [act = std::move(act)](QWidget* w) { act(*static_cast<T*>(w)); }, timeoutMs)
    {
    }
};

} // namespace lumarc::test
