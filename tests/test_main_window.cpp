// The main window's frame: its fixed furniture, every caption readable, the
// Enter and Esc keys, and the folder picker of the General page.
#include "core/LauncherUtils.h"
#include "forms/main/FMain.h"
#include "support/MainWindowFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

struct Window {
    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TMainForm form{platform};
    Window()
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
};

QStringList ActionNames(const QMenu* menu)
{
    QStringList names;
    for (const QAction* action : menu->actions())
        names << action->objectName() + (action->isSeparator() ? "|-" : "|" + action->text());
    return names;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }
    void init() { LauncherUtils::ResetState(); }

    void frameAndMenus()
    {
        Window w;
        QCOMPARE(w.form.windowTitle(), QString("Lumarc"));
        QCOMPARE(w.form.centralWidget()->size(), QSize(401, 389));
        QCOMPARE(w.form.minimumSize(), w.form.maximumSize());
        QVERIFY(!(w.form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!w.form.windowIcon().isNull());

        const auto* pages = Child<QTabWidget>(&w.form, "PageControl");
        QCOMPARE(pages->geometry(), QRect(8, 56, 385, 297));
        QCOMPARE(pages->currentWidget()->objectName(), QString("GeneralTab"));
        QStringList tabs;
        for (int i = 0; i < pages->count(); ++i)
            tabs << pages->widget(i)->objectName() + "|" + pages->tabText(i);
        QCOMPARE(tabs, (QStringList{"GeneralTab|&General", "DisplayTab|&Display", "TabSheet2|&Input",
                                    "TabSheet3|&Sound", "SwitchesTab|S&witches"}));
        QCOMPARE(Child<QPushButton>(&w.form, "ApplyButton")->geometry(), QRect(224, 357, 81, 24));
        QCOMPARE(Child<QPushButton>(&w.form, "CancelButton")->text(), QString("Cancel"));

        QStringList menus;
        for (const QAction* action : w.form.menuBar()->actions())
            menus << action->menu()->objectName() + "|" + action->text();
        QCOMPARE(menus, (QStringList{"FileMenu|&File", "FavoritesMenu|Fa&vorites", "HelpMenu|?"}));
        QCOMPARE(ActionNames(Child<QMenu>(&w.form, "FileMenu")),
                 (QStringList{"OpenROMMenu|&Open ROM...", "RunMenu|&Run...", "N1|-", "ExitMenu|&Exit"}));
        QCOMPARE(ActionNames(Child<QMenu>(&w.form, "FavoritesMenu")),
                 (QStringList{"ConfigureMenu|&Configure...", "N3|-"}));
        QCOMPARE(ActionNames(Child<QMenu>(&w.form, "HelpMenu")), QStringList{"AboutMenu|&About..."});
        QCOMPARE(ActionNames(w.form.FavoritesPopupMenu()), (QStringList{"ConfigPopupMenu|&Configure...", "N2|-"}));
        QCOMPARE(w.form.FavoritesPopupMenu()->objectName(), QString("FavoritesPopupMenu"));
    }

    // The controls that handlers find by name or Tag, with their start state.
    void namedControlsAndTags()
    {
        Window w;
        const QList<QPair<QString, int>> tags = {{"KavroDirEdit", 1}, {"BrowseButton1", 1}, {"SaveDirEdit", 2},
                                                 {"BrowseButton2", 1}, {"GameDirEdit", 3},    {"Button1", 2},
                                                 {"ScanKey1Button", 0}, {"ScanKey2Button", 1}};
        for (const auto& [name, tag] : tags)
            QCOMPARE(Child<QWidget>(&w.form, name)->property("Tag").toInt(), tag);
        for (int n = 1; n <= 12; ++n)
            QCOMPARE(Child<QCheckBox>(&w.form, QString("SwitchCheck%1").arg(n))->property("Tag").toInt(), n);
        QCOMPARE(Child<QCheckBox>(&w.form, "SwitchCheck2")->text(), QString("No image scale && center image (640x480)"));

        QCOMPARE(Child<QLineEdit>(&w.form, "Percent2ExecEdit")->text(), QString("100"));
        QCOMPARE(Child<QLineEdit>(&w.form, "FrameSkipEdit")->text(), QString("0"));
        QCOMPARE(Child<QLineEdit>(&w.form, "GammaEdit")->text(), QString("0"));
        QCOMPARE(Child<QSpinBox>(&w.form, "ExecuteSpin")->maximum(), 150);
        QCOMPARE(Child<QSpinBox>(&w.form, "FrameSkipSpin")->maximum(), 9);
        QCOMPARE(Child<QSpinBox>(&w.form, "GammaSpin")->maximum(), 5);
        QVERIFY(Child<QCheckBox>(&w.form, "AutoFrameSkipCheck")->isChecked());
        QVERIFY(Child<QRadioButton>(&w.form, "VideoModeItem1")->isChecked());
        QVERIFY(Child<QRadioButton>(&w.form, "SoundRateItem2")->isChecked());
        for (const char* combo : {"Player1DeviceCombo", "Player2DeviceCombo", "CopyMethodCombo"})
            QCOMPARE(Child<QComboBox>(&w.form, combo)->currentIndex(), -1);
        QCOMPARE(Child<QComboBox>(&w.form, "Player1DeviceCombo")->count(), 7);
        QCOMPARE(Child<QLabel>(&w.form, "Label4")->buddy(), Child<QWidget>(&w.form, "SaveDirEdit"));
        QCOMPARE(w.form.focusWidget(), Child<QWidget>(&w.form, "KavroDirEdit"));
    }

    // Every caption of every page is drawn whole in the program's font and
    // stays inside its page.
    void captionsFit()
    {
        Window w;
        auto* pages = Child<QTabWidget>(&w.form, "PageControl");
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            QWidget* page = pages->widget(i);
            QVERIFY(pages->tabBar()->tabRect(i).width() >= pages->tabBar()->fontMetrics().horizontalAdvance(
                        pages->tabText(i).remove('&')));
            for (QWidget* widget : page->findChildren<QWidget*>()) {
                QString text;
                if (auto* label = qobject_cast<QLabel*>(widget))
                    text = label->text();
                else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)
                         || qobject_cast<QPushButton*>(widget))
                    text = static_cast<QAbstractButton*>(widget)->text();
                if (text.isEmpty())
                    continue;
                const QString where = page->objectName() + "/" + widget->objectName();
                QVERIFY2(widget->sizeHint().width() <= widget->width() || qobject_cast<QPushButton*>(widget),
                         qPrintable(where + " is cut"));
                const QRect inPage(widget->mapTo(page, QPoint(0, 0)), widget->size());
                QVERIFY2(page->rect().contains(inPage), qPrintable(where + " leaves its page"));
            }
        }
    }

    // Enter runs Apply where the focused control does not use it; Esc closes.
    void enterAppliesAndEscapeCloses()
    {
        Window w;
        QTemporaryDir emulator;
        Child<QLineEdit>(&w.form, "KavroDirEdit")->setText(emulator.path());
        auto* saveDir = Child<QLineEdit>(&w.form, "SaveDirEdit");
        saveDir->setFocus();
        QTest::keyClicks(saveDir, "D:\\SAVE");
        QTest::keyClick(saveDir, Qt::Key_Return);
        QVERIFY(QFileInfo::exists(emulator.filePath("KAVRO.CFG")));
        QCOMPARE(LauncherUtils::EmulatorSettings.SaveDirectory, QByteArray("D:\\SAVE"));

        w.scripted.messageAnswers = {mrNo}; // the overwrite question the second time
        auto* check = Child<QCheckBox>(&w.form, "StereoCheck");
        Child<QTabWidget>(&w.form, "PageControl")->setCurrentIndex(3);
        check->setFocus();
        QTest::keyClick(check, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(w.scripted.AskedOf("MessageBox").size(), 1);

        QTest::keyClick(check, Qt::Key_Escape);
        QVERIFY(!w.form.isVisible());
    }

    // A focused push button takes Enter itself, as the platform's buttons do.
    void enterOnAFocusedButtonPressesIt()
    {
        Window w;
        auto* browse = Child<QPushButton>(&w.form, "BrowseButton2");
        browse->setFocus();
        w.scripted.folderAnswers = {std::nullopt};
        QTest::keyClick(browse, Qt::Key_Return);
        QCOMPARE(w.scripted.AskedOf("Browse").size(), 1);
        QCOMPARE(w.scripted.AskedOf("MessageBox").size(), 0); // Apply did not run
    }

    void exitCommandsClose_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Cancel button") << "CancelButton";
        QTest::newRow("Exit menu") << "ExitMenu";
    }
    void exitCommandsClose()
    {
        QFETCH(QString, command);
        Window w;
        if (auto* button = w.form.findChild<QPushButton*>(command))
            button->click();
        else
            Child<QAction>(&w.form, command)->trigger();
        QVERIFY(!w.form.isVisible());
        QVERIFY(w.scripted.asked.isEmpty()); // nothing asked, KAVRO.CFG not written
    }

    // The two Browse buttons share one picker: a directory taken over from
    // one edit stays the pre-selection for the other.
    void browseButtonsShareTheRememberedFolder()
    {
        Window w;
        QTemporaryDir saves;
        QTemporaryDir games;
        auto* saveDir = Child<QLineEdit>(&w.form, "SaveDirEdit");
        auto* gameDir = Child<QLineEdit>(&w.form, "GameDirEdit");
        saveDir->setText(saves.path() + "/");
        w.scripted.folderAnswers = {std::nullopt, games.path()};

        Child<QPushButton>(&w.form, "BrowseButton2")->click();
        Child<QPushButton>(&w.form, "Button1")->click();

        const QList<Asked> browses = w.scripted.AskedOf("Browse");
        QCOMPARE(browses.size(), 2);
        QCOMPARE(browses.at(0).text, QString("Choose a directory:"));
        QCOMPARE(browses.at(0).selected, QStringList{saves.path() + "/"});
        QCOMPARE(browses.at(1).selected, QStringList{saves.path() + "/"});
        QCOMPARE(saveDir->text(), saves.path() + "/");
        QCOMPARE(gameDir->text(), games.path());
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
