// A text cursor blinks for a while after the last key or click, then stands
// still, and blinks again at the next one.
#include "widgets/CursorBlink.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>

#include <functional>

using namespace lumarc;
using namespace std::chrono_literals;

namespace {

int FlashTime() { return QGuiApplication::styleHints()->cursorFlashTime(); }

} // namespace

class TestCursorBlink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stillAfterAWhileBlinkingAgainAtInput_data()
    {
        QTest::addColumn<std::function<void(QLineEdit&)>>("input");
        QTest::newRow("key") << std::function<void(QLineEdit&)>([](QLineEdit& edit) { QTest::keyClick(&edit, 'a'); });
        QTest::newRow("click") << std::function<void(QLineEdit&)>(
            [](QLineEdit& edit) { QTest::mouseClick(&edit, Qt::LeftButton, {}, edit.rect().center()); });
    }

    void stillAfterAWhileBlinkingAgainAtInput()
    {
        QFETCH(std::function<void(QLineEdit&)>, input);
        QApplication::setCursorFlashTime(1000);
        QLineEdit edit;
        edit.show();
        edit.activateWindow();
        edit.setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        {
            const CursorBlinkLimit limit(50ms);
            QCOMPARE(FlashTime(), 1000); // blinking from the start
            QTRY_COMPARE(FlashTime(), 0);

            input(edit);
            QCOMPARE(FlashTime(), 1000); // at once, with the input
            QTRY_COMPARE(FlashTime(), 0);
        }
        QCOMPARE(FlashTime(), 1000); // the desktop's own again when it goes
    }

    // Where the desktop has the blink off, it stays off.
    void noBlinkStaysNoBlink()
    {
        QApplication::setCursorFlashTime(0);
        QLineEdit edit;
        edit.show();
        const CursorBlinkLimit limit(50ms);
        QTest::keyClick(&edit, 'a');
        QCOMPARE(FlashTime(), 0);
        QApplication::setCursorFlashTime(1000);
    }
};

QTEST_MAIN(TestCursorBlink)
#include "test_cursor_blink.moc"
