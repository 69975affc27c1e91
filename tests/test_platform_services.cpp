// The process start, the application object and the string table.
#include "forms/StringTable.h"
#include "platform/QtPlatform.h"
#include "support/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lumarc;
using lumarc::test::ReadAll;
using lumarc::test::WriteAll;

Q_DECLARE_METATYPE(StringId)

namespace {

// Changes the current directory for one test.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const QString& path) : m_old(QDir::currentPath()) { QDir::setCurrent(path); }
    ~CurrentDirectory() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

} // namespace

class TestPlatformServices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startFailsForMissingOrNotExecutable();
    void startRunsProgramWithArgumentsInCurrentDirectory();
    void terminateEndsTheLoopOnceItRuns();
    void formattedStringsTakeTheArgumentLiterally_data();
    void formattedStringsTakeTheArgumentLiterally();
};

void TestPlatformServices::startFailsForMissingOrNotExecutable()
{
    QTemporaryDir dir;
    WriteAll(dir.filePath(u"KAVRO.EXE"_qs), "#!/bin/sh\nexit 0\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QtProcessStarter starter;
    QVERIFY(!starter.StartDetached(dir.filePath(u"missing/KAVRO.EXE"_qs), {}));
    QVERIFY(!starter.StartDetached(dir.filePath(u"KAVRO.EXE"_qs), {}));
    QVERIFY(!starter.StartDetached(dir.path(), {})); // a directory
    // A bare name is not looked up on the search path.
    const CurrentDirectory inside(dir.path());
    QVERIFY(!starter.StartDetached(u"sh"_qs, {u"-c"_qs, u"exit 0"_qs}));
}

void TestPlatformServices::startRunsProgramWithArgumentsInCurrentDirectory()
{
    QTemporaryDir programDir(QDir::tempPath() + u"/lumarc emu XXXXXX"_qs);
    QTemporaryDir workDir;
    const QString program = programDir.filePath(u"KAVRO.EXE"_qs);
    const QString out = workDir.filePath(u"out.txt"_qs);
    WriteAll(program,
             "#!/bin/sh\n"
             "pwd > \"$1.tmp\"\n"
             "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$1.tmp\"; done\n"
             "mv \"$1.tmp\" \"$1\"\n",
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const CurrentDirectory inside(workDir.path());
    QtProcessStarter starter;
    QVERIFY(starter.StartDetached(program, {out, u"-u"_qs, u"a b;$(touch x)"_qs}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    const QString expected = QDir(workDir.path()).canonicalPath() + u"\n["_qs + out + u"]\n[-u]\n[a b;$(touch x)]\n"_qs;
    QCOMPARE(QString::fromUtf8(ReadAll(out)), expected);
    QVERIFY(!QFile::exists(workDir.filePath(u"x"_qs))); // no shell saw the arguments
}

void TestPlatformServices::terminateEndsTheLoopOnceItRuns()
{
    QtApplication application;
    QCOMPARE(application.ExeName(), QCoreApplication::applicationFilePath());
    QVERIFY(!application.Terminated());
    application.Terminate(); // before the loop runs, as the start-up work may
    QVERIFY(application.Terminated());
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    QCOMPARE(QCoreApplication::exec(), 0);
}

void TestPlatformServices::formattedStringsTakeTheArgumentLiterally_data()
{
    QTest::addColumn<StringId>("id");
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("expected");
    QTest::newRow("scan code") << StringId::InvalidScanCode << "%s 1"
                               << "'%s 1' is not a valid scancode number.";
    QTest::newRow("empty") << StringId::InvalidScanCode << ""
                           << "'' is not a valid scancode number.";
    QTest::newRow("directory") << StringId::CreateDirectory << "/emu/%1/"
                               << "The directory '/emu/%1/' does not exist.\n\n Do you want to create it?";
    QTest::newRow("no parameter") << StringId::DeleteRegistryKeys << "x"
                                  << "Delete Lumarc Registry keys?";
}

void TestPlatformServices::formattedStringsTakeTheArgumentLiterally()
{
    QFETCH(StringId, id);
    QFETCH(QString, arg);
    QFETCH(QString, expected);
    QCOMPARE(FmtLoadStr(id, arg), expected);
}

QTEST_GUILESS_MAIN(TestPlatformServices)
#include "test_platform_services.moc"
