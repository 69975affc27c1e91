// The about box: its texts, and every way of closing it.
#include "forms/dialogs/FAbout.h"
#include "support/ExpectWindow.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

// content() looks at a box built directly, without a main window; closes() goes through the menu
// action, so it also covers how the window opens the box and gets rid of it.
class AboutBoxTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    void content()
    {
        TAboutBox box(nullptr);
        QCOMPARE(box.objectName(), QString("AboutBox"));
        QCOMPARE(box.windowTitle(), QString("About"));
        QCOMPARE(box.size(), QSize(342, 203));
        QCOMPARE(Child<QLabel>(&box, "Label1")->text(), QString("Lumarc v0.150"));
        QVERIFY(Child<QLabel>(&box, "Label1")->font().bold());
        QCOMPARE(Child<QLabel>(&box, "Label2")->text(), QString("Win95 Frontend for KAVRO v0.400"));
        auto* address = Child<QLabel>(&box, "Label6");
        // The address is plain text: it can be neither selected nor followed as a link.
        QCOMPARE(address->textInteractionFlags(), Qt::NoTextInteraction);
        QVERIFY(!address->openExternalLinks());
        box.show(); // the picture is drawn once it is shown
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(!Child<QLabel>(&box, "Image1")->pixmap().isNull());
        auto* ok = Child<QPushButton>(&box, "OKBtn");
        QCOMPARE(ok->text(), QString("&Kupo!"));
        QVERIFY(ok->isDefault());
        QCOMPARE(ok->iconSize(), QSize(16, 22));
    }

    // "&About..." opens a new box each time; Enter, Esc and the button all
    // close it with OK, and the main window is usable again.
    void closes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Enter") << "enter";
        QTest::newRow("Esc") << "escape";
        QTest::newRow("button") << "click";
        QTest::newRow("click on the address, then Esc") << "address";
    }
    void closes()
    {
        QFETCH(QString, how);
        MainWindow w;
        w.Build().show();
        // Neither Rejected (0) nor Accepted (1), so a box that never finished fails the comparison
        // below.
        int result = -1;
        QStringList addresses;
        // In place before the menu is triggered. It connects to finished before sending any input,
        // otherwise the result of the closing key or click would be missed.
        ExpectWindow<TAboutBox> about([&](TAboutBox& box) {
            QObject::connect(&box, &QDialog::finished, &box, [&](int r) { result = r; });
            if (how == "enter")
                QTest::keyClick(&box, Qt::Key_Return);
            else if (how == "click")
                QTest::mouseClick(Child<QPushButton>(&box, "OKBtn"), Qt::LeftButton);
            else {
                if (how == "address") {
                    QTest::mouseClick(Child<QLabel>(&box, "Label6"), Qt::LeftButton);
                    // "1" while the box is still open, "0" if the click closed it. Noted here and
                    // compared after the box is gone, since a failing QCOMPARE would leave just
                    // this lambda.
                    addresses << QString::number(box.isVisible());
                }
                QTest::keyClick(&box, Qt::Key_Escape);
            }
        });

        w.Child<QAction>("AboutMenu")->trigger();

        // Comes first, so that a box that was not handled is reported with its own text and not as
        // a wrong result.
        QVERIFY2(about.Done(), about.Failure());
        // Holds for Esc as well, where a plain QDialog would answer Rejected.
        QCOMPARE(result, int(QDialog::Accepted));
        if (how == "address")
            QCOMPARE(addresses, QStringList{"1"}); // the click did nothing
        // A box that was merely hidden would still be found among the window's children, and one
        // would pile up with each opening.
        QVERIFY(w->findChildren<TAboutBox*>().isEmpty());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(w.scripted.asked.isEmpty());
    }
};

QTEST_MAIN(AboutBoxTest)
#include "test_about_box.moc"
