// The gamma box follows the command line and edits it only when its value
// changes: once the user deletes the gamma switch from the text, the box
// shows 0, and Enter, focus changes and Read KAVRO.CFG leave the text alone;
// a new value puts a gamma switch back.
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

class GammaCommandLineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    // The user moves the box from 0 to 1 ("-c" becomes "-c -g 1"), deletes
    // "-g 1" from the text again (the box goes back to 0), and then does one
    // of the steps.
    void editsOnlyOnAChange_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("text");

        QTest::newRow("Enter in the gamma box (runs Apply)") << QStringList{"enter"} << "-c";
        QTest::newRow("focus leaves the gamma box") << QStringList{"leave"} << "-c";
        QTest::newRow("0 typed, as the box shows") << QStringList{"type 0", "leave"} << "-c";
        QTest::newRow("0 typed, Enter") << QStringList{"type 0", "enter"} << "-c";
        QTest::newRow("Enter twice") << QStringList{"enter", "enter"} << "-c";
        QTest::newRow("Read KAVRO.CFG") << QStringList{"read"} << "-c";
        // A new value puts the switch back.
        QTest::newRow("up: 0 to 1") << QStringList{"up"} << "-c -g 1";
        QTest::newRow("1 typed again") << QStringList{"type 1", "leave"} << "-c -g 1";
        QTest::newRow("another number typed") << QStringList{"type 3", "enter"} << "-c -g 3";
        QTest::newRow("Enter, then up") << QStringList{"enter", "up"} << "-c -g 1";
    }

    void editsOnlyOnAChange()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, text);

        QTemporaryDir kavroDir;
        QVERIFY(kavroDir.isValid());
        WriteAll(kavroDir.filePath(QStringLiteral("KAVRO.CFG")), {});

        MainWindow w;
        w.scripted.messageAnswers = {MsgResult::No, MsgResult::No}; // Apply may not overwrite KAVRO.CFG
        w.state.LauncherCmdLine = QStringLiteral("-c");
        TMainForm& form = w.Build();
        form.UseKavroDir(kavroDir.path());
        form.ReadConfigButtonClick();
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.findChild<QTabWidget*>(QStringLiteral("PageControl"))->setCurrentIndex(4);

        auto* commandLine = form.findChild<QLineEdit*>(QStringLiteral("KAVROCmdLineEdit"));
        auto* gamma = form.findChild<QSpinBox*>(QStringLiteral("GammaSpin"));
        auto* gammaEdit = form.findChild<QLineEdit*>(QStringLiteral("GammaEdit"));
        gammaEdit->setFocus();
        QTest::keyClick(gammaEdit, Qt::Key_Up);
        QCOMPARE(commandLine->text(), QStringLiteral("-c -g 1"));
        commandLine->setText(QStringLiteral("-c")); // the user deletes the switch
        QCOMPARE(gamma->value(), 0);
        gammaEdit->setFocus();

        for (const QString& step : steps) {
            if (step == QLatin1String("enter")) {
                QTest::keyClick(gammaEdit, Qt::Key_Return);
            } else if (step == QLatin1String("leave")) {
                commandLine->setFocus();
                QVERIFY(!gamma->hasFocus());
                gammaEdit->setFocus();
            } else if (step.startsWith(QLatin1String("type "))) {
                gammaEdit->selectAll();
                QTest::keyClicks(gammaEdit, step.mid(5));
            } else if (step == QLatin1String("up")) {
                QTest::keyClick(gammaEdit, Qt::Key_Up);
            } else if (step == QLatin1String("read")) {
                QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("ReadConfigButton")), Qt::LeftButton);
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }
        QCOMPARE(commandLine->text(), text);
        // Each Enter ran Apply, which asked before overwriting the file.
        QCOMPARE(w.scripted.AskedOf(QStringLiteral("MessageBox")).size(), steps.count(QStringLiteral("enter")));
    }
};

QTEST_MAIN(GammaCommandLineTest)
#include "test_gamma_command_line.moc"
