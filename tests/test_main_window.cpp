// The main window's frame: its fixed furniture, every caption readable, the
// Enter and Esc keys, and the folder picker of the General page.
#include "core/Switches.h"
#include "forms/pages/SettingsPage.h"
#include "support/MainWindowFixture.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// Gives one string per action in menu order, "name|text" or "name|-" for a separator, so that a
// single list comparison catches a wrong name, caption, position or missing separator. The inner
// parentheses are needed because + binds tighter than ?:.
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
    // Qt Test runs this before the first test. The font has to be set before a window is built,
    // since captionsFit measures text against fixed control sizes.
    void initTestCase() { UseProgramFont(); }

    void frameAndMenus()
    {
        MainWindow w;
        w.Build();
        QVERIFY(w.Show());
        QCOMPARE(w->windowTitle(), QString("Lumarc[*]")); // "[*]": the mark of unapplied changes
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!w->windowIcon().isNull());

        // The toolbar, the pages below it, Apply and Cancel below them at the
        // right (sizes: test_window_layouts).
        const auto* pages = w.Child<QTabWidget>("PageControl");
        const auto* apply = w.Child<QPushButton>("ApplyButton");
        const auto* cancel = w.Child<QPushButton>("CancelButton");
        QVERIFY(pages->y() > w.Child<QWidget>("ToolBar")->geometry().bottom());
        QVERIFY(apply->y() > pages->geometry().bottom() && apply->y() == cancel->y());
        QVERIFY(apply->geometry().right() < cancel->x() && cancel->geometry().right() == pages->geometry().right());
        QCOMPARE(pages->currentWidget()->objectName(), QString("GeneralTab"));
        QStringList tabs;
        for (int i = 0; i < pages->count(); ++i)
            tabs << pages->widget(i)->objectName() + "|" + pages->tabText(i);
        QCOMPARE(tabs,
                 (QStringList{"GeneralTab|&General", "DisplayTab|&Display", "TabSheet2|&Input", "TabSheet3|&Sound",
                              "SwitchesTab|S&witches"}));
        QCOMPARE(w.Child<QPushButton>("CancelButton")->text(), QString("Cancel"));

        QStringList menus;
        for (const QAction* action : w->menuBar()->actions())
            menus << action->menu()->objectName() + "|" + action->text();
        // Each title has a letter of its own on every page (Alt+F is File).
        QCOMPARE(menus, (QStringList{"FileMenu|&File", "FavoritesMenu|Fa&vorites", "HelpMenu|&Help"}));
        QCOMPARE(ActionNames(w.Child<QMenu>("FileMenu")),
                 (QStringList{"OpenROMMenu|&Open ROM...", "GamesMenu|&Games...", "RunMenu|&Run...",
                              "RunWithMenu|Run &With...", "LastRunsMenu|&Last Runs...", "N1|-",
                              "UndoApplyMenu|&Undo Apply", "N4|-", "ExitMenu|&Exit"}));
        QCOMPARE(ActionNames(w.Child<QMenu>("FavoritesMenu")), (QStringList{"ConfigureMenu|&Configure...", "N3|-"}));
        QCOMPARE(ActionNames(w.Child<QMenu>("HelpMenu")), QStringList{"AboutMenu|&About..."});
        // The picture of the menu bar's overflow button is made when it is
        // first drawn, and is the style's.
        const auto* overflow = w->menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        QVERIFY(overflow);
        const QImage drawn = overflow->icon().pixmap(QSize(16, 16)).toImage();
        QVERIFY(!drawn.isNull());
        const QStyle* style = QApplication::style();
        if (const auto* proxy = qobject_cast<const QProxyStyle*>(style))
            style = proxy->baseStyle();
        QCOMPARE(drawn,
                 style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(QSize(16, 16)).toImage());
        QCOMPARE(ActionNames(w->FavoritesPopupMenu()), (QStringList{"ConfigPopupMenu|&Configure...", "N2|-"}));
        QCOMPARE(w->FavoritesPopupMenu()->objectName(), QString("FavoritesPopupMenu"));
    }

    // The controls by their names, with their start state; the keyboard
    // buttons tell the player by their Tag.
    void namedControlsAndTags()
    {
        MainWindow w;
        w.Build();
        QVERIFY(w.Show());
        QCOMPARE(w.Child<QWidget>("ScanKey1Button")->property("Tag").toInt(), 0);
        QCOMPARE(w.Child<QWidget>("ScanKey2Button")->property("Tag").toInt(), 1);
        for (const char* name :
             {"KavroDirEdit", "BrowseButton1", "SaveDirEdit", "BrowseButton2", "GameDirEdit", "Button1"})
            QVERIFY(w.Child<QWidget>(name)->isVisible());
        // The switch boxes are named by their row of the switch table.
        for (size_t i = 0; i < EmulatorSwitchTable().size(); ++i)
            QCOMPARE(w.Child<QCheckBox>(QString("SwitchCheck%1").arg(i + 1))->text(),
                     QString::fromLatin1(EmulatorSwitchTable()[i].caption));
        QCOMPARE(w.Child<QCheckBox>("SwitchCheck2")->text(), QString("No image scale && center image (640x480)"));

        QCOMPARE(w.Child<QLineEdit>("Percent2ExecEdit")->text(), QString("100"));
        QCOMPARE(w.Child<QLineEdit>("FrameSkipEdit")->text(), QString("0"));
        QCOMPARE(w.Child<QLineEdit>("GammaEdit")->text(), QString("0"));
        QCOMPARE(w.Child<QSpinBox>("ExecuteSpin")->maximum(), 150);
        QCOMPARE(w.Child<QSpinBox>("FrameSkipSpin")->maximum(), 9);
        QCOMPARE(w.Child<QSpinBox>("GammaSpin")->maximum(), 5);
        QVERIFY(w.Child<QCheckBox>("AutoFrameSkipCheck")->isChecked());
        QVERIFY(w.Child<QRadioButton>("VideoModeItem1")->isChecked());
        QVERIFY(w.Child<QRadioButton>("SoundRateItem2")->isChecked());
        for (const char* combo : {"Player1DeviceCombo", "Player2DeviceCombo", "CopyMethodCombo"})
            QCOMPARE(w.Child<QComboBox>(combo)->currentIndex(), -1);
        QCOMPARE(w.Child<QComboBox>("Player1DeviceCombo")->count(), 7);
        QCOMPARE(w.Child<QLabel>("Label4")->buddy(), w.Child<QWidget>("SaveDirEdit"));
        QCOMPARE(w->focusWidget(), w.Child<QWidget>("KavroDirEdit"));
    }

    // The window's tab order: the page control, the controls of each page in
    // the order of its form (the designed order among them), then Apply and
    // Cancel.
    void tabOrder()
    {
        MainWindow w;
        w.Build();
        QStringList expected = {"PageControl",       "KavroDirEdit",    "BrowseButton1",  "ReadConfigButton",
                                "SaveDirEdit",       "BrowseButton2",   "GameDirEdit",    "Button1",
                                "ExecuteSpin",       "DisableGUICheck", "EnterSkipCheck", "FrameSkipSpin",
                                "AutoFrameSkipCheck"};
        for (int item = 0; item < 8; ++item)
            expected << QString("VideoModeItem%1").arg(item);
        expected << QStringList{"ScanlinesCheck",     "InterpolationCheck", "NewGfxCheck",        "CopyMethodCombo",
                                "Player1DeviceCombo", "ScanKey1Button",     "Player2DeviceCombo", "ScanKey2Button",
                                "JoystickButton",     "SoundCheck"};
        for (int item = 0; item < 4; ++item)
            expected << QString("SoundRateItem%1").arg(item);
        expected << QStringList{"StereoCheck", "Force8bitCheck", "SwitchesForCombo", "KAVROCmdLineEdit"};
        for (size_t i = 0; i < EmulatorSwitchTable().size(); ++i)
            expected << QString("SwitchCheck%1").arg(i + 1);
        expected << QStringList{"GammaSpin", "ApplyButton", "CancelButton"};

        // The focus chain from the page control round the window; the parts
        // of a spin box or of the tab bar are the control's own.
        QWidget* start = w.Child<QTabWidget>("PageControl");
        QStringList chain;
        QWidget* widget = start;
        do {
            const QWidget* parent = widget->parentWidget();
            const bool part = qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QTabBar*>(parent);
            if ((widget->focusPolicy() & Qt::TabFocus) && !part && !widget->objectName().startsWith("qt_"))
                chain << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != start);
        // Every control once; those of the design in the designed order.
        QCOMPARE(chain.removeDuplicates(), 0);
        QStringList designed = chain;
        designed.removeIf([&](const QString& name) { return !expected.contains(name); });
        QCOMPARE(designed, expected);
        QCOMPARE(chain.first(), QString("PageControl"));
        QCOMPARE(chain.mid(chain.size() - 2), (QStringList{"ApplyButton", "CancelButton"}));
        // Between them, each page's controls together, in the page control's order.
        qsizetype at = 1;
        for (const SettingsPage* page : w->Pages())
            while (at < chain.size() - 2 && page->findChild<QWidget*>(chain.at(at)))
                ++at;
        QCOMPARE(at, chain.size() - 2);
    }

    // Every caption of every page is drawn whole in the program's font and
    // stays inside its page.
    void captionsFit()
    {
        MainWindow w;
        w.Build();
        QVERIFY(w.Show());
        auto* pages = w.Child<QTabWidget>("PageControl");
        for (int i = 0; i < pages->count(); ++i) {
            // The page is brought to the front first, so its children are measured while it is the
            // shown page.
            pages->setCurrentIndex(i);
            QWidget* page = pages->widget(i);
            // The mnemonic mark is not drawn as a character, so it must not count towards the
            // width. tabText() returns a copy, and removing the mark leaves the tab itself
            // unchanged.
            QVERIFY(pages->tabBar()->tabRect(i).width()
                    >= pages->tabBar()->fontMetrics().horizontalAdvance(pages->tabText(i).remove('&')));
            // The search goes through nested widgets too, so captions inside group boxes are
            // covered. Widgets of other kinds leave the text empty and are skipped.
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
                // Push buttons are exempt from the width test because their size hint covers the
                // style's padding as well as the caption. They are still held to the page check
                // below.
                QVERIFY2(widget->sizeHint().width() <= widget->width() || qobject_cast<QPushButton*>(widget),
                         qPrintable(where + " is cut"));
                // A child's position is relative to its direct parent, so it is mapped to the page
                // first: a label at (10, 5) in a group box at (20, 30) is tested at (30, 35).
                const QRect inPage(widget->mapTo(page, QPoint(0, 0)), widget->size());
                QVERIFY2(page->rect().contains(inPage), qPrintable(where + " leaves its page"));
            }
        }
    }

    // The fixed-size window cannot be maximised or made full screen on any
    // window system: a request is undone (under Wayland: test_wayland_windows).
    void largeRequestIsUndone()
    {
        MainWindow w;
        w.Build();
        QVERIFY(w.Show());
        const QSize size = w->size();
        for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
            w->setWindowState(state);
            // The state may change back only after events are processed, hence the retrying
            // compare. It also ensures the window is normal again before the next state is
            // requested.
            QTRY_COMPARE(w->windowState(), Qt::WindowNoState);
            QCOMPARE(w->size(), size);
        }
    }

    // Enter runs Apply where the focused control does not use it; Esc closes.
    void enterAppliesAndEscapeCloses()
    {
        MainWindow w;
        w.Build();
        QVERIFY(w.Show());
        QTemporaryDir emulator;
        w->UseKavroDir(emulator.path());
        auto* saveDir = w.Child<QLineEdit>("SaveDirEdit");
        saveDir->setFocus();
        QTest::keyClicks(saveDir, "D:\\SAVE");
        QTest::keyClick(saveDir, Qt::Key_Return);
        QVERIFY(QFileInfo::exists(emulator.filePath("KAVRO.CFG")));
        QCOMPARE(w.state.EmulatorSettings.SaveDirectory, QByteArray("D:\\SAVE"));

        w.scripted.messageAnswers = {MsgResult::No}; // the overwrite question the second time
        auto* check = w.Child<QCheckBox>("StereoCheck");
        w.Child<QTabWidget>("PageControl")->setCurrentIndex(3);
        check->setFocus();
        QTest::keyClick(check, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(w.scripted.AskedOf("MessageBox").size(), 1);

        QTest::keyClick(check, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
    }

    // A focused push button takes Enter itself, as the platform's buttons do.
    void enterOnAFocusedButtonPressesIt()
    {
        MainWindow w;
        w.Build();
        QVERIFY(w.Show());
        auto* browse = w.Child<QPushButton>("BrowseButton2");
        browse->setFocus();
        // nullopt stands for a cancelled picker, so the press has no further effect.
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
        MainWindow w;
        w.Build();
        QVERIFY(w.Show());
        w->UseKavroDir("/emu");
        if (auto* button = w->findChild<QPushButton*>(command))
            button->click();
        else
            w.Child<QAction>(command)->trigger();
        QVERIFY(!w->isVisible());
        QVERIFY(w.scripted.asked.isEmpty()); // nothing asked, KAVRO.CFG not written
        // The close wrote the directory back.
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroDir"), std::optional<QString>("/emu"));
    }

    // The two Browse buttons share one picker: a directory taken over from
    // one edit stays the pre-selection for the other.
    void browseButtonsShareTheRememberedFolder()
    {
        MainWindow w;
        w.Build();
        QVERIFY(w.Show());
        QTemporaryDir saves;
        QTemporaryDir games;
        auto* saveDir = w.Child<QLineEdit>("SaveDirEdit");
        auto* gameDir = w.Child<QLineEdit>("GameDirEdit");
        saveDir->setText(saves.path() + "/");
        // The answers are used up in order: the first Browse is cancelled, the second returns the
        // games directory.
        w.scripted.folderAnswers = {std::nullopt, games.path()};

        w.Child<QPushButton>("BrowseButton2")->click();
        w.Child<QPushButton>("Button1")->click();

        const QList<Asked> browses = w.scripted.AskedOf("Browse");
        QCOMPARE(browses.size(), 2);
        QCOMPARE(browses.at(0).text, QString("Choose a directory:"));
        QCOMPARE(browses.at(0).selected, QStringList{saves.path() + "/"});
        // GameDirEdit is empty here, so its picker opens at the folder remembered from
        // SaveDirEdit, even though that first picker was cancelled.
        QCOMPARE(browses.at(1).selected, QStringList{saves.path() + "/"});
        // Cancelling leaves the edit exactly as it was, trailing slash included.
        QCOMPARE(saveDir->text(), saves.path() + "/");
        QCOMPARE(gameDir->text(), games.path());
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
