// Choosing a game in the program itself: the sanitizer build of lumarc on an
// X server of the test's own, driven by keys with xdotool and read through an
// accessibility bus of the test's own, with 10,000 ROM images in its Game
// Directory and a stand-in KAVRO.EXE that writes down its arguments. The
// Games window lists them all, a typed word narrows the rows as it is typed,
// and Enter starts the emulator on the first of them, which the recent list
// keeps.
#include "core/LaunchCommand.h"
#include "support/AccessibilityBus.h"
#include "support/Files.h"
#include "support/RealLumarc.h"
#include "support/RomImages.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#include <algorithm>

using namespace lumarc;
using namespace lumarc::test;

namespace {

constexpr int kFolders = 100;
constexpr int kPerFolder = 100;
constexpr int kRoms = kFolders * kPerFolder;
// Listing, reading and showing 10,000 ROMs the first time, in the sanitizer
// build, beside other tests.
constexpr int kFillMs = 60000;

const char* const kWords[] = {"SUPER", "STAR", "QUEST", "DRAGON", "CASTLE", "RACER", "KNIGHT", "WORLD", "ISLAND"};

// The library: 10,000 ROM images in 100 folders of the Game Directory;
// every thousandth title holds the word MOONLIGHT.
struct Library {
    struct Rom {
        QString path;
        QByteArray title;
    };
    QList<Rom> roms;
    explicit Library(const QString& folder)
    {
        roms.reserve(kRoms);
        for (int n = 0; n < kRoms; ++n) {
            const QByteArray number = QByteArray::number(n).rightJustified(4, '0');
            const QByteArray title = n % 1000 == 7
                ? "MOONLIGHT " + number
                : QByteArray(kWords[n % std::size(kWords)]) + ' ' + kWords[(n / 7) % std::size(kWords)] + ' ' + number;
            const QString path = QStringLiteral("%1/Collection %2/%3 (U).smc")
                                     .arg(folder)
                                     .arg(n / kPerFolder, 2, 10, QLatin1Char('0'))
                                     .arg(QString::fromLatin1(title).toLower());
            WriteRomImage(path, title);
            roms << Rom{path, title};
        }
    }
    // The ROMs whose title holds the word, in title order.
    QList<Rom> Titled(const QByteArray& word) const
    {
        QList<Rom> found;
        for (const Rom& rom : roms)
            if (rom.title.contains(word))
                found << rom;
        std::sort(found.begin(), found.end(), [](const Rom& a, const Rom& b) { return a.title < b.title; });
        return found;
    }
};

// The rows of a table, as the bus tells them (without reading the rows).
int RowCount(AccessibilityBus& bus, const AccessibleRef& table)
{
    QDBusMessage reply;
    QString error;
    if (!bus.Call(table, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                  {QStringLiteral("org.a11y.atspi.Table"), QStringLiteral("NRows")}, reply, error))
        return -1;
    return reply.arguments().value(0).value<QDBusVariant>().variant().toInt();
}

} // namespace

class GamesX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    void tenThousandRomsTypedAndPlayed()
    {
        AccessibilityBus bus;
        QVERIFY(bus.Started());
        RealLumarc lumarc;
        const QString log = lumarc.home.filePath("kavro-arguments.txt");
        WriteAll(lumarc.emu + "/KAVRO.EXE",
                 "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(log) + ".part' && mv '"
                     + QFile::encodeName(log) + ".part' '" + QFile::encodeName(log) + "'\n",
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // KAVRO.CFG names the folder in capitals, as the emulator writes its
        // values; on the disk its name is in lower case.
        WriteAll(lumarc.emu + "/KAVRO.CFG", "GameDirectory = ROMS\r\n");
        const Library library(lumarc.emu + "/roms");

        const AccessibleApp app = bus.StartProgram(lumarc);
        QVERIFY(!app.IsNull());
        const QString main = lumarc.WaitForWindow("Lumarc");
        QVERIFY(!main.isEmpty());
        QVERIFY(lumarc.Keys(main, {"alt+m"})); // "Ga&mes..."
        const QString games = lumarc.WaitForWindow("Games");
        QVERIFY2(!games.isEmpty(), lumarc.Failure("the Games window did not come").constData());

        // Its table and progress line on the bus, read without the rows.
        AccessibleNode window;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const AccessibleNode& node : app.ReadChildren(app.Root()))
                    if (node.name == "Games" && node.Showing())
                        window = node;
                return !window.IsNull();
            },
            kXWaitMs));
        AccessibleRef table;
        AccessibleRef progress;
        for (const AccessibleNode& node : app.ReadChildren(window.ref)) {
            if (node.role == ATSPI_ROLE_TABLE)
                table = node.ref;
            else if (node.name == "Progress")
                progress = node.ref;
        }
        QVERIFY2(!table.IsNull() && !progress.IsNull(), app.Failure("no table or progress line").constData());

        // The line is the label's description (its name is "Progress").
        const auto line = [&] {
            QString error;
            return bus.Read(progress, false, error).description;
        };
        const auto waitFor = [&](int rows, const QString& said, int ms) {
            return QTest::qWaitFor([&] { return RowCount(bus, table) == rows && line() == said; }, ms);
        };
        QVERIFY2(
            waitFor(kRoms, "10,000 ROMs.", kFillMs),
            app.Failure(QStringLiteral("not every ROM came: %1 rows, \"%2\"").arg(RowCount(bus, table)).arg(line()))
                .constData());

        // The filter box has the focus: the typed word narrows the rows.
        const QList<Library::Rom> moonlight = library.Titled("MOONLIGHT");
        QVERIFY(lumarc.Type(games, "moon"));
        QVERIFY2(waitFor(int(moonlight.size()), QStringLiteral("%1 of 10,000 ROMs.").arg(moonlight.size()), kXWaitMs),
                 app.Failure(QStringLiteral("the rows did not narrow: %1").arg(RowCount(bus, table))).constData());
        QVERIFY(lumarc.Type(games, "light 0007"));
        QVERIFY(waitFor(1, "1 of 10,000 ROMs.", kXWaitMs));

        QVERIFY(lumarc.Keys(games, {"Return"}));
        QVERIFY(lumarc.WaitForNoWindow("Games"));
        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(log); }, kXWaitMs),
                 lumarc.Failure("the emulator was not started").constData());
        const QString played = moonlight.first().path;
        QCOMPARE(ReadAll(log), ShortPathOf(played).toUtf8() + '\n');
        QVERIFY(!lumarc.WaitForWindow(played + " - Lumarc").isEmpty());

        QVERIFY(lumarc.Keys(main, {"Escape"}));
        QVERIFY(lumarc.EndedCleanly());
        const QByteArray registry = ReadAll(lumarc.RegistryPath()).replace("\r\n", "\n");
        QVERIFY2(registry.contains("[HKEY_CURRENT_USER\\Software\\Lumarc\\Recent]\n\"Count\"=\"1\"\n\"0\"=\""
                                   + played.toUtf8() + "\"\n"),
                 registry.constData());
        QVERIFY2(bus.Errors().isEmpty(), qPrintable(bus.Errors().join(u'\n')));
    }
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        GamesX11Test test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_games_x11.moc"
