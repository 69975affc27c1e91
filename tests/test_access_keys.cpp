// The access-key dispatcher on a small window of its own: no two controls
// have one letter, the first in the window's order keeps a letter several
// mark and the others are given free letters of their captions, and every
// Alt+letter press acts on that one owner, the same on every press.
#include "widgets/AccessKeys.h"
#include "widgets/AppFont.h"
#include "widgets/ElidedLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace lumarc;

namespace {

// A dialog whose letters are shared on purpose. Controls are created in an
// order other than their tab order, so that only the tab order can decide.
class SharedLetters : public QDialog {
public:
    QStringList pressed; // object names of the buttons clicked, in order

    explicit SharedLetters(bool withAreas)
    {
        resize(400, 300);
        // S: two buttons; "Later" is created first but comes second by Tab.
        auto* later = Button("&Second", "Later", 10, 10);
        auto* first = Button("&Shared", "First", 100, 10);
        // N: a label linked to an edit, before a check box by Tab.
        auto* nope = Check("&Nope", "Nope", 10, 40);
        auto* label = new QLabel(QStringLiteral("&Name:"), this);
        label->setGeometry(100, 40, 40, 20);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("NameEdit"));
        edit->setGeometry(150, 40, 80, 20);
        label->setBuddy(edit);
        // U: a label without a buddy, and with no control after it in a
        // layout, takes no letter.
        auto* unlinked = new QLabel(QStringLiteral("&Unlinked"), this);
        unlinked->setGeometry(10, 70, 60, 20);
        auto* under = Check("&Under", "Under", 100, 70);
        // H: a hidden button and a visible check box.
        auto* hidden = Button("&Hidden", "Hidden", 10, 100);
        hidden->hide();
        auto* here = Check("&Here", "Here", 100, 100);
        // D: a disabled button, which keeps it, and an enabled one.
        auto* disabled = Button("&Disabled", "Disabled", 10, 130);
        disabled->setEnabled(false);
        auto* done = Button("&Done", "Done", 100, 130);
        // G: a group box, whose letter gives the focus to its checked radio
        // button, before a check box.
        auto* gamma = Check("&Gamma", "Gamma", 10, 160);
        auto* group = new QGroupBox(QStringLiteral("&Group"), this);
        group->setGeometry(100, 160, 200, 60);
        auto* one = new QRadioButton(QStringLiteral("One"), group);
        one->setObjectName(QStringLiteral("One"));
        one->setGeometry(5, 20, 60, 20);
        auto* two = new QRadioButton(QStringLiteral("Two"), group);
        two->setObjectName(QStringLiteral("Two"));
        two->setGeometry(70, 20, 60, 20);
        two->setChecked(true);
        // T: a tab widget whose tab and page control share T; P: a control
        // on a page that is not shown and one on the page on show.
        pages = new QTabWidget(this);
        pages->setGeometry(10, 225, 380, 70);
        auto* shown = new QWidget;
        auto* other = new QWidget;
        pages->addTab(shown, QStringLiteral("&Tab"));
        pages->addTab(other, QStringLiteral("&Other"));
        auto* onPage = Button("&Tango", "Tango", 5, 5, shown);
        Button("&Page", "OffPage", 5, 5, other);
        auto* pageLater = Button("Later &page", "PageLater", 100, 5, shown);

        setTabOrder(first, later);
        setTabOrder(later, label->buddy());
        setTabOrder(edit, nope);
        setTabOrder(nope, under);
        setTabOrder(under, hidden);
        setTabOrder(hidden, here);
        setTabOrder(here, disabled);
        setTabOrder(disabled, done);
        setTabOrder(done, one);
        setTabOrder(one, two);
        setTabOrder(two, gamma);
        setTabOrder(gamma, onPage);
        setTabOrder(onPage, pageLater);
        setTabOrder(pageLater, pages->tabBar());
        (void)unlinked;

        // With areas, the tab widget (its tabs first) comes before the rest.
        if (withAreas)
            new AccessKeys(this, {pages, this});
        else
            new AccessKeys(this);
    }

    QTabWidget* pages = nullptr;

private:
    QPushButton* Button(const char* text, const char* name, int x, int y, QWidget* parent = nullptr)
    {
        auto* button = new QPushButton(QString::fromLatin1(text), parent ? parent : this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(x, y, 80, 24);
        connect(button, &QPushButton::clicked, this, [this, button] { pressed << button->objectName(); });
        return button;
    }
    QCheckBox* Check(const char* text, const char* name, int x, int y)
    {
        auto* check = new QCheckBox(QString::fromLatin1(text), this);
        check->setObjectName(QString::fromLatin1(name));
        check->setGeometry(x, y, 80, 20);
        connect(check, &QCheckBox::clicked, this, [this, check] { pressed << check->objectName(); });
        return check;
    }
};

bool Show(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

QString FocusName()
{
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}

} // namespace

class AccessKeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ApplyApplicationFont(*qApp); }

    // Each key is pressed three times: every press acts, on the same owner.
    void actsOnItsOwner_data()
    {
        QTest::addColumn<bool>("withAreas");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("pressed"); // the owner clicked on each press
        QTest::addColumn<QString>("focus");   // where the focus is afterwards
        QTest::addColumn<int>("page");

        QTest::newRow("two buttons mark S: the first by Tab keeps it") << false << int(Qt::Key_S) << "First"
                                                                       << "First" << 0;
        // "Second" is given C: E went to it first, then to Nope, which has
        // no other free letter.
        QTest::newRow("the second is given another letter") << false << int(Qt::Key_C) << "Later"
                                                            << "Later" << 0;
        QTest::newRow("a label's buddy before a check box") << false << int(Qt::Key_N) << ""
                                                            << "NameEdit" << 0;
        QTest::newRow("the check box is given E") << false << int(Qt::Key_E) << "Nope"
                                                  << "Nope" << 0;
        QTest::newRow("a label with no control takes nothing") << false << int(Qt::Key_U) << "Under"
                                                               << "Under" << 0;
        QTest::newRow("a hidden button holds no letter") << false << int(Qt::Key_H) << "Here"
                                                         << "Here" << 0;
        QTest::newRow("a disabled button keeps its letter: nothing acts") << false << int(Qt::Key_D) << ""
                                                                          << "First" << 0;
        QTest::newRow("a group box: its checked radio button") << false << int(Qt::Key_G) << ""
                                                               << "Two" << 0;
        QTest::newRow("the check box after the group is given A") << false << int(Qt::Key_A) << "Gamma"
                                                                  << "Gamma" << 0;
        QTest::newRow("tab order: the page's control before the tab") << false << int(Qt::Key_T) << "Tango"
                                                                      << "Tango" << 0;
        QTest::newRow("a control on a hidden page holds no letter") << false << int(Qt::Key_P) << "PageLater"
                                                                    << "PageLater" << 0;
        QTest::newRow("areas: the tab before the page's control") << true << int(Qt::Key_T) << ""
                                                                  << "First" << 0;
        QTest::newRow("areas: a tab shows its page") << true << int(Qt::Key_O) << ""
                                                     << "First" << 1;
    }

    void actsOnItsOwner()
    {
        QFETCH(bool, withAreas);
        QFETCH(int, key);
        QFETCH(QString, pressed);
        QFETCH(QString, focus);
        QFETCH(int, page);

        SharedLetters window(withAreas);
        QVERIFY(Show(window));
        window.findChild<QWidget*>(QStringLiteral("First"))->setFocus();

        QStringList expected;
        for (int press = 0; press < 3; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
            if (!pressed.isEmpty())
                expected << pressed;
            QCOMPARE(window.pressed, expected);
            QCOMPARE(FocusName(), focus);
            QCOMPARE(window.pages->currentIndex(), page);
        }
    }

    // The check box is toggled once per press, not left to Qt's turn-taking.
    void togglesOncePerPress()
    {
        SharedLetters window(false);
        QVERIFY(Show(window));
        auto* under = window.findChild<QCheckBox*>(QStringLiteral("Under"));
        for (bool expected : {true, false, true}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier);
            QCOMPARE(under->isChecked(), expected);
        }
    }

    // The owners are made again when the widget tree or the page on show
    // changes, not on every press; a control added later is seen; the
    // captions show each control's own letter, none where it has none or is
    // disabled, and the letters follow a control the program hides.
    void followsTheWindow()
    {
        SharedLetters window(false);
        QVERIFY(Show(window));
        auto* dispatcher = window.findChild<AccessKeys*>();
        auto* first = window.findChild<QPushButton*>(QStringLiteral("First"));
        auto* later = window.findChild<QPushButton*>(QStringLiteral("Later"));
        QTRY_COMPARE(later->text(), QStringLiteral("Se&cond")); // S is First's
        QCOMPARE(first->text(), QStringLiteral("&Shared"));
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("Disabled"))->text(), QStringLiteral("Disabled"));
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("Done"))->text(), QStringLiteral("Done"));
        QStringList labels; // a label with no control to go to shows no letter
        for (const QLabel* label : window.findChildren<QLabel*>())
            labels << label->text();
        labels.sort();
        QCOMPARE(labels, (QStringList{QStringLiteral("&Name:"), QStringLiteral("Unlinked")}));
        const int made = dispatcher->Rebuilds();
        for (int press = 0; press < 3; ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        QCOMPARE(dispatcher->Rebuilds(), made);

        // Hidden, First gives up S, which Later's caption marks.
        first->hide();
        QTRY_COMPARE(later->text(), QStringLiteral("&Second"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        QCOMPARE(window.pressed.last(), QStringLiteral("Later"));
        first->show();
        QTRY_COMPARE(later->text(), QStringLiteral("Se&cond"));

        auto* added = new QPushButton(QStringLiteral("&Zulu"), &window);
        added->setGeometry(300, 10, 80, 24);
        added->show();
        bool clicked = false;
        connect(added, &QPushButton::clicked, this, [&clicked] { clicked = true; });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::AltModifier);
        QVERIFY(clicked);
        QVERIFY(dispatcher->Rebuilds() > made);

        const int shown = dispatcher->Rebuilds();
        window.pages->setCurrentIndex(1);
        QTRY_VERIFY(dispatcher->Rebuilds() > shown);
    }

    // A greyed control shows no underline and a press of its letter does
    // nothing; enabled again, it shows it and takes the press.
    void greyedControlShowsNoUnderline()
    {
        SharedLetters window(false);
        QVERIFY(Show(window));
        auto* disabled = window.findChild<QPushButton*>(QStringLiteral("Disabled"));
        QTRY_COMPARE(disabled->text(), QStringLiteral("Disabled"));
        disabled->setEnabled(true);
        QTRY_COMPARE(disabled->text(), QStringLiteral("&Disabled"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
        QCOMPARE(window.pressed, QStringList{QStringLiteral("Disabled")});
    }

    // A letter that nothing in the window owns is left alone; a press made
    // from code acts as the key does.
    void pressFromCode()
    {
        SharedLetters window(false);
        QVERIFY(Show(window));
        auto* dispatcher = window.findChild<AccessKeys*>();
        QVERIFY(dispatcher);
        QVERIFY(!dispatcher->Press(QKeySequence(Qt::ALT | Qt::Key_Z)));
        QVERIFY(!dispatcher->Press(QKeySequence(Qt::ALT | Qt::Key_D))); // disabled
        QVERIFY(window.pressed.isEmpty());
        QVERIFY(dispatcher->Press(QKeySequence(Qt::ALT | Qt::Key_U)));
        QCOMPARE(window.pressed, QStringList{QStringLiteral("Under")});
    }

    // A line of data (a ROM's folder "R&D") before a button shows its "&"
    // as it is: it marks no letter, takes none from the button after it and
    // is made the label of nothing.
    void dataTextKeepsItsAmpersand_data()
    {
        QTest::addColumn<bool>("elided");
        QTest::newRow("label marked as data") << false;
        QTest::newRow("elided line") << true;
    }
    void dataTextKeepsItsAmpersand()
    {
        QFETCH(bool, elided);
        const QString data = QStringLiteral("Folder: R&D, Tom & Jerry");
        QDialog window;
        auto* layout = new QVBoxLayout(&window);
        QLabel* line = nullptr;
        if (elided) {
            auto* elidedLine = new ElidedLabel(&window);
            elidedLine->SetFullText(data);
            line = elidedLine;
        } else {
            line = new QLabel(data, &window);
            AccessKeys::MarkAsData(line);
        }
        auto* remove = new QPushButton(QStringLiteral("&Delete"), &window);
        layout->addWidget(line);
        layout->addWidget(remove);
        window.resize(400, 80);
        int clicks = 0;
        connect(remove, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        auto* dispatcher = new AccessKeys(&window);
        QVERIFY(Show(window));

        const QList<AccessKeys::Letter> letters = dispatcher->Letters();
        QCOMPARE(letters.size(), 1);
        QCOMPARE(letters.first().object, remove);
        QCOMPARE(line->text(), data);
        QCOMPARE(line->buddy(), nullptr);
        QCOMPARE(remove->text(), QStringLiteral("&Delete"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
        QCOMPARE(clicks, 1);
    }
};

QTEST_MAIN(AccessKeysTest)
#include "test_access_keys.moc"
