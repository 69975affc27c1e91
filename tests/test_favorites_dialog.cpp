// The favourites dialog on its own: editing the working copy, the open dialog
// it asks, the ROM title of the selected entry, and how it ends.
#include "forms/dialogs/FFavorites.h"

#include "forms/RomOpenDialog.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"
#include "support/ScriptedPlatform.h"

#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {
QPushButton* Button(TFavoritesDialog& dialog, const char* name)
{
    auto* button = dialog.findChild<QPushButton*>(QLatin1String(name));
    if (!button)
        qFatal("no button %s", name);
    return button;
}

const QStringList kThree = {QStringLiteral("/roms/a.smc"), QStringLiteral("/roms/b.smc"),
                            QStringLiteral("/roms/c.smc")};

// Selects an entry the way the user does: a mouse click on its row.
void ClickEntry(TFavoritesDialog& dialog, int row)
{
    QListWidget* list = dialog.FaveListBox();
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// A ROM image fixture: `size` zero bytes with `title` written at offset 33216
// (as far as the file reaches).
QString WriteRom(const QTemporaryDir& dir, const QString& name, qint64 size, const QByteArray& title)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < title.size() && 33216 + i < size; ++i)
        bytes[33216 + i] = title[i];
    const QString path = dir.filePath(name);
    WriteAll(path, bytes);
    return path;
}
} // namespace

class TestFavoritesDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formLayout();
    void moveEntries_data();
    void moveEntries();
    void removeEntry();
    void addEntry_data();
    void addEntry();
    void addCancelled();
    void romTitle_data();
    void romTitle();
    void longPaths();
    void endsWith_data();
    void endsWith();
};

void TestFavoritesDialog::formLayout()
{
    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Favorites List"));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.FaveListBox()->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(Button(dialog, "OKBtn")->isDefault());
    // The list at the left, the buttons in a column to its right, the ROM's
    // title below the list (sizes: test_window_layouts).
    const QRect list = dialog.FaveListBox()->geometry();
    int above = list.top() - 1;
    for (const char* name : {"OKBtn", "CancelBtn", "AddBtn", "RemoveBtn", "UpBtn", "DownBtn"}) {
        const QRect button = Button(dialog, name)->geometry();
        QVERIFY2(button.left() > list.right() && button.top() > above, name);
        above = button.bottom();
    }
    QVERIFY(dialog.RomTitleLabel()->y() > list.bottom());

    // Tab order: the list, OK, Cancel, Add, Remove, Up, Down.
    const QList<QWidget*> order = {dialog.FaveListBox(),     Button(dialog, "OKBtn"),     Button(dialog, "CancelBtn"),
                                   Button(dialog, "AddBtn"), Button(dialog, "RemoveBtn"), Button(dialog, "UpBtn"),
                                   Button(dialog, "DownBtn")};
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    order.first()->setFocus();
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i]);
    }
    QCOMPARE(dialog.RomTitleLabel()->text(), QString());
    QCOMPARE(dialog.SelectedIndex(), -1);
}

void TestFavoritesDialog::moveEntries_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("selectedAfter");

    const QString a = kThree[0], b = kThree[1], c = kThree[2];
    QTest::newRow("up, third of three") << 2 << true << QStringList{a, c, b} << 1;
    QTest::newRow("up, second") << 1 << true << QStringList{b, a, c} << 0;
    QTest::newRow("up, first: nothing") << 0 << true << kThree << 0;
    QTest::newRow("up, no selection: nothing") << -1 << true << kThree << -1;
    QTest::newRow("down, first") << 0 << false << QStringList{b, a, c} << 1;
    QTest::newRow("down, last: nothing") << 2 << false << kThree << 2;
    QTest::newRow("down, no selection: nothing") << -1 << false << kThree << -1;
}

void TestFavoritesDialog::moveEntries()
{
    QFETCH(int, selected);
    QFETCH(bool, up);
    QFETCH(QStringList, expected);
    QFETCH(int, selectedAfter);

    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries(kThree);
    if (selected >= 0)
        ClickEntry(dialog, selected);
    const QString title = dialog.RomTitleLabel()->text();

    QTest::mouseClick(up ? Button(dialog, "UpBtn") : Button(dialog, "DownBtn"), Qt::LeftButton);
    QCOMPARE(dialog.Entries(), expected);
    QCOMPARE(dialog.SelectedIndex(), selectedAfter);
    // A move does not read the title again: the label still names the entry.
    QCOMPARE(dialog.RomTitleLabel()->text(), title);
    QVERIFY(scripted.asked.isEmpty());
}

void TestFavoritesDialog::removeEntry()
{
    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries(kThree);

    QTest::mouseClick(Button(dialog, "RemoveBtn"), Qt::LeftButton);
    QCOMPARE(dialog.Entries(), kThree);

    ClickEntry(dialog, 1);
    QCOMPARE(dialog.RomTitleLabel()->text(), kThree[1]); // missing file: its path
    QTest::mouseClick(Button(dialog, "RemoveBtn"), Qt::LeftButton);
    QCOMPARE(dialog.Entries(), (QStringList{kThree[0], kThree[2]}));
    QCOMPARE(dialog.SelectedIndex(), -1);
    QCOMPARE(dialog.RomTitleLabel()->text(), kThree[1]);

    // Nothing is selected now, so a second Remove does nothing.
    QTest::mouseClick(Button(dialog, "RemoveBtn"), Qt::LeftButton);
    QCOMPARE(dialog.Entries().size(), 2);

    // Removing the last entry leaves an empty list without a selection.
    dialog.SetEntries({kThree[0]});
    ClickEntry(dialog, 0);
    QTest::mouseClick(Button(dialog, "RemoveBtn"), Qt::LeftButton);
    QCOMPARE(dialog.Entries(), QStringList());
    QCOMPARE(dialog.SelectedIndex(), -1);
}

void TestFavoritesDialog::addEntry_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("startsAt");

    QTest::newRow("no selection") << -1 << QStringLiteral("/roms/new game.sfc") << QString();
    QTest::newRow("starts at the selected entry") << 1 << QStringLiteral("/roms/new.smc") << kThree[1];
    QTest::newRow("a path already in the list") << 0 << kThree[0] << kThree[0];
}

void TestFavoritesDialog::addEntry()
{
    QFETCH(int, selected);
    QFETCH(QString, chosen);
    QFETCH(QString, startsAt);

    ScriptedPlatform scripted;
    scripted.openAnswers << chosen;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries(kThree);
    if (selected >= 0)
        ClickEntry(dialog, selected);

    QTest::mouseClick(Button(dialog, "AddBtn"), Qt::LeftButton);
    const QList<lumarc::test::Asked> asked = scripted.AskedOf(QStringLiteral("OpenDialog"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].options, RomOpenDialogOptions());
    QCOMPARE(asked[0].value, startsAt);
    QCOMPARE(dialog.Entries(), kThree + QStringList{chosen});
    QCOMPARE(dialog.SelectedIndex(), selected);
}

void TestFavoritesDialog::addCancelled()
{
    ScriptedPlatform scripted;
    scripted.openAnswers << std::nullopt;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries(kThree);
    QTest::mouseClick(Button(dialog, "AddBtn"), Qt::LeftButton);
    QCOMPARE(scripted.AskedOf(QStringLiteral("OpenDialog")).size(), 1);
    QCOMPARE(dialog.Entries(), kThree);
}

void TestFavoritesDialog::romTitle_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const qint64 full = 33216 + 21 + 100;
    QTest::newRow("ten letters and eleven blanks")
        << full << QByteArray("SUPER GAME           ") << QStringLiteral("SUPER GAME           ");
    QTest::newRow("a zero byte ends the title") << full << QByteArray("ABC\0DEFGHIJ", 11) << QStringLiteral("ABC");
    QTest::newRow("bytes are not translated")
        << full << QByteArray("CAF\xE9 \x01X") << QStringLiteral("CAF\u00E9 \u0001X");
    QTest::newRow("half-width katakana") << full << QByteArray("\xB1\xB2\xB3\xB4 SUPER JAPAN")
                                         << QStringLiteral("\uFF71\uFF72\uFF73\uFF74 SUPER JAPAN");
    QTest::newRow("the platform's 8-bit text") << full
                                               << QByteArray("\x93"
                                                             "DEMO\x94\x99 \x80"
                                                             "5\x85\x81")
                                               << QStringLiteral("\u201CDEMO\u201D\u2122 \u20AC5\u2026?");
    QTest::newRow("a file that ends inside the title")
        << qint64(33216 + 5) << QByteArray("HELLO WORLD") << QStringLiteral("HELLO");
    QTest::newRow("a 100-byte file") << qint64(100) << QByteArray("IGNORED") << QString();
    QTest::newRow("a file of exactly 33216 bytes") << qint64(33216) << QByteArray() << QString();
}

void TestFavoritesDialog::romTitle()
{
    QFETCH(qint64, size);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString rom = WriteRom(dir, QStringLiteral("game.smc"), size, bytes);
    const QString missing = dir.filePath(QStringLiteral("gone away.smc"));

    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries({missing, rom});
    ClickEntry(dialog, 1);
    QCOMPARE(dialog.RomTitleLabel()->text(), expected);
    QCOMPARE(dialog.RomTitleLabel()->textFormat(), Qt::PlainText);
    // A screen reader reads the title as shown.
    QCOMPARE(dialog.RomTitleLabel()->accessibleDescription(), expected);

    // A missing file shows its own path; selecting by keyboard reads it too.
    dialog.FaveListBox()->setFocus();
    QTest::keyClick(dialog.FaveListBox(), Qt::Key_Up);
    QCOMPARE(dialog.SelectedIndex(), 0);
    QCOMPARE(dialog.RomTitleLabel()->text(), missing);
}

// A path wider than the list is scrolled to, not cut off, wherever it stands
// in the list; each entry's tooltip is its whole path.
void TestFavoritesDialog::longPaths()
{
    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    const QString longPath = QStringLiteral("/home/player/roms/") + QString(30, u'x') + QStringLiteral("/end.smc");
    QStringList entries = kThree;
    entries.insert(1, longPath);
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries(entries);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QListWidget* list = dialog.FaveListBox();
    const int longWidth = list->fontMetrics().horizontalAdvance(longPath);
    QVERIFY(longWidth > list->viewport()->width());
    QTRY_VERIFY(list->horizontalScrollBar()->isVisible());
    QVERIFY(list->visualItemRect(list->item(1)).width() >= longWidth);
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    QVERIFY(list->visualItemRect(list->item(1)).left() + longWidth <= list->viewport()->width());

    const auto tooltipAt = [&](int row) {
        QToolTip::hideText();
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tooltipAt(1), longPath);
    QCOMPARE(tooltipAt(2), kThree[1]);

    // Without the long path nothing is wider than the list; one added by Add
    // is scrolled to again.
    dialog.SelectIndex(1);
    QTest::mouseClick(Button(dialog, "RemoveBtn"), Qt::LeftButton);
    QTRY_VERIFY(!list->horizontalScrollBar()->isVisible());
    scripted.openAnswers << longPath;
    QTest::mouseClick(Button(dialog, "AddBtn"), Qt::LeftButton);
    QCOMPARE(dialog.Entries().last(), longPath);
    QTRY_VERIFY(list->horizontalScrollBar()->isVisible());
}

void TestFavoritesDialog::endsWith_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");

    QTest::newRow("OK") << QStringLiteral("ok") << int(QDialog::Accepted);
    QTest::newRow("Enter presses the default button") << QStringLiteral("enter") << int(QDialog::Accepted);
    QTest::newRow("Cancel") << QStringLiteral("cancel") << int(QDialog::Rejected);
    QTest::newRow("Escape") << QStringLiteral("escape") << int(QDialog::Rejected);
    QTest::newRow("the close box") << QStringLiteral("close") << int(QDialog::Rejected);
}

void TestFavoritesDialog::endsWith()
{
    QFETCH(QString, how);
    QFETCH(int, result);

    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TFavoritesDialog dialog(platform, kAppTitle);
    dialog.SetEntries(kThree);
    ExpectWindow<TFavoritesDialog> expected([&](TFavoritesDialog& active) {
        QCOMPARE(&active, &dialog);
        if (how == QLatin1String("ok"))
            QTest::mouseClick(Button(dialog, "OKBtn"), Qt::LeftButton);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(Button(dialog, "CancelBtn"), Qt::LeftButton);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(dialog.FaveListBox(), Qt::Key_Return);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
    });
    QCOMPARE(dialog.exec(), result);
    QVERIFY2(expected.Done(), expected.Failure());
    // Ending the dialog leaves the working copy for the caller to read.
    QCOMPARE(dialog.Entries(), kThree);
}

QTEST_MAIN(TestFavoritesDialog)
#include "test_favorites_dialog.moc"
