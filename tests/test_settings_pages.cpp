// The General, Display, Input and Sound pages: the questions of Read and
// Apply, the value rules of the controls, and bytes that nobody edited.
#include "core/ConfigLines.h"
#include "core/Errors.h"
#include "core/TextEdge.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// The main window without start-up, and a directory for KAVRO.CFG.
struct Window : MainWindow {
    QTemporaryDir temp;

    Window() { Build(); }
    QLineEdit* Edit(const char* name) { return Child<QLineEdit>(name); }
    void SetDirectory(const QString& directory) { Edit("KavroDirEdit")->setText(directory); }
    QString Cfg() const { return temp.filePath("KAVRO.CFG"); }
};


// Each setting that the pages show, with the control that shows it: the
// check boxes, and the others with a value that no other setting holds.
// Radio groups are named by the stem of their items.
enum class Kind { Check, Spin, Combo, Radio, Edit };
struct Shown {
    const char* key;
    Kind kind;
    const char* control;
    const char* value; // "" for the check boxes: the round decides
};
const Shown kShown[] = {
    {"FrameSkip", Kind::Spin, "FrameSkipSpin", "8"},
    {"AutoFrameSkip", Kind::Check, "AutoFrameSkipCheck", ""},
    {"Player1Device", Kind::Combo, "Player1DeviceCombo", "4"},
    {"Player2Device", Kind::Combo, "Player2DeviceCombo", "5"},
    {"Execute", Kind::Spin, "ExecuteSpin", "150"},
    {"VideoMode", Kind::Radio, "VideoModeItem", "6"},
    {"Sound", Kind::Check, "SoundCheck", ""},
    {"SoundRate", Kind::Radio, "SoundRateItem", "3"},
    {"Stereo", Kind::Check, "StereoCheck", ""},
    {"GUIDisable", Kind::Check, "DisableGUICheck", ""},
    {"Scanlines", Kind::Check, "ScanlinesCheck", ""},
    {"Interpolation", Kind::Check, "InterpolationCheck", ""},
    {"EnterSkip", Kind::Check, "EnterSkipCheck", ""},
    {"Force8bit", Kind::Check, "Force8bitCheck", ""},
    {"SaveDirectory", Kind::Edit, "SaveDirEdit", "SAVES-HERE"},
    {"GameDirectory", Kind::Edit, "GameDirEdit", "GAMES-THERE"},
    {"CopyMethod", Kind::Combo, "CopyMethodCombo", "2"},
    {"NewGfx", Kind::Check, "NewGfxCheck", ""},
};

// The value of the setting in a round in which only the check box of that
// key is ticked.
QByteArray ValueInRound(const Shown& shown, const QByteArray& ticked)
{
    if (shown.kind == Kind::Check)
        return shown.key == ticked ? "1" : "0";
    return shown.value;
}

void SetControl(const MainWindow& w, const Shown& shown, const QByteArray& value)
{
    switch (shown.kind) {
    case Kind::Check:
        w.Child<QCheckBox>(shown.control)->setChecked(value == "1");
        break;
    case Kind::Spin:
        w.Child<QSpinBox>(shown.control)->setValue(value.toInt());
        break;
    case Kind::Combo:
        w.Child<QComboBox>(shown.control)->setCurrentIndex(value.toInt());
        break;
    case Kind::Radio:
        w.Child<QRadioButton>(shown.control + QString::fromLatin1(value))->setChecked(true);
        break;
    case Kind::Edit:
        w.Child<QLineEdit>(shown.control)->setText(QString::fromLatin1(value));
        break;
    }
}

QByteArray ControlValue(const MainWindow& w, const Shown& shown)
{
    switch (shown.kind) {
    case Kind::Check:
        return w.Child<QCheckBox>(shown.control)->isChecked() ? "1" : "0";
    case Kind::Spin:
        return QByteArray::number(w.Child<QSpinBox>(shown.control)->value());
    case Kind::Combo:
        return QByteArray::number(w.Child<QComboBox>(shown.control)->currentIndex());
    case Kind::Radio:
        for (int item = 0; item < 8; ++item) {
            const auto* radio = w.form->findChild<QRadioButton*>(shown.control + QString::number(item));
            if (radio && radio->isChecked())
                return QByteArray::number(item);
        }
        return "none";
    case Kind::Edit:
        return w.Child<QLineEdit>(shown.control)->text().toLatin1();
    }
    return {};
}

} // namespace

class SettingsPagesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    // Every question of Read, with its text, caption, buttons and icon, and
    // what the answers leave behind. "{dir}" stands for the directory with
    // its trailing "/".
    void readQuestions_data()
    {
        QTest::addColumn<QString>("place"); // what the directory names
        QTest::addColumn<QString>("typed"); // "{base}" + what the user typed after it
        QTest::addColumn<QList<MsgResult>>("answers");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("read");
        const QString dirMissing = "The directory '{dir}' does not exist.\n\n Do you want to create it?";
        const QString notCreated = "The directory '{dir}' could not be created.";
        const QString fileMissing = "The file '{dir}KAVRO.CFG' does not exist.\n\nDo you want to create it?";
        QTest::newRow("no directory, No") << "none"
                                          << "/new" << QList<MsgResult>{MsgResult::No} << QStringList{dirMissing} << false;
        QTest::newRow("no directory, Yes, no file, No")
            << "none"
            << "/new" << QList<MsgResult>{MsgResult::Yes, MsgResult::No} << QStringList{dirMissing, fileMissing} << false;
        QTest::newRow("no directory, Yes, Yes")
            << "none"
            << "/new" << QList<MsgResult>{MsgResult::Yes, MsgResult::Yes} << QStringList{dirMissing, fileMissing} << true;
        QTest::newRow("two levels missing")
            << "none"
            << "/a/b" << QList<MsgResult>{MsgResult::Yes} << QStringList{dirMissing, notCreated} << false;
        QTest::newRow("a file, not a directory")
            << "file"
            << "/new" << QList<MsgResult>{MsgResult::Yes} << QStringList{dirMissing, notCreated} << false;
        QTest::newRow("no file, No") << "dir"
                                     << "/new" << QList<MsgResult>{MsgResult::No} << QStringList{fileMissing} << false;
        QTest::newRow("typed with a trailing slash")
            << "dir"
            << "/new/" << QList<MsgResult>{MsgResult::No} << QStringList{fileMissing} << false;
        QTest::newRow("file present") << "cfg"
                                      << "/new" << QList<MsgResult>{} << QStringList{} << true;
    }
    void readQuestions()
    {
        QFETCH(QString, place);
        QFETCH(QString, typed);
        QFETCH(QList<MsgResult>, answers);
        QFETCH(QStringList, texts);
        QFETCH(bool, read);
        Window w;
        const QString base = w.temp.path();
        const QString directory = base + "/new";
        if (place == "file")
            WriteAll(directory, "not a directory");
        if (place == "dir" || place == "cfg")
            QVERIFY(QDir().mkdir(directory));
        if (place == "cfg")
            WriteAll(directory + "/KAVRO.CFG", "Player1Device = 4\r\n");
        w.SetDirectory(base + typed);
        w.scripted.messageAnswers = answers;
        w.state.ConfigLines.Assign({"untouched"});

        w->ReadConfigButtonClick();

        const QString shownDir = base + (typed.endsWith('/') ? typed : typed + "/");
        QCOMPARE(w.scripted.asked.size(), texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const Asked& a = w.scripted.asked.at(i);
            QCOMPARE(a.text, QString(texts.at(i)).replace("{dir}", shownDir));
            QCOMPARE(a.caption, QString("Lumarc"));
            const bool failure = a.text.contains("could not be created");
            QCOMPARE(a.buttons, failure ? MsgButtons::Ok : MsgButtons::YesNo);
            QCOMPARE(a.icon, failure ? MsgIcon::Error : MsgIcon::Question);
        }
        QVERIFY(w.scripted.unscripted.isEmpty());
        QCOMPARE(w->findChild<QLineEdit*>("KavroDirEdit")->text(), base + typed);
        if (read) {
            QVERIFY(QFileInfo::exists(directory + "/KAVRO.CFG"));
            QVERIFY(w.state.ConfigLines.Lines() != QList<QByteArray>{"untouched"});
        } else {
            QCOMPARE(w.state.ConfigLines.Lines(), QList<QByteArray>{"untouched"});
            QCOMPARE(w.Child<QComboBox>("Player1DeviceCombo")->currentIndex(), -1);
        }
    }

    // A file created empty by Read shows every default.
    void createdFileShowsTheDefaults()
    {
        Window w;
        w.SetDirectory(w.temp.path());
        w.scripted.messageAnswers = {MsgResult::Yes};
        w->ReadConfigButtonClick();
        QCOMPARE(ReadAll(w.Cfg()), QByteArray());
        QCOMPARE(w.Child<QComboBox>("Player1DeviceCombo")->currentText(), QString("Keyboard"));
        QCOMPARE(w.Child<QComboBox>("Player2DeviceCombo")->currentText(), QString("Disable"));
        QCOMPARE(w.Child<QComboBox>("CopyMethodCombo")->currentText(), QString("Normal"));
    }

    // With an empty emulator directory, Read and Apply both use the
    // program's own directory; the edit stays empty.
    void emptyDirectoryMeansTheProgramDirectory()
    {
        Window w;
        w.scripted.exeName = w.temp.filePath("lumarc");
        WriteAll(w.Cfg(), "; mine\r\nStereo = 1\r\n");
        w->ReadConfigButtonClick();
        QVERIFY(w.scripted.asked.isEmpty());
        QVERIFY(w.Child<QCheckBox>("StereoCheck")->isChecked());
        QCOMPARE(w.Edit("KavroDirEdit")->text(), QString());

        w.Child<QCheckBox>("StereoCheck")->setChecked(false);
        w.scripted.messageAnswers = {MsgResult::Yes};
        w->ApplyButtonClick();
        QCOMPARE(w.scripted.AskedOf("MessageBox").size(), 1);
        QCOMPARE(w.scripted.asked.at(0).text,
                 "The file '" + w.Cfg() + "' already exists.\n\n Do you want to overwrite it?");
        ConfigLineList saved;
        saved.LoadFromFile(w.Cfg());
        QCOMPARE(saved.Lines().value(0), QByteArray("; mine"));
        QCOMPARE(saved.GetInt("Stereo", -1), 0);
    }

    void applyOverwriteQuestion_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QList<MsgResult>>("answers");
        QTest::newRow("existing file, No") << true << QList{MsgResult::No};
        QTest::newRow("existing file, Yes") << true << QList{MsgResult::Yes};
        QTest::newRow("no file") << false << QList<MsgResult>{};
    }
    void applyOverwriteQuestion()
    {
        QFETCH(bool, exists);
        QFETCH(QList<MsgResult>, answers);
        Window w;
        w.SetDirectory(w.temp.path());
        const QByteArray original = "VideoMode = 2\r\n";
        w.state.LauncherCmdLine = "-c";
        if (exists) {
            WriteAll(w.Cfg(), original);
            w->ReadConfigButtonClick(); // Apply writes into a file only lines read from it
        } else {
            w.state.ConfigLines.SetText(original);
        }
        const EmulatorSettingsRecord settingsBefore = w.state.EmulatorSettings;
        w.Child<QRadioButton>("VideoModeItem6")->setChecked(true);
        w.Edit("KAVROCmdLineEdit")->setText("-c -d");
        w.scripted.messageAnswers = answers;

        w->ApplyButtonClick();

        QCOMPARE(w.scripted.asked.size(), exists ? 1 : 0);
        if (exists) {
            const Asked& a = w.scripted.asked.at(0);
            QCOMPARE(a.text, "The file '" + w.Cfg() + "' already exists.\n\n Do you want to overwrite it?");
            QCOMPARE(a.caption, QString("Lumarc"));
            QCOMPARE(a.buttons, MsgButtons::YesNo);
            QCOMPARE(a.icon, MsgIcon::Question);
        }
        if (answers == QList{MsgResult::No}) {
            QCOMPARE(ReadAll(w.Cfg()), original);
            QCOMPARE(w.state.LauncherCmdLine, QString("-c"));
            QVERIFY(w.state.EmulatorSettings == settingsBefore);
            QCOMPARE(w.state.ConfigLines.Lines(), QList<QByteArray>{"VideoMode = 2"});
        } else {
            ConfigLineList saved;
            saved.LoadFromFile(w.Cfg());
            QCOMPARE(saved.GetInt("VideoMode", -1), 6);
            QCOMPARE(w.state.LauncherCmdLine, QString("-c -d"));
        }
    }

    // Values out of a control's range: a check box shows 1 only, a radio
    // group its last item, a list no selection; each is kept as the file has
    // it until the player changes the control.
    void valueRules()
    {
        Window w;
        w.SetDirectory(w.temp.path());
        WriteAll(w.Cfg(),
                 "Scanlines = 2\r\nAutoFrameSkip = 1\r\nVideoMode = 9\r\nSoundRate = 6\r\n"
                 "Player1Device = 9\r\nPlayer2Device = 6\r\nCopyMethod = 200\r\nExecute = 77\r\n"
                 "FrameSkip = 4\r\n");
        w->ReadConfigButtonClick();

        QVERIFY(!w.Child<QCheckBox>("ScanlinesCheck")->isChecked());
        QVERIFY(w.Child<QCheckBox>("AutoFrameSkipCheck")->isChecked());
        QVERIFY(w.Child<QRadioButton>("VideoModeItem7")->isChecked());
        QCOMPARE(w.Child<QRadioButton>("VideoModeItem7")->text(), QString("512x384x65536 VESA2"));
        QVERIFY(w.Child<QRadioButton>("SoundRateItem3")->isChecked());
        QCOMPARE(w.Child<QComboBox>("Player1DeviceCombo")->currentIndex(), -1);
        QCOMPARE(w.Child<QComboBox>("Player2DeviceCombo")->currentText(), QString("Sidewinder Joypad"));
        QCOMPARE(w.Child<QComboBox>("CopyMethodCombo")->currentIndex(), -1);
        QCOMPARE(w.Edit("Percent2ExecEdit")->text(), QString("77"));
        QCOMPARE(w.Edit("FrameSkipEdit")->text(), QString("4"));

        w.scripted.messageAnswers = {MsgResult::Yes};
        w->ApplyButtonClick();
        ConfigLineList saved;
        saved.LoadFromFile(w.Cfg());
        QCOMPARE(saved.GetInt("Scanlines", -1), 2);
        QCOMPARE(saved.GetInt("VideoMode", -1), 9);
        QCOMPARE(saved.GetInt("SoundRate", -1), 6);
        QCOMPARE(saved.GetInt("Player1Device", -1), 9); // no selection: the value read
        QCOMPARE(saved.GetInt("CopyMethod", -1), 200);
        QCOMPARE(saved.GetInt("Execute", -1), 77);
        QCOMPARE(saved.GetInt("FrameSkip", -1), 4);
    }

    // Before any Read the lists have no selection: Apply stores the values
    // the settings hold, never -1.
    void applyBeforeAnyReadKeepsListValues()
    {
        Window w;
        w.SetDirectory(w.temp.path());
        w.state.EmulatorSettings.Player1Device = 1;
        w.state.EmulatorSettings.CopyMethod = 2;
        w->ApplyButtonClick();
        ConfigLineList saved;
        saved.LoadFromFile(w.Cfg());
        QCOMPARE(saved.GetInt("Player1Device", -1), 1);
        QCOMPARE(saved.GetInt("Player2Device", -1), 0);
        QCOMPARE(saved.GetInt("CopyMethod", -1), 2);
    }

    // Directory values that are not UTF-8 go back byte for byte unless edited.
    void directoryBytes()
    {
        Window w;
        w.SetDirectory(w.temp.path());
        WriteAll(w.Cfg(), "SaveDirectory = C:\\Spiele\\S\xe4ve\r\nGameDirectory = ROMS\\\xff\r\n");
        w->ReadConfigButtonClick();
        QCOMPARE(w.Edit("SaveDirEdit")->text(), QString::fromLatin1("C:\\SPIELE\\S\xe4VE")); // values read upper-cased
        w.Edit("GameDirEdit")->setText(QString::fromUtf8("ROMS\\\xc3\xa9"));

        w.scripted.messageAnswers = {MsgResult::Yes};
        w->ApplyButtonClick();
        ConfigLineList saved;
        saved.LoadFromFile(w.Cfg());
        QCOMPARE(saved.GetValue("SaveDirectory", {}), QByteArray("C:\\SPIELE\\S\xe4VE"));
        QCOMPARE(saved.GetValue("GameDirectory", {}), QByteArray("ROMS\\\xc3\xa9"));
    }

    void textEdge_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << QByteArray("C:\\GAMES") << QString("C:\\GAMES");
        QTest::newRow("UTF-8") << QByteArray("Sp\xc3\xa4ter") << QString::fromUtf8("Sp\xc3\xa4ter");
        QTest::newRow("Latin-1") << QByteArray("Sp\xe4ter") << QString::fromLatin1("Sp\xe4ter");
        QTest::newRow("cut UTF-8 sequence") << QByteArray("ab\xc3") << QString::fromLatin1("ab\xc3");
        QTest::newRow("byte order mark kept") << QByteArray("\xef\xbb\xbfx") << QString(QChar(0xfeff)) + u'x';
    }
    void textEdge()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(TextFromBytes(bytes), shown);
        QCOMPARE(BytesFromText(shown, bytes), bytes);                        // unedited: the same bytes
        QCOMPARE(BytesFromText(shown + "/", bytes), (shown + "/").toUtf8()); // edited: UTF-8
    }

    // A Read throws away unapplied edits of the command line.
    void readRestoresTheCommittedCommandLine()
    {
        Window w;
        w.SetDirectory(w.temp.path());
        WriteAll(w.Cfg(), "");
        w.state.LauncherCmdLine = "-c";
        w->ReadConfigButtonClick();
        QCOMPARE(w.Edit("KAVROCmdLineEdit")->text(), QString("-c"));
        w.Edit("KAVROCmdLineEdit")->setText("-c -d");
        w->ReadConfigButtonClick();
        QCOMPARE(w.Edit("KAVROCmdLineEdit")->text(), QString("-c"));
    }

    // Each setting goes to its own key and comes back to its own control:
    // in every round one check box is ticked and the other settings hold
    // values that no other setting holds, so any two settings swapped in
    // either direction show.
    void everySettingHasItsOwnControlAndKey_data()
    {
        QTest::addColumn<QByteArray>("ticked");
        for (const Shown& shown : kShown) {
            if (shown.kind == Kind::Check)
                QTest::newRow(shown.key) << QByteArray(shown.key);
        }
    }

    void everySettingHasItsOwnControlAndKey()
    {
        QFETCH(QByteArray, ticked);
        Window w;
        w.SetDirectory(w.temp.path());

        // From the controls to the file.
        for (const Shown& shown : kShown)
            SetControl(w, shown, ValueInRound(shown, ticked));
        w->ApplyButtonClick();
        ConfigLineList saved;
        saved.LoadFromFile(w.Cfg());
        for (const Shown& shown : kShown) {
            const qsizetype at = saved.FindKey(shown.key);
            QVERIFY2(at >= 0, shown.key);
            QCOMPARE(saved.Line(at).toByteArray(), QByteArray(shown.key) + " = " + ValueInRound(shown, ticked));
        }

        // From the file to the controls, after clearing them all.
        for (const Shown& shown : kShown)
            SetControl(w, shown, shown.kind == Kind::Radio ? "0" : shown.kind == Kind::Edit ? "" : "1");
        QByteArray file;
        for (const Shown& shown : kShown)
            file += QByteArray(shown.key) + " = " + ValueInRound(shown, ticked) + "\r\n";
        WriteAll(w.Cfg(), file);
        w->ReadConfigButtonClick();
        for (const Shown& shown : kShown)
            QVERIFY2(ControlValue(w, shown) == ValueInRound(shown, ticked), shown.key);
    }

    // A value a control cannot show, read from the file, is no change: the
    // caption has no mark, closing asks nothing, Apply leaves its line as
    // it is and its details do not list it. Once the player changes the
    // control, Apply writes the control's value.
    void valueAControlCannotShow_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QByteArray>("changed"); // the player's value, and the line Apply then writes
        QTest::newRow("a flag of 2") << QByteArray("stereo=2") << "StereoCheck" << QByteArray("Stereo = 1");
        QTest::newRow("past 8 bits") << QByteArray("Execute = 256") << "ExecuteSpin" << QByteArray("Execute = 70");
        QTest::newRow("past the spinner")
            << QByteArray("FrameSkip = 999") << "FrameSkipSpin" << QByteArray("FrameSkip = 3");
        QTest::newRow("a flag of -1")
            << QByteArray("AutoFrameSkip = -1") << "AutoFrameSkipCheck" << QByteArray("AutoFrameSkip = 1");
        QTest::newRow("past the last item")
            << QByteArray("VideoMode = $FFFFFFFF") << "VideoModeItem0" << QByteArray("VideoMode = 0");
        QTest::newRow("a list without the item")
            << QByteArray("Player1Device = 9") << "Player1DeviceCombo" << QByteArray("Player1Device = 2");
    }

    void valueAControlCannotShow()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, control);
        QFETCH(QByteArray, changed);
        Window w;
        w.SetDirectory(w.temp.path());
        const QByteArray original = "; head\r\n" + line + "\r\n; tail\r\n";
        WriteAll(w.Cfg(), original);
        w->ReadConfigButtonClick();
        QVERIFY(!w->HasUnappliedChanges());
        QVERIFY(!w->isWindowModified());

        w.scripted.messageAnswers = {MsgResult::Yes};
        w->ApplyButtonClick();
        QCOMPARE(w.scripted.AskedOf("MessageBox").size(), 1);
        // No detail line names the key (as "Line 2: Key = ..." or replaced).
        const QString key = QString::fromLatin1(line.left(line.indexOf('=')).trimmed());
        const QString details = w.scripted.asked.at(0).details;
        QVERIFY2(!details.contains(QRegularExpression(QStringLiteral("(^|\\s)%1\\s*=").arg(key),
                                                      QRegularExpression::CaseInsensitiveOption)),
                 qPrintable(details));
        ConfigLineList saved;
        saved.LoadFromFile(w.Cfg());
        QCOMPARE(saved.Lines().mid(0, 3), (QList<QByteArray>{"; head", line, "; tail"}));

        // The player's change is a change, and Apply writes it.
        const QByteArray value = changed.mid(changed.indexOf('=') + 2);
        QObject* shown = w.form->findChild<QObject*>(control);
        if (auto* check = qobject_cast<QCheckBox*>(shown))
            check->click();
        else if (auto* spin = qobject_cast<QSpinBox*>(shown))
            spin->setValue(value.toInt());
        else if (auto* combo = qobject_cast<QComboBox*>(shown))
            combo->setCurrentIndex(value.toInt());
        else
            static_cast<QRadioButton*>(shown)->click();
        QVERIFY(w->isWindowModified());
        w.scripted.messageAnswers = {MsgResult::Yes};
        w->ApplyButtonClick();
        saved.LoadFromFile(w.Cfg());
        QCOMPARE(saved.Lines().mid(0, 3), (QList<QByteArray>{"; head", changed, "; tail"}));
        QVERIFY(!w->isWindowModified());
    }

    // An edit box takes the longest value a file may hold: a value longer
    // than an edit box's usual limit (32767) is shown whole and goes back
    // whole.
    void longValuesStayWhole()
    {
        Window w;
        w.SetDirectory(w.temp.path());
        const QByteArray longDirectory = "C:\\" + QByteArray(40000, 'D');
        WriteAll(w.Cfg(), "SaveDirectory = " + longDirectory + "\r\n");
        w->ReadConfigButtonClick();
        QCOMPARE(w.Edit("SaveDirEdit")->text().size(), longDirectory.size());
        QVERIFY(!w->HasUnappliedChanges());
        w.Edit("GameDirEdit")->setText(QString(40000, u'G'));
        QCOMPARE(w.Edit("GameDirEdit")->text().size(), 40000);
        w.scripted.messageAnswers = {MsgResult::Yes};
        w->ApplyButtonClick();
        ConfigLineList saved;
        saved.LoadFromFile(w.Cfg());
        QCOMPARE(saved.GetValue("SaveDirectory", {}), longDirectory);
        QCOMPARE(saved.GetValue("GameDirectory", {}), QByteArray(40000, 'G'));
        for (const char* edit : {"KavroDirEdit", "KAVROCmdLineEdit"})
            QVERIFY(w.Edit(edit)->maxLength() > 64 * 1024 * 1024);
    }

    // A KAVRO.CFG that cannot be read: the error ends Read and nothing changes.
    void unreadableFileChangesNothing()
    {
        Window w;
        w.SetDirectory(w.temp.path());
        QVERIFY(QDir().mkdir(w.Cfg())); // a directory where the file should be
        w.state.ConfigLines.Assign({"untouched"});
        QVERIFY_THROWS_EXCEPTION(FileOpenError, w->ReadConfigButtonClick());
        QCOMPARE(w.state.ConfigLines.Lines(), QList<QByteArray>{"untouched"});
    }
};

QTEST_MAIN(SettingsPagesTest)
#include "test_settings_pages.moc"
