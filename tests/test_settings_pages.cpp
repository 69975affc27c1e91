// The General, Display, Input and Sound pages: the questions of Read and
// Apply, the value rules of the controls, and bytes that nobody edited.
#include "core/ConfigLines.h"
#include "core/Errors.h"
#include "core/TextEdge.h"
#include "forms/pages/DisplayPage.h"
#include "forms/pages/GeneralPage.h"
#include "forms/pages/InputPage.h"
#include "forms/pages/SoundPage.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// The main window without start-up, and a directory for KAVRO.CFG.
struct Window : MainWindow {
    // Each window gets a new directory that is deleted with it, so no test finds the KAVRO.CFG of
    // another.
    QTemporaryDir temp;

    Window() { Build(); }
    QLineEdit* Edit(const char* name) { return Child<QLineEdit>(name); }
    void SetDirectory(const QString& directory) { form->UseKavroDir(directory); }
    QString Cfg() const { return temp.filePath("KAVRO.CFG"); }
};

// The control of each setting that a page shows, as the page binds it.
const SettingBinding* BindingOf(const TMainForm& form, const EmulatorSetting& row)
{
    for (const SettingsPage* page : form.Pages())
        for (const auto& binding : page->Bindings().All())
            if (&binding->Setting() == &row)
                return binding.get();
    return nullptr;
}

// The settings the pages show, with a value for each that no other setting
// of the round holds: the largest of its range not taken by a setting
// before it (and not 0 or 1, which the check boxes hold), for an edit box a
// text of its key. The check boxes: 1 for the one the round ticks, else 0.
QByteArray ValueInRound(const EmulatorSetting& row, const EmulatorSetting* ticked)
{
    if (row.kind == SettingKind::Text)
        return QByteArray(row.key).toUpper() + "-HERE";
    if (row.least == 0 && row.most == 1)
        return &row == ticked ? "1" : "0";
    QList<qint32> taken{0, 1};
    for (const EmulatorSetting& before : EmulatorSettingTable()) {
        if (&before == &row)
            break;
        if (before.kind == SettingKind::Number)
            taken << ValueInRound(before, ticked).toInt();
    }
    for (qint32 value = row.most; value >= row.least; --value)
        if (!taken.contains(value))
            return QByteArray::number(value);
    return QByteArray::number(row.most);
}

// Sets the control as the player would.
void SetControl(const SettingBinding& binding, const QByteArray& value)
{
    const QList<QObject*> controls = binding.Controls();
    if (auto* check = qobject_cast<QCheckBox*>(controls.first()))
        check->setChecked(value == "1");
    else if (auto* spin = qobject_cast<QSpinBox*>(controls.first()))
        spin->setValue(value.toInt());
    else if (auto* combo = qobject_cast<QComboBox*>(controls.first()))
        combo->setCurrentIndex(value.toInt());
    else if (qobject_cast<QRadioButton*>(controls.first()))
        static_cast<QRadioButton*>(controls.at(value.toInt()))->setChecked(true);
    else
        static_cast<QLineEdit*>(controls.first())->setText(QString::fromLatin1(value));
}

// What the control shows.
QByteArray ControlValue(const SettingBinding& binding)
{
    const QList<QObject*> controls = binding.Controls();
    if (auto* check = qobject_cast<QCheckBox*>(controls.first()))
        return check->isChecked() ? "1" : "0";
    if (auto* spin = qobject_cast<QSpinBox*>(controls.first()))
        return QByteArray::number(spin->value());
    if (auto* combo = qobject_cast<QComboBox*>(controls.first()))
        return QByteArray::number(combo->currentIndex());
    if (qobject_cast<QRadioButton*>(controls.first())) {
        for (qsizetype item = 0; item < controls.size(); ++item)
            if (static_cast<QRadioButton*>(controls.at(item))->isChecked())
                return QByteArray::number(item);
        return "none";
    }
    return static_cast<QLineEdit*>(controls.first())->text().toLatin1();
}

// The rows the pages show: all but the lists, which dialogs edit.
QList<const EmulatorSetting*> ShownRows()
{
    QList<const EmulatorSetting*> rows;
    for (const EmulatorSetting& row : EmulatorSettingTable())
        if (row.kind != SettingKind::List)
            rows << &row;
    return rows;
}

} // namespace

namespace {

// The question of the Apply button before it overwrites the file.
QString OverwriteQuestion(const QString& file)
{
    return "The file '" + file
        + "' already exists.\n\n Do you want to overwrite it?\n\nYes: the lines listed in the details are written; "
          "every other line of the file stays as it is.\nNo: nothing is written; the changes stay in the window.";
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
        QTest::newRow("no directory, No")
            << "none"
            << "/new" << QList<MsgResult>{MsgResult::No} << QStringList{dirMissing} << false;
        QTest::newRow("no directory, Yes, no file, No") << "none"
                                                        << "/new" << QList<MsgResult>{MsgResult::Yes, MsgResult::No}
                                                        << QStringList{dirMissing, fileMissing} << false;
        QTest::newRow("no directory, Yes, Yes") << "none"
                                                << "/new" << QList<MsgResult>{MsgResult::Yes, MsgResult::Yes}
                                                << QStringList{dirMissing, fileMissing} << true;
        QTest::newRow("two levels missing")
            << "none"
            << "/a/b" << QList<MsgResult>{MsgResult::Yes} << QStringList{dirMissing, notCreated} << false;
        // Nothing to create: it is said what stands there.
        QTest::newRow("a file, not a directory")
            << "file"
            << "/new" << QList<MsgResult>{} << QStringList{"\"{path}\" is a file, not a folder: it holds no KAVRO.CFG."}
            << false;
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
            QCOMPARE(a.text, QString(texts.at(i)).replace("{dir}", shownDir).replace("{path}", directory));
            QCOMPARE(a.caption, QString("Lumarc"));
            const bool failure = a.text.contains("could not be created") || a.text.contains("not a folder");
            // A folder is not made by Enter alone.
            const bool folder = a.text.startsWith("The directory");
            QCOMPARE(a.buttons, failure ? MsgButtons::Ok : folder ? MsgButtons::YesNoDefaultNo : MsgButtons::YesNo);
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
        // The directory exists, so one answer is enough, for the question about the file.
        w.scripted.messageAnswers = {MsgResult::Yes};
        w->ReadConfigButtonClick();
        // Read creates the file but writes no settings into it. The entries shown below are
        // defaults for missing keys.
        QCOMPARE(ReadAll(w.Cfg()), QByteArray());
        QCOMPARE(w.Child<QComboBox>("Player1DeviceCombo")->currentText(), QString("Keyboard"));
        QCOMPARE(w.Child<QComboBox>("Player2DeviceCombo")->currentText(), QString("Disable"));
        QCOMPARE(w.Child<QComboBox>("CopyMethodCombo")->currentText(), QString("Normal"));
    }

    // A KAVRO.CFG that is a link to nothing: Read does not offer to make it,
    // Apply asks nothing; both say where it points, and the link stays.
    void danglingLinkIsSaidNotReplaced()
    {
        Window w;
        w.SetDirectory(w.temp.path());
        const QString target = w.temp.filePath("moved/KAVRO.CFG");
        QVERIFY(QFile::link(target, w.Cfg()));
        const QString cause = QStringLiteral("It is a link to \"%1\", which does not exist.").arg(target);
        for (const auto& action : {&TMainForm::ReadConfigButtonClick, &TMainForm::ApplyButtonClick}) {
            try {
                ((*w.form).*action)();
                QFAIL("a link to nothing was taken for a file");
            } catch (const FileOpenError& error) {
                QCOMPARE(error.Message(), QStringLiteral("Cannot open file \"%1\". %2").arg(w.Cfg(), cause));
            }
        }
        QVERIFY(w.scripted.asked.isEmpty());
        QCOMPARE(QFileInfo(w.Cfg()).symLinkTarget(), target);
        QVERIFY(!QFileInfo::exists(target));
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
        QCOMPARE(w.scripted.asked.at(0).text, OverwriteQuestion(w.Cfg()));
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
            QCOMPARE(a.text, OverwriteQuestion(w.Cfg()));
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
        // The directory has no KAVRO.CFG yet, so no question comes and no answer is queued.
        w->ApplyButtonClick();
        ConfigLineList saved;
        saved.LoadFromFile(w.Cfg());
        QCOMPARE(saved.GetInt("Player1Device", -1), 1);
        // Set by nobody in this test: the 0 is the value the settings start with.
        QCOMPARE(saved.GetInt("Player2Device", -1), 0);
        QCOMPARE(saved.GetInt("CopyMethod", -1), 2);
    }

    // Directory values that are not UTF-8 go back byte for byte unless edited.
    void directoryBytes()
    {
        Window w;
        w.SetDirectory(w.temp.path());
        // The byte E4 before "ve" and the lone FF are not valid UTF-8. A hexadecimal escape runs
        // on over any hex digits that follow, so a changed name must not put one right after it.
        WriteAll(w.Cfg(), "SaveDirectory = C:\\Spiele\\S\xe4ve\r\nGameDirectory = ROMS\\\xff\r\n");
        w->ReadConfigButtonClick();
        // Invalid UTF-8 is shown as Latin-1. The upper-casing reaches the ASCII letters only, so
        // E4 stays.
        QCOMPARE(w.Edit("SaveDirEdit")->text(), QString::fromLatin1("C:\\SPIELE\\S\xe4VE")); // values read upper-cased
        w.Edit("GameDirEdit")->setText(QString::fromUtf8("ROMS\\\xc3\xa9"));

        w.scripted.messageAnswers = {MsgResult::Yes};
        w->ApplyButtonClick();
        ConfigLineList saved;
        saved.LoadFromFile(w.Cfg());
        // This edit was not touched, so the single byte E4 goes back. Encoded from the text as
        // UTF-8 it would have become C3 A4.
        QCOMPARE(saved.GetValue("SaveDirectory", {}), QByteArray("C:\\SPIELE\\S\xe4VE"));
        // The new text was typed by the user and is stored as UTF-8, whatever the old bytes were.
        QCOMPARE(saved.GetValue("GameDirectory", {}), QByteArray("ROMS\\\xc3\xa9"));
    }

    void textEdge_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << QByteArray("C:\\GAMES") << QString("C:\\GAMES");
        QTest::newRow("UTF-8") << QByteArray("Sp\xc3\xa4ter") << QString::fromUtf8("Sp\xc3\xa4ter");
        QTest::newRow("Latin-1") << QByteArray("Sp\xe4ter") << QString::fromLatin1("Sp\xe4ter");
        // C3 opens a sequence of two bytes and the second is missing, so the whole value is read
        // as Latin-1 and gives three characters.
        QTest::newRow("cut UTF-8 sequence") << QByteArray("ab\xc3") << QString::fromLatin1("ab\xc3");
        // A decoder that dropped the mark would lose three bytes when the value goes back.
        QTest::newRow("byte order mark kept") << QByteArray("\xef\xbb\xbfx") << QString(QChar(0xfeff)) + u'x';
    }
    void textEdge()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(TextFromBytes(bytes), shown);
        // The second argument is the value as it was read. While the text still matches it, those
        // bytes are returned and nothing is encoded again.
        QCOMPARE(BytesFromText(shown, bytes), bytes);                        // unedited: the same bytes
        // One added character changes the encoding of the whole value: the E4 of the Latin-1 row
        // comes out as C3 A4.
        QCOMPARE(BytesFromText(shown + "/", bytes), (shown + "/").toUtf8()); // edited: UTF-8
    }

    // A Read throws away unapplied edits of the command line, once asked.
    void readRestoresTheCommittedCommandLine()
    {
        Window w;
        w.SetDirectory(w.temp.path());
        WriteAll(w.Cfg(), "");
        w.state.LauncherCmdLine = "-c";
        w->ReadConfigButtonClick();
        QCOMPARE(w.Edit("KAVROCmdLineEdit")->text(), QString("-c"));
        w.Edit("KAVROCmdLineEdit")->setText("-c -d");
        w.scripted.messageAnswers = {MsgResult::Yes}; // asked first: Yes drops them
        w->ReadConfigButtonClick();
        QCOMPARE(w.Edit("KAVROCmdLineEdit")->text(), QString("-c"));
    }

    // Each setting goes to its own key and comes back to its own control:
    // in every round one check box is ticked and the other settings hold
    // values that no other setting holds, so any two settings swapped in
    // either direction show. Every row of the settings table takes part.
    void everySettingHasItsOwnControlAndKey_data()
    {
        QTest::addColumn<int>("ticked"); // the row of the check box ticked
        const auto table = EmulatorSettingTable();
        for (int i = 0; i < int(table.size()); ++i)
            if (table[size_t(i)].kind == SettingKind::Number && table[size_t(i)].most == 1)
                QTest::newRow(table[size_t(i)].key) << i;
    }

    void everySettingHasItsOwnControlAndKey()
    {
        QFETCH(int, ticked);
        const EmulatorSetting* tickedRow = &EmulatorSettingTable()[size_t(ticked)];
        Window w;
        w.SetDirectory(w.temp.path());

        // Each row the pages show has one control; the lists have none.
        for (const EmulatorSetting& row : EmulatorSettingTable())
            QVERIFY2(bool(BindingOf(*w.form, row)) == (row.kind != SettingKind::List), row.key);
        qsizetype bound = 0;
        for (const SettingsPage* page : w->Pages())
            bound += qsizetype(page->Bindings().All().size());
        QCOMPARE(bound, ShownRows().size());

        // From the controls to the file.
        for (const EmulatorSetting* row : ShownRows())
            SetControl(*BindingOf(*w.form, *row), ValueInRound(*row, tickedRow));
        w->ApplyButtonClick();
        ConfigLineList saved;
        saved.LoadFromFile(w.Cfg());
        for (const EmulatorSetting* row : ShownRows()) {
            const qsizetype at = saved.FindKey(row->key);
            QVERIFY2(at >= 0, row->key);
            QCOMPARE(saved.Line(at).toByteArray(), QByteArray(row->key) + " = " + ValueInRound(*row, tickedRow));
        }

        // From the file to the controls, after setting them all otherwise.
        for (const EmulatorSetting* row : ShownRows())
            SetControl(*BindingOf(*w.form, *row), row->kind == SettingKind::Text ? "" : row->most == 1 ? "1" : "0");
        QByteArray file;
        for (const EmulatorSetting* row : ShownRows())
            file += QByteArray(row->key) + " = " + ValueInRound(*row, tickedRow) + "\r\n";
        WriteAll(w.Cfg(), file);
        w.scripted.messageAnswers = {MsgResult::Yes}; // the controls' changes are dropped
        w->ReadConfigButtonClick();
        for (const EmulatorSetting* row : ShownRows())
            QVERIFY2(ControlValue(*BindingOf(*w.form, *row)) == ValueInRound(*row, tickedRow), row->key);
    }

    // Each page on its own: every setting it binds is shown and taken back
    // as it is; a value its control cannot show (below or past its range) is
    // taken back as it is until the player changes the control.
    void pageKeepsWhatItCannotShow_data()
    {
        QTest::addColumn<QString>("page");
        for (const char* page : {"general", "display", "input", "sound"})
            QTest::newRow(page) << page;
    }

    void pageKeepsWhatItCannotShow()
    {
        QFETCH(QString, page);
        ScriptedPlatform scripted;
        std::unique_ptr<SettingsPage> shown;
        if (page == "general")
            shown = std::make_unique<GeneralPage>(scripted, kAppTitle);
        else if (page == "display")
            shown = std::make_unique<DisplayPage>(scripted, kAppTitle);
        else if (page == "input")
            shown = std::make_unique<InputPage>(scripted, kAppTitle);
        else
            shown = std::make_unique<SoundPage>(scripted, kAppTitle);
        QVERIFY(!shown->Bindings().All().empty());
        QSignalSpy changed(shown.get(), &SettingsPage::Changed);
        for (const auto& binding : shown->Bindings().All()) {
            const EmulatorSetting& row = binding->Setting();
            if (row.kind != SettingKind::Number)
                continue;
            for (const qint32 value : {row.least, row.most, row.least - 1, row.most + 1, qint32(-1), qint32(256)}) {
                EmulatorSettingsRecord settings;
                settings.*row.number = value;
                shown->ShowSettings(settings);
                EmulatorSettingsRecord taken = settings;
                shown->TakeSettings(taken);
                QVERIFY2(taken.*row.number == value, row.key);
                QVERIFY(changed.isEmpty());
                // The player picks another value of the range: it is taken.
                const qint32 other = ControlValue(*binding) == QByteArray::number(row.least) ? row.most : row.least;
                SetControl(*binding, QByteArray::number(other));
                QVERIFY2(!changed.isEmpty(), row.key);
                changed.clear();
                shown->TakeSettings(taken);
                QVERIFY2(taken.*row.number == other, row.key);
            }
        }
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
        QTest::newRow("a flag of -1") << QByteArray("AutoFrameSkip = -1") << "AutoFrameSkipCheck"
                                      << QByteArray("AutoFrameSkip = 1");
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
        // The name exists but cannot be opened as a file, which works the same for any user,
        // unlike taking away read permission.
        QVERIFY(QDir().mkdir(w.Cfg())); // a directory where the file should be
        w.state.ConfigLines.Assign({"untouched"});
        QVERIFY_THROWS_EXCEPTION(FileOpenError, w->ReadConfigButtonClick());
        // The old lines are still there, so Read must not empty the list before the file has been
        // opened.
        QCOMPARE(w.state.ConfigLines.Lines(), QList<QByteArray>{"untouched"});
    }
};

// Creates the QApplication that the windows need and runs the private slots as tests.
QTEST_MAIN(SettingsPagesTest)
#include "test_settings_pages.moc"
