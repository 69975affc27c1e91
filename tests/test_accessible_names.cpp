// Every control that takes input has a name a screen reader can say: on
// every page of the main window, in both pad dialogs and in the favourites
// dialog.
#include "forms/dialogs/FFavorites.h"
#include "forms/dialogs/FJoyMap.h"
#include "forms/dialogs/FScanKey.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

bool TakesInput(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractButton*>(widget)
        || qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QTabBar*>(widget);
}

// What a screen reader says the control is called: the label linked to it,
// else its own name. A drop-down list reports its current item as its own
// name on this platform, so only a label names it.
QString SpokenName(QWidget* widget)
{
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
    if (!control)
        return {};
    for (const auto& [label, relation] : control->relations(QAccessible::Label)) {
        (void)relation;
        if (const QString name = label->text(QAccessible::Name); !name.trimmed().isEmpty())
            return name;
    }
    if (qobject_cast<QComboBox*>(widget))
        return {};
    return control->text(QAccessible::Name);
}

// The visible input controls of the window without a name to say; a name of
// dots alone ("...") says nothing either.
QStringList Nameless(QWidget& window)
{
    static const QRegularExpression word(QStringLiteral("\\w"));
    QStringList nameless;
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (widget->isVisible() && TakesInput(widget) && !SpokenName(widget).contains(word))
            nameless << widget->objectName() + QStringLiteral(" (") + widget->metaObject()->className()
                    + QStringLiteral(")");
    return nameless;
}

QString NameOf(const QWidget& window, const QString& objectName)
{
    QWidget* widget = window.findChild<QWidget*>(objectName);
    return widget ? SpokenName(widget) : QStringLiteral("<no control %1>").arg(objectName);
}

} // namespace

class AccessibleNamesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    void everyPageOfTheMainWindow()
    {
        MainWindow w;
        TMainForm& form = w.Build();
        QVERIFY(w.Show());
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl"));
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            QVERIFY2(Nameless(form).isEmpty(),
                     qPrintable(pages->tabText(page) + QStringLiteral(": ") + Nameless(form).join(u',')));
        }
    }

    // The controls whose names the form gives, and that the labels give
    // (the label beside the command line and the gamma box is not linked to
    // it; its letter goes to the control after it).
    void mainWindowNames_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");

        QTest::newRow("command line") << "KAVROCmdLineEdit"
                                      << "Command Line:";
        QTest::newRow("gamma box") << "GammaSpin"
                                   << "Gamma:";
        QTest::newRow("gamma box's edit") << "GammaEdit"
                                          << "Gamma:";
        QTest::newRow("percent's edit") << "Percent2ExecEdit"
                                        << "Percent to Execute:";
        QTest::newRow("frame skip's edit") << "FrameSkipEdit"
                                           << "Frame Skip:";
        QTest::newRow("a linked label") << "KavroDirEdit"
                                        << "KAVRO Directory:";
        QTest::newRow("a linked drop-down list") << "Player2DeviceCombo"
                                                 << "Input Device 2:";
        QTest::newRow("the location button") << "BrowseButton1"
                                             << "KAVRO Location...";
        QTest::newRow("the savefile directory's Browse") << "BrowseButton2"
                                                         << "Browse for the savefile directory";
        QTest::newRow("the game directory's Browse") << "Button1"
                                                     << "Browse for the game directory";
    }

    void mainWindowNames()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);

        MainWindow w;
        TMainForm& form = w.Build();
        QCOMPARE(NameOf(form, control), name);
    }

    void keyboardDialog_data()
    {
        QTest::addColumn<int>("player");
        QTest::addColumn<QStringList>("names"); // Btn1 ... Btn12

        const QStringList buttons{"Right", "Left", "Down", "Up", "Start", "Select", "B", "Y", "A", "X", "L", "R"};
        for (int player : {0, 1}) {
            QStringList names;
            for (const QString& button : buttons)
                names << QStringLiteral("Player %1 %2").arg(player + 1).arg(button);
            QTest::newRow(qPrintable(QStringLiteral("player %1").arg(player + 1))) << player << names;
        }
    }

    void keyboardDialog()
    {
        QFETCH(int, player);
        QFETCH(QStringList, names);

        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        TScanKeyDialog dialog(platform, kAppTitle, nullptr);
        dialog.SetTag(player);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(Nameless(dialog), QStringList{});
        QStringList shown;
        for (int slot = 1; slot <= 12; ++slot)
            shown << NameOf(dialog, QStringLiteral("Btn%1").arg(slot));
        QCOMPARE(shown, names);
    }

    void joystickDialog()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        TJoyMapDialog dialog(platform, kAppTitle, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(Nameless(dialog), QStringList{});
        QStringList shown;
        for (int slot = 1; slot <= 8; ++slot)
            shown << NameOf(dialog, QStringLiteral("Btn%1").arg(slot));
        QCOMPARE(
            shown,
            (QStringList{"Start", "Select", "Button Y", "Button X", "Button B", "Button A", "Button L", "Button R"}));
    }

    // The list and the label that shows the selected ROM's title are named;
    // the title itself is the label's description.
    void favoritesDialog()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString rom = dir.filePath(QStringLiteral("Demo.smc"));
        QByteArray image(33216 + 21, '\0');
        image.replace(33216, 9, "DEMO CART");
        WriteAll(rom, image);

        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        TFavoritesDialog dialog(platform, kAppTitle, nullptr);
        dialog.SetEntries({rom});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(Nameless(dialog), QStringList{});
        QCOMPARE(NameOf(dialog, QStringLiteral("FaveListBox")), QStringLiteral("Favorites"));

        QAccessibleInterface* title = QAccessible::queryAccessibleInterface(dialog.RomTitleLabel());
        QVERIFY(title);
        QCOMPARE(title->text(QAccessible::Name), QStringLiteral("ROM title"));
        dialog.FaveListBox()->setCurrentRow(0); // the user selects the entry
        QCOMPARE(dialog.RomTitleLabel()->text(), QStringLiteral("DEMO CART"));
        QCOMPARE(title->text(QAccessible::Description), QStringLiteral("DEMO CART"));
    }
};

QTEST_MAIN(AccessibleNamesTest)
#include "test_accessible_names.moc"
