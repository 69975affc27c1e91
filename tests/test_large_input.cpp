// The worst files a user can have: a KAVRO.CFG of a million lines, one with
// a 10 MB line, and 10,000 favourites. Each opens, works and ends in bounded
// time, and nothing the user did not edit changes.
#include "core/EmulatorSettings.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// Generous bounds: the test build runs under the sanitizers.
constexpr qint64 kOpenMs = 30000;
constexpr qint64 kApplyMs = 30000;

// Comments and unmanaged keys, with "VideoMode = 5" in the middle, written
// as Lumarc writes it, so that Apply only appends the other settings.
QByteArray ManyLines(int count)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * 24);
    for (int i = 0; i < count; ++i) {
        if (i == count / 2)
            bytes += "VideoMode = 5\r\n";
        else if (i % 10 == 0)
            bytes += "; comment " + QByteArray::number(i) + "\r\n";
        else
            bytes += "Unmanaged" + QByteArray::number(i) + " = " + QByteArray::number(i * 7) + "\r\n";
    }
    return bytes;
}

QByteArray OneHugeLine(qsizetype size)
{
    return "; before\r\nBlob = " + QByteArray(size, 'x') + "\r\nVideoMode = 5\r\n; after\r\n";
}

} // namespace

class LargeInputTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    void largeConfigFile_data()
    {
        QTest::addColumn<QByteArray>("original");
        QTest::newRow("1,000,000 lines") << ManyLines(1000000);
        QTest::newRow("a 10 MB line") << OneHugeLine(10 * 1000 * 1000);
    }
    void largeConfigFile()
    {
        QFETCH(QByteArray, original);
        MainWindow w;
        QTemporaryDir emulator;
        const QString cfg = emulator.filePath("KAVRO.CFG");
        WriteAll(cfg, original);
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", emulator.path());

        QElapsedTimer timer;
        timer.start();
        w.Start();
        QVERIFY2(timer.elapsed() < kOpenMs, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(w.Child<QRadioButton>("VideoModeItem5")->isChecked());
        QCOMPARE(w.Child<QComboBox>("Player1DeviceCombo")->currentIndex(), 1);

        // Apply asks before overwriting and keeps every byte it did not write.
        w.scripted.messageAnswers << MsgResult::Yes;
        timer.restart();
        w->ApplyButtonClick();
        QVERIFY2(timer.elapsed() < kApplyMs, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(w.scripted.AskedOf("MessageBox").size(), 1);
        const QByteArray saved = ReadAll(cfg);
        QVERIFY(saved.size() > original.size());
        QVERIFY(saved.left(original.size()) == original);
        const QList<QByteArray> appended = saved.mid(original.size()).split('\n');
        // The other settings, and the empty rest after the last CR LF.
        QCOMPARE(appended.size(), qsizetype(EmulatorSettingTable().size()));
        QVERIFY(!saved.mid(original.size()).contains("VideoMode"));

        timer.restart();
        w.End();
        QVERIFY(timer.elapsed() < kOpenMs);
        QVERIFY(w.scripted.unscripted.isEmpty());
    }

    void tenThousandFavourites()
    {
        MainWindow w;
        QTemporaryDir emulator;
        WriteAll(emulator.filePath("KAVRO.CFG"), "VideoMode = 2\r\n");

        QByteArray text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=\""
            + emulator.path().toUtf8()
            + "\"\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\r\n\"Count\"=\"10000\"\r\n";
        for (int i = 0; i < 10000; ++i)
            text += "\"" + QByteArray::number(i) + "\"=\"/roms/game " + QByteArray::number(i) + ".smc\"\r\n";
        WriteRegistryFile(w.scripted, text);

        QElapsedTimer timer;
        timer.start();
        w.Start();
        QVERIFY2(timer.elapsed() < kOpenMs, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(w.state.FavoriteList.size(), 10000);
        QCOMPARE(w.state.FavoriteList.last(), QStringLiteral("/roms/game 9999.smc"));
        QMenu* menu = w.Child<QMenu>("FavoritesMenu");
        timer.restart();
        menu->popup(w->mapToGlobal(QPoint(0, 0)));
        QVERIFY2(timer.elapsed() < kOpenMs, qPrintable(QString::number(timer.elapsed())));
        menu->hide();
        // The menu holds the first thousand and a page for each further
        // thousand; the last page ends with the last favourite.
        constexpr int kPage = 1000;
        QCOMPARE(menu->actions().size(), 2 + kPage + 1 + (10000 / kPage - 1));
        QMenu* last = menu->actions().last()->menu();
        QVERIFY(last);
        Q_EMIT last->aboutToShow();
        QCOMPARE(last->actions().size(), kPage);
        QCOMPARE(last->actions().last()->objectName(), QStringLiteral("Fave9999"));

        timer.restart();
        w.End();
        QVERIFY2(timer.elapsed() < kOpenMs, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey() + "\\Favorites", "Count"),
                 std::optional<QString>("10000"));
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey() + "\\Favorites", "9999"),
                 std::optional<QString>("/roms/game 9999.smc"));
    }
};

QTEST_MAIN(LargeInputTest)
#include "test_large_input.moc"
