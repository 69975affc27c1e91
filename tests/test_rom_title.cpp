#include "core/RomTitle.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;

class TestRomTitle : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // A file of `size` bytes (0xAA filler) with `title` at the title offset.
    QString MakeRom(const QString& name, qint64 size, const QByteArray& title)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        QByteArray bytes(size, char(0xAA));
        bytes.replace(kRomTitleOffset, qMin<qint64>(title.size(), qMax<qint64>(0, size - kRomTitleOffset)),
                      title.left(qMax<qint64>(0, size - kRomTitleOffset)));
        file.write(bytes);
        return path;
    }

private Q_SLOTS:
    void title_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        const qint64 big = kRomTitleOffset + 4096;
        QTest::newRow("blanks kept") << big << QByteArray("SUPER GAME           ") << "SUPER GAME           ";
        QTest::newRow("cut at zero byte") << big << QByteArray("ABC\0XYZ", 7) << "ABC";
        QTest::newRow("zero first") << big << QByteArray("\0ABC", 4) << "";
        QTest::newRow("21 bytes only") << big << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ") << "ABCDEFGHIJKLMNOPQRSTU";
        QTest::newRow("bytes as Latin-1") << big << QByteArray("\xe9\xff\x01\x7f") + QByteArray(17, 'x')
                                          << QString::fromLatin1("\xe9\xff\x01\x7f") + QString(17, u'x');
        QTest::newRow("file ends within title") << kRomTitleOffset + 5 << QByteArray("HELLO WORLD") << "HELLO";
        QTest::newRow("file ends at offset") << kRomTitleOffset << QByteArray() << "";
        QTest::newRow("tiny file") << qint64(100) << QByteArray() << "";
        QTest::newRow("empty file") << qint64(0) << QByteArray() << "";
    }

    void title()
    {
        QFETCH(qint64, size);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        const QString path = MakeRom(QStringLiteral("rom.smc"), size, bytes);
        QVERIFY(!path.isEmpty());
        QCOMPARE(ReadRomTitle(path), title);
    }

    void unreadableFileGivesItsPath()
    {
        const QString missing = m_dir.filePath("no such dir/GAME.SMC");
        QCOMPARE(ReadRomTitle(missing), missing);
    }

    // Only the title is read: a 4 GB (sparse) image answers at once.
    void hugeFileIsNotReadWhole()
    {
        const QString path = MakeRom(QStringLiteral("huge.smc"), kRomTitleOffset + 21, QByteArray("HUGE\0", 5));
        QFile file(path);
        QVERIFY(file.resize(qint64(4) << 30));
        file.close();
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(ReadRomTitle(path), QStringLiteral("HUGE"));
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    }
};

QTEST_APPLESS_MAIN(TestRomTitle)
#include "test_rom_title.moc"
