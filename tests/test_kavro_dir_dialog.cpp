// The emulator location dialog, run for real: from the "..." button, its
// keys, its own folder picker and the disabled search button.
#include "forms/dialogs/FKavroDir.h"
#include "support/ExpectWindow.h"
#include "support/MainWindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

class KavroDirDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other slots, so the windows below are all created after
    // the font call.
    void initTestCase() { UseProgramFont(); }

    void layout()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        TKavroDirDialog dialog(platform, kAppTitle, nullptr);
        QCOMPARE(dialog.objectName(), QString("KavroDirDialog"));
        QCOMPARE(dialog.windowTitle(), QString("KAVRO Location"));
        QCOMPARE(dialog.size(), QSize(348, 144));
        QCOMPARE(Child<QLabel>(&dialog, "Label1")->buddy(), Child<QWidget>(&dialog, "KavroDirEdit"));
        // The default button is what Return in the edit presses; the Return rows of ellipsisButton
        // depend on it.
        QVERIFY(Child<QPushButton>(&dialog, "OKButton")->isDefault());
        dialog.show(); // the picture is drawn once it is shown
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!Child<QLabel>(&dialog, "Image1")->pixmap().isNull());
    }

    // "..." copies the edit in; OK copies it back and focuses the edit,
    // Cancel and Esc change nothing. The text is taken as typed; a new
    // folder without KAVRO.EXE is questioned (here: taken all the same).
    void ellipsisButton_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("result");
        QTest::newRow("OK by Enter") << " /opt/kavro  " << int(Qt::Key_Return) << "/old /opt/kavro  ";
        QTest::newRow("OK unchanged") << "" << int(Qt::Key_Return) << "/old";
        QTest::newRow("Esc") << "/elsewhere" << int(Qt::Key_Escape) << "/old";
    }
    void ellipsisButton()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, result);
        MainWindow w;
        w.Build().show();
        auto* edit = w.Child<QLineEdit>("KavroDirEdit");
        w->UseKavroDir("/old");
        w.scripted.messageAnswers = {MsgResult::Yes};
        w.Child<QPushButton>("ReadConfigButton")->setFocus();
        QString seen;
        ExpectWindow<TKavroDirDialog> location([&](TKavroDirDialog& dialog) {
            QCOMPARE(dialog.parentWidget(), w.form.get());
            auto* dialogEdit = Child<QLineEdit>(&dialog, "KavroDirEdit");
            seen = dialogEdit->text();
            dialogEdit->end(false);
            QTest::keyClicks(dialogEdit, typed);
            QTest::keyClick(dialogEdit, Qt::Key(key));
        });

        w.Child<QPushButton>("BrowseButton1")->click();

        QVERIFY2(location.Done(), location.Failure());
        QCOMPARE(seen, QString("/old"));
        QCOMPARE(edit->text(), result);
        QVERIFY(!w->KavroDirUntaken());
        QCOMPARE(w.scripted.AskedOf("MessageBox").size(), result == "/old" ? 0 : 1);
        QCOMPARE(w->focusWidget() == edit, key == Qt::Key_Return);
        QVERIFY(w->findChildren<TKavroDirDialog*>().isEmpty()); // freed after use
    }

    // The dialog's picker is new each time: it pre-selects only what the
    // dialog's edit names.
    void pickerStartsEmptyEachTime()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        QTemporaryDir folder;
        // One answer for each of the two clicks; an empty optional is a cancelled pick.
        scripted.folderAnswers = {std::nullopt, std::nullopt};
        {
            TKavroDirDialog dialog(platform, kAppTitle, nullptr);
            dialog.SetDirectory(folder.path());
            Child<QPushButton>(&dialog, "BrowseButton")->click();
        }
        TKavroDirDialog dialog(platform, kAppTitle, nullptr);
        // The first dialog is gone by now. As this folder does not exist, a path remembered from
        // the first pick would show up in the second request.
        dialog.SetDirectory("/no/such/folder");
        Child<QPushButton>(&dialog, "BrowseButton")->click();
        const QList<Asked> browses = scripted.AskedOf("Browse");
        QCOMPARE(browses.size(), 2);
        QCOMPARE(browses.at(0).selected, QStringList{folder.path()});
        QCOMPARE(browses.at(1).selected, QStringList{QString()});
        QCOMPARE(dialog.Directory(), QString("/no/such/folder")); // Cancel left it
    }

    // The disabled search button takes neither clicks nor the Tab key.
    void autoSearchIsOutOfReach()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        TKavroDirDialog dialog(platform, kAppTitle, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* search = Child<QPushButton>(&dialog, "AutoSearchButton");
        QVERIFY(!search->isEnabled());
        QStringList order;
        QWidget* start = Child<QWidget>(&dialog, "KavroDirEdit");
        QWidget* w = start;
        // Walks the focus chain from the edit, skipping widgets Tab would not stop at, until it is
        // back at the start. The limit of 10 ends the walk if it never gets back.
        do {
            order << w->objectName();
            w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisible())
                w = w->nextInFocusChain();
        } while (w != start && order.size() < 10);
        QCOMPARE(order, (QStringList{"KavroDirEdit", "BrowseButton", "OKButton", "ExitButton"}));
    }
};

QTEST_MAIN(KavroDirDialogTest)
#include "test_kavro_dir_dialog.moc"
