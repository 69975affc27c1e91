// The letters of every window of the program, on every page of the main
// window, and of its menus: no two controls mark the same letter as their
// forms have it (a control added with a letter that another one has fails
// here, naming both), a marked letter acts on something, no two controls
// have the same key, and every control that marks a letter or is given one
// has one while a letter of its caption is free.
// The main window's own controls (menus, toolbar, tabs, Apply) keep their
// letters on every page.
#include "support/MainWindowFixture.h"
#include "widgets/AccessKeys.h"

#include <QAction>
#include <QMap>
#include <QMenu>
#include <QSet>
#include <QTabWidget>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

QString KeyText(const QKeySequence& key) { return key.toString(QKeySequence::PortableText); }

// The keys that a caption's letters and digits would be.
QList<QKeySequence> CaptionKeys(const QString& caption)
{
    QList<QKeySequence> keys;
    for (const QChar c : caption) {
        const QChar upper = c.toUpper();
        if ((upper >= u'A' && upper <= u'Z') || (upper >= u'0' && upper <= u'9'))
            keys << QKeySequence(Qt::ALT | Qt::Key(upper.unicode()));
    }
    return keys;
}

// What is wrong with the letters of one window as it is now.
QStringList LetterFaults(const QList<AccessKeys::Letter>& letters)
{
    QStringList faults;
    QMap<QString, QStringList> designed; // key -> controls that mark it
    QMap<QString, QStringList> given;    // key -> controls that have it
    QSet<QKeySequence> held;
    for (const AccessKeys::Letter& letter : letters) {
        if (!letter.takesPress) {
            if (!letter.designed.isEmpty())
                faults
                    << QStringLiteral("%1 marks %2, which acts on nothing").arg(letter.name, KeyText(letter.designed));
            continue;
        }
        if (!letter.designed.isEmpty())
            designed[KeyText(letter.designed)] << letter.name;
        if (!letter.key.isEmpty()) {
            given[KeyText(letter.key)] << letter.name;
            held.insert(letter.key);
        }
    }
    for (auto it = designed.cbegin(); it != designed.cend(); ++it)
        if (it.value().size() > 1)
            faults << QStringLiteral("%1 is marked by %2").arg(it.key(), it.value().join(QStringLiteral(", ")));
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        if (it.value().size() > 1)
            faults << QStringLiteral("%1 is the key of %2").arg(it.key(), it.value().join(QStringLiteral(", ")));
    for (const AccessKeys::Letter& letter : letters) {
        if (!letter.takesPress || !letter.wantsLetter || !letter.key.isEmpty())
            continue;
        QStringList free;
        for (const QKeySequence& key : CaptionKeys(letter.caption))
            if (!held.contains(key))
                free << KeyText(key);
        if (!free.isEmpty())
            faults << QStringLiteral("%1 has no letter, though %2 is free").arg(letter.name, free.first());
    }
    return faults;
}

QString Listing(const QList<AccessKeys::Letter>& letters)
{
    QStringList lines;
    for (const AccessKeys::Letter& letter : letters)
        lines << QStringLiteral("  %1 \"%2\": %3").arg(letter.name, letter.caption, KeyText(letter.key));
    return lines.join(u'\n');
}

AccessKeys* KeysOf(QWidget* window) { return window->findChild<AccessKeys*>(QString(), Qt::FindDirectChildrenOnly); }

int PageCount()
{
    ProgramWindow main(QStringLiteral("main"));
    return Child<QTabWidget>(main.window, QStringLiteral("PageControl"))->count();
}

} // namespace

class TestAccessKeyLetters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    void noTwoControlsOneLetter_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("page");
        const int pages = PageCount();
        for (const QString& name : ProgramWindow::Names()) {
            if (name == u"main") {
                for (int page = 0; page < pages; ++page)
                    QTest::addRow("main, page %d", page) << name << page;
            } else {
                QTest::newRow(qPrintable(name)) << name << -1;
            }
        }
    }

    void noTwoControlsOneLetter()
    {
        QFETCH(QString, window);
        QFETCH(int, page);
        ProgramWindow shown(window);
        if (page >= 0)
            Child<QTabWidget>(shown.window, QStringLiteral("PageControl"))->setCurrentIndex(page);
        shown.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.window));
        AccessKeys* keys = KeysOf(shown.window);
        QVERIFY(keys);
        const QList<AccessKeys::Letter> letters = keys->Letters();
        const QStringList faults = LetterFaults(letters);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n') + u'\n' + Listing(letters)));
    }

    // Within each menu, no two items mark the same letter: Qt only moves
    // between such items and runs none.
    void menuItemsOwnLetters()
    {
        ProgramWindow shown(QStringLiteral("main"));
        QStringList faults;
        const QList<QMenu*> menus = shown.window->findChildren<QMenu*>();
        QVERIFY(!menus.isEmpty());
        for (const QMenu* menu : menus) {
            QMap<QString, QStringList> marked;
            for (const QAction* item : menu->actions())
                if (!item->isSeparator() && item->isVisible())
                    if (const QKeySequence key = QKeySequence::mnemonic(item->text()); !key.isEmpty())
                        marked[KeyText(key)] << item->text();
            for (auto it = marked.cbegin(); it != marked.cend(); ++it)
                if (it.value().size() > 1)
                    faults << QStringLiteral("%1: %2 is marked by %3")
                                  .arg(menu->objectName(), it.key(), it.value().join(QStringLiteral(", ")));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The menu titles, the toolbar, the tabs, Apply and Cancel have the same
    // letters whichever page is on show.
    void fixedLettersOnEveryPage()
    {
        ProgramWindow shown(QStringLiteral("main"));
        auto* pages = Child<QTabWidget>(shown.window, QStringLiteral("PageControl"));
        shown.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.window));
        QMap<QString, QString> first;
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            QMap<QString, QString> fixed;
            for (const AccessKeys::Letter& letter : KeysOf(shown.window)->Letters())
                if (!letter.onPage)
                    fixed.insert(letter.name, KeyText(letter.key));
            QVERIFY(fixed.contains(QStringLiteral("File")));
            QCOMPARE(fixed.value(QStringLiteral("File")), QStringLiteral("Alt+F"));
            if (page == 0)
                first = fixed;
            QCOMPARE(fixed, first);
        }
    }
};

QTEST_MAIN(TestAccessKeyLetters)
#include "test_access_key_letters.moc"
