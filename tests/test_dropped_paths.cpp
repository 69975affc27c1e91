// Which of a drop's URLs name local files and folders, and the paths taken:
// only file URLs of this machine with an absolute path, never a relative
// path (it would depend on the working directory) nor another host's file.
#include "core/DroppedPaths.h"
#include "support/Files.h"

#include <QDir>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;

class TestDroppedPaths : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // "@" in a URL stands for the fixture directory (an absolute path).
    QUrl Url(QString text) const { return QUrl(text.replace(u'@', m_dir.path())); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        test::WriteAll(m_dir.filePath(QStringLiteral("a.smc")), {});
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("roms")));
        // Relative paths would find the fixture's entries.
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }

    void paths_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("file");   // relative to the fixture; empty: none taken
        QTest::addColumn<QString>("folder"); // the same
        const auto row = [](const char* name, const char* url, const char* file, const char* folder) {
            QTest::newRow(name) << QString::fromUtf8(url) << QString::fromUtf8(file) << QString::fromUtf8(folder);
        };

        row("file", "file://@/a.smc", "a.smc", "");
        row("folder with a slash", "file://@/roms/", "", "roms");
        row("dots cleaned", "file://@/roms/../a.smc", "a.smc", "");
        row("escaped", "file://@/%61.smc", "a.smc", "");
        row("localhost", "file://localhost@/a.smc", "a.smc", "");
        row("LOCALHOST", "file://LOCALHOST@/roms", "", "roms");
        row("another host", "file://elsewhere@/a.smc", "", "");
        row("another host named like a folder", "file://tmp/", "", "");
        row("relative file", "file:a.smc", "", "");
        row("relative folder", "file:roms", "", "");
        row("the working directory", "file:.", "", "");
        row("Qt's resources", "file::///..", "", "");
        row("missing", "file://@/b.smc", "", "");
        row("a NUL in the name", "file://@/a.smc%00.txt", "", "");
        row("web address", "https://example.org@/a.smc", "", "");
    }

    void paths()
    {
        QFETCH(QString, url);
        QFETCH(QString, file);
        QFETCH(QString, folder);
        const QList<QUrl> urls{Url(url)};
        const auto taken = [this](const QString& entry) {
            return entry.isEmpty() ? QStringList() : QStringList{m_dir.filePath(entry)};
        };
        QCOMPARE(LocalFiles(urls), taken(file));
        QCOMPARE(LocalFolders(urls), taken(folder));
    }

    void thisMachinesName()
    {
        const QString name = QSysInfo::machineHostName();
        if (name.isEmpty() || name.compare(u"localhost", Qt::CaseInsensitive) == 0)
            QSKIP("this machine has no name of its own");
        QCOMPARE(LocalFiles({Url(QStringLiteral("file://%1@/a.smc").arg(name))}),
                 QStringList{m_dir.filePath(QStringLiteral("a.smc"))});
    }

    void order()
    {
        const QList<QUrl> urls{Url("file://@/roms"), Url("file:a.smc"), Url("file://@/a.smc"), Url("file://@/roms/"),
                               Url("file://@/a.smc")};
        const QString a = m_dir.filePath(QStringLiteral("a.smc"));
        const QString roms = m_dir.filePath(QStringLiteral("roms"));
        QCOMPARE(LocalFiles(urls), (QStringList{a, a}));
        QCOMPARE(LocalFolders(urls), (QStringList{roms, roms}));
    }
};

QTEST_APPLESS_MAIN(TestDroppedPaths)
#include "test_dropped_paths.moc"
