// The fixed-size windows under a real Wayland compositor (a headless weston
// of the test's own), where Qt draws the title bar itself and offers a
// maximise button. A maximise or full-screen request, as that button or a
// program sends it, leaves the window at its size and the program running:
// the compositor ends a client whose window does not take the size it was
// given for the maximised state.
#include "forms/dialogs/FAbout.h"
#include "forms/dialogs/FFavorites.h"
#include "forms/dialogs/FGames.h"
#include "forms/dialogs/FJoyMap.h"
#include "forms/dialogs/FKavroDir.h"
#include "forms/dialogs/FScanKey.h"
#include "support/MainWindowFixture.h"
#include "support/Weston.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// The requests that reach a window: the maximise button of Qt's own title
// bar (it sets the window's state directly), a program's showMaximized, and
// full screen.
using Request = std::function<void(QWidget&)>;

// Qt 6.4's Wayland client can abort in its frame-callback thread when a
// window goes away while the compositor's answer to its last frame is in
// flight (wl_proxy_unref: "proxy->refcount > 0"). A window that the user
// closes has long had that answer; a test closes it a few milliseconds after
// its last resize. So a test lets the window's frames settle first: Qt hands
// the window an update request only once no frame is waiting for its answer,
// and the second request comes after whatever the first one painted. Where
// the compositor does not answer a frame in time, Qt gives up on it and marks
// the window unexposed; no answer is then expected either.
bool FramesSettled(QWidget& w)
{
    struct Counter : QObject {
        int updates = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::UpdateRequest)
                ++updates;
            return false;
        }
    } counter;
    QWindow* window = w.windowHandle();
    window->installEventFilter(&counter);
    bool settled = true;
    for (int round = 1; round <= 2 && settled; ++round) {
        window->requestUpdate();
        settled = QTest::qWaitFor([&] { return counter.updates >= round || !window->isExposed(); }, kWaylandWaitMs);
    }
    window->removeEventFilter(&counter);
    return settled;
}

} // namespace

Q_DECLARE_METATYPE(Request)

class TestWaylandWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        UseProgramFont();
    }

    void largeRequest_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<Request>("request");
        const QList<std::pair<const char*, Request>> requests{
            {"title bar maximise", [](QWidget& w) { w.windowHandle()->setWindowStates(Qt::WindowMaximized); }},
            {"showMaximized", [](QWidget& w) { w.showMaximized(); }},
            {"showFullScreen", [](QWidget& w) { w.showFullScreen(); }},
        };
        for (const char* window : {"main", "favorites", "location", "keyboard", "about"})
            for (const auto& [name, request] : requests)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(window, name))) << window << request;
    }

    // Twice in a row: the second answer only comes while the connection
    // lives, so the window survived the first.
    void largeRequest()
    {
        QFETCH(QString, window);
        QFETCH(Request, request);
        ProgramWindow shown(window);
        QWidget& w = *shown.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QSize size = w.size();
        QCOMPARE(w.minimumSize(), size);
        QCOMPARE(w.maximumSize(), size);
        for (int round = 0; round < 2; ++round) {
            request(w);
            QTRY_VERIFY_WITH_TIMEOUT(w.windowState() == Qt::WindowNoState && w.size() == size
                                         && w.windowHandle()->maximumSize() == size
                                         && w.windowHandle()->minimumSize() == size,
                                     kWaylandWaitMs);
        }
        QVERIFY(w.isVisible());
        QVERIFY(FramesSettled(w));
    }

    // The joystick dialog and the Games window have an ordinary sizeable
    // frame: they do maximise, and go back.
    void sizeableDialogMaximises_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("joystick") << "joystick";
        QTest::newRow("games") << "games";
    }
    void sizeableDialogMaximises()
    {
        QFETCH(QString, window);
        ProgramWindow shown(window);
        QWidget& dialog = *shown.window;
        // The test's compositor has no seat: Qt 6.4's Wayland client then
        // crashes drawing the cursor of an empty edit that has the focus
        // (it asks the missing keyboard for the cursor's direction). The
        // Games window's filter box, focused, holds a word here.
        if (auto* games = qobject_cast<TGamesDialog*>(&dialog))
            games->FilterEdit()->setText(QStringLiteral("mario"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QSize size = dialog.size();
        dialog.windowHandle()->setWindowStates(Qt::WindowMaximized);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.width() > size.width() && dialog.height() > size.height(), kWaylandWaitMs);
        QCOMPARE(dialog.windowState(), Qt::WindowMaximized);
        dialog.showNormal();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.size(), size, kWaylandWaitMs);
        QVERIFY(FramesSettled(dialog));
    }

    void titleBarButtons_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("minimise");
        QTest::newRow("main") << "main" << true;
        for (const char* dialog : {"favorites", "location", "keyboard", "about"})
            QTest::newRow(dialog) << dialog << false;
    }

    // The main window: system menu, minimise and close; a dialog: the close
    // box. None offers maximise.
    void titleBarButtons()
    {
        QFETCH(QString, window);
        QFETCH(bool, minimise);
        ProgramWindow shown(window);
        const Qt::WindowFlags flags = shown.window->windowFlags();
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowFullscreenButtonHint));
        QCOMPARE(bool(flags & Qt::WindowMinimizeButtonHint), minimise);
    }
};

// The application runs on a compositor of its own.
int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnWeston(argc, argv, [&] {
        TestWaylandWindows test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_wayland_windows.moc"
