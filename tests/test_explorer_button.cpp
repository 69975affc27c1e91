// The flat toolbar button: click on release, accelerator, the drop-down menu
// below the left edge, and the grey look away from the mouse.
#include "widgets/ExplorerButton.h"

#include "support/ExpectWindow.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace lumarc;
using lumarc::test::ExpectWindow;

namespace {

struct Toolbar {
    QWidget window;
    ExplorerButton* button = new ExplorerButton(&window);

    explicit Toolbar(const QString& caption)
    {
        window.setGeometry(100, 100, 240, 120);
        button->setGeometry(8, 5, 68, 40);
        button->setText(caption);
        window.show();
        window.activateWindow();
    }
};

void Enter(ExplorerButton* button)
{
    QEnterEvent enter(QPointF(30, 20), QPointF(30, 20), button->mapToGlobal(QPointF(30, 20)));
    QApplication::sendEvent(button, &enter);
}

void Leave(ExplorerButton* button)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
}

QRgb PixelAt(ExplorerButton* button, QPoint at) { return button->grab().toImage().pixel(at); }

bool IsGrey(QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); }

} // namespace

class TestExplorerButton : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clicksOnReleaseOverTheButton();
    void acceleratorClicks();
    void dropDownOpensBelowLeftEdge_data();
    void dropDownOpensBelowLeftEdge();
    void greyAwayFromTheMouseColourOverIt();
};

void TestExplorerButton::clicksOnReleaseOverTheButton()
{
    Toolbar bar(u"&Run..."_qs);
    QCOMPARE(bar.button->size(), QSize(68, 40));
    QSignalSpy clicked(bar.button, &QAbstractButton::clicked);

    QTest::mousePress(bar.button, Qt::LeftButton, {}, QPoint(30, 20));
    QCOMPARE(clicked.count(), 0);
    QTest::mouseRelease(bar.button, Qt::LeftButton, {}, QPoint(30, 20));
    QCOMPARE(clicked.count(), 1);

    // Released elsewhere: no click.
    QTest::mousePress(bar.button, Qt::LeftButton, {}, QPoint(30, 20));
    QTest::mouseMove(bar.button, QPoint(120, 90));
    QTest::mouseRelease(bar.button, Qt::LeftButton, {}, QPoint(120, 90));
    QCOMPARE(clicked.count(), 1);
}

void TestExplorerButton::acceleratorClicks()
{
    Toolbar bar(u"&Open ROM..."_qs);
    QVERIFY(QTest::qWaitForWindowActive(&bar.window));
    // An access key presses the button at once and lets it go (the click)
    // a moment later; a key that is not its own does not press it at all.
    QSignalSpy pressed(bar.button, &QAbstractButton::pressed);
    QSignalSpy clicked(bar.button, &QAbstractButton::clicked);
    QTest::keyClick(&bar.window, Qt::Key_O, Qt::AltModifier);
    QCOMPARE(pressed.count(), 1);
    QTRY_COMPARE(clicked.count(), 1);
    QTest::keyClick(&bar.window, Qt::Key_R, Qt::AltModifier);
    QCOMPARE(pressed.count(), 1);
    QVERIFY(!bar.button->isDown());
    QCOMPARE(clicked.count(), 1);
}

void TestExplorerButton::dropDownOpensBelowLeftEdge_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("mouse press") << false;
    QTest::newRow("accelerator") << true;
}

void TestExplorerButton::dropDownOpensBelowLeftEdge()
{
    QFETCH(bool, byKey);
    Toolbar bar(u"&Favorites..."_qs);
    QVERIFY(QTest::qWaitForWindowActive(&bar.window));
    QMenu menu(&bar.window);
    menu.addAction(u"&Configure..."_qs);
    bar.button->setDropDownMenu(&menu);
    QSignalSpy clicked(bar.button, &QAbstractButton::clicked);

    QPoint menuAt;
    bool downWhileOpen = false;
    ExpectWindow<QMenu> popup([&](QMenu& shown) {
        QCOMPARE(&shown, &menu);
        menuAt = menu.geometry().topLeft();
        downWhileOpen = bar.button->isDown();
        menu.close();
    });
    if (byKey)
        QTest::keyClick(&bar.window, Qt::Key_F, Qt::AltModifier);
    else
        QTest::mousePress(bar.button, Qt::LeftButton, {}, QPoint(50, 20)); // returns when the menu closes
    QVERIFY2(popup.Wait(), popup.Failure());
    QTRY_VERIFY(!menu.isVisible());

    QCOMPARE(menuAt, bar.button->mapToGlobal(QPoint(0, bar.button->height())));
    QVERIFY(downWhileOpen);
    QVERIFY(!bar.button->isDown());
    QCOMPARE(clicked.count(), 0); // dropping the menu is not a click
}

void TestExplorerButton::greyAwayFromTheMouseColourOverIt()
{
    QPixmap red(20, 20);
    red.fill(Qt::red);
    Toolbar bar(u"&Open ROM..."_qs);
    bar.button->setPictures(QIcon(red)); // the grey picture is derived
    const QPoint picture = bar.button->pictureRect().center();

    QVERIFY(IsGrey(PixelAt(bar.button, picture)));
    Enter(bar.button);
    QVERIFY(bar.button->isHot());
    QCOMPARE(PixelAt(bar.button, picture), qRgb(255, 0, 0));
    bar.button->setEnabled(false);
    QVERIFY(IsGrey(PixelAt(bar.button, picture)));
    bar.button->setEnabled(true);
    Leave(bar.button);
    QVERIFY(IsGrey(PixelAt(bar.button, picture)));

    // A grey picture of its own is used as given.
    QPixmap blue(20, 20);
    blue.fill(Qt::blue);
    bar.button->setPictures(QIcon(red), QIcon(blue));
    QCOMPARE(PixelAt(bar.button, picture), qRgb(0, 0, 255));

    // With a menu the picture moves left to make room for the arrow, which
    // is grey away from the mouse and in the button text colour over it.
    QMenu menu;
    bar.button->setDropDownMenu(&menu);
    const QRect moved = bar.button->pictureRect();
    QVERIFY(moved.left() < picture.x() - 10);
    const QPoint arrow(moved.right() + 6, moved.center().y());
    const QRgb buttonText = bar.button->palette().color(QPalette::ButtonText).rgb();
    const QRgb idle = PixelAt(bar.button, arrow);
    QVERIFY(IsGrey(idle));
    QVERIFY(idle != buttonText && qAlpha(idle) == 255);
    Enter(bar.button);
    QCOMPARE(PixelAt(bar.button, arrow), buttonText);
}

QTEST_MAIN(TestExplorerButton)
#include "test_explorer_button.moc"
