// The Qt dialogs behind the platform interfaces, driven for real: message
// boxes, the input box, the ROM open dialog and the folder chooser.
#include "forms/RomOpenDialog.h"
#include "platform/QtPlatform.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace lumarc;
using namespace lumarc::test;

// Opens the Qt message box, input box, ROM open dialog and folder chooser through the program's
// own wrapper classes and answers them as a user would. A dialog test first sets up an
// ExpectWindow with a callback and only then makes the blocking call, because that call returns
// only once the callback has closed the dialog. The callback copies what the dialog shows into
// locals of the test, and these are compared after the call has returned. The ROM filter test
// opens no window and matches names against the filter's patterns. The two metatype declarations
// let the enums be columns of the message box table.
Q_DECLARE_METATYPE(MsgButtons)
Q_DECLARE_METATYPE(MsgIcon)

class TestPlatformDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row, so the two names must be changed together.
    void messageBoxShowsAndAnswers_data();
    void messageBoxShowsAndAnswers();
    void showMessageIsPlain();
    void boxesGoWithTheirOwner();
    void inputBoxAnswers_data();
    void inputBoxAnswers();
    void romFilterMatchesAnyCase_data();
    void romFilterMatchesAnyCase();
    void openDialogStartsAtFileAndReturnsFullPath();
    void openDialogCancelKeepsFileName();
    void folderChooserPreselectsExistingDirectory();
    void folderChooserReportsMissingDirectory();
    void folderChooserRefusesFiles();
};

void TestPlatformDialogs::messageBoxShowsAndAnswers_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<MsgButtons>("buttons");
    QTest::addColumn<MsgIcon>("icon");
    // Zero can stand for Escape because no real button of QMessageBox has that value.
    QTest::addColumn<int>("press"); // a QMessageBox::StandardButton, or 0 for Escape
    QTest::addColumn<MsgResult>("answer");
    QTest::addColumn<int>("qtButtons");
    QTest::addColumn<int>("qtIcon");

    QTest::newRow("yes") << "Lumarc" << MsgButtons::YesNo << MsgIcon::Question << int(QMessageBox::Yes)
                         << MsgResult::Yes << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::Question);
    QTest::newRow("no, no icon") << "Lumarc" << MsgButtons::YesNo << MsgIcon::None << int(QMessageBox::No)
                                 << MsgResult::No << int(QMessageBox::Yes | QMessageBox::No)
                                 << int(QMessageBox::NoIcon);
    // Escape has to answer No: of Yes and No, Qt takes the single button with the No role as the
    // one Escape presses.
    QTest::newRow("escape on yes/no") << "Lumarc" << MsgButtons::YesNo << MsgIcon::None << 0 << MsgResult::No
                                      << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::NoIcon);
    QTest::newRow("ok, error") << "Lumarc" << MsgButtons::Ok << MsgIcon::Error << int(QMessageBox::Ok) << MsgResult::Ok
                               << int(QMessageBox::Ok) << int(QMessageBox::Critical);
    QTest::newRow("cancel, warning") << "Lumarc" << MsgButtons::OkCancel << MsgIcon::Warning << int(QMessageBox::Cancel)
                                     << MsgResult::Cancel << int(QMessageBox::Ok | QMessageBox::Cancel)
                                     << int(QMessageBox::Warning);
    // An empty caption must reach the box as it is, with no other title put in its place.
    QTest::newRow("empty caption") << "" << MsgButtons::Ok << MsgIcon::None << int(QMessageBox::Ok) << MsgResult::Ok
                                   << int(QMessageBox::Ok) << int(QMessageBox::NoIcon);
}

void TestPlatformDialogs::messageBoxShowsAndAnswers()
{
    QFETCH(QString, caption);
    QFETCH(MsgButtons, buttons);
    QFETCH(MsgIcon, icon);
    QFETCH(int, press);
    QFETCH(MsgResult, answer);
    QFETCH(int, qtButtons);
    QFETCH(int, qtIcon);

    // The tags make Qt's automatic text format take this for rich text, and the line breaks and
    // leading space would be lost in it too.
    const QString text = QStringLiteral("The file '<b>x</b>' already exists.\n\n Do you want to overwrite it?");
    QString seenTitle, seenText;
    // Starting at -1 keeps a callback that never ran from passing: NoIcon is 0, so a start at 0
    // would match the rows without an icon.
    int seenButtons = -1, seenIcon = -1;
    bool plain = false;
    ExpectWindow<QMessageBox> shown([&](QMessageBox& box) {
        seenTitle = box.windowTitle();
        seenText = box.text();
        seenButtons = int(box.standardButtons());
        seenIcon = int(box.icon());
        // The format is read as well as the text, since text() returns the same string, tags
        // included, whether or not the box renders them.
        plain = box.textFormat() == Qt::PlainText;
        if (press)
            box.button(QMessageBox::StandardButton(press))->click();
        else
            QTest::keyClick(&box, Qt::Key_Escape);
    });
    QtMessageBoxes boxes;
    QCOMPARE(boxes.MessageBox(nullptr, text, caption, buttons, icon), answer);
    QVERIFY2(shown.Done(), shown.Failure());
    QCOMPARE(seenTitle, caption);
    QCOMPARE(seenText, text);
    QVERIFY(plain); // the tags above are shown as typed
    QCOMPARE(seenButtons, qtButtons);
    QCOMPARE(seenIcon, qtIcon);
}

void TestPlatformDialogs::showMessageIsPlain()
{
    QString seenTitle, seenText;
    int seenButtons = -1, seenIcon = -1;
    ExpectWindow<QMessageBox> shown([&](QMessageBox& box) {
        seenTitle = box.windowTitle();
        seenText = box.text();
        seenButtons = int(box.standardButtons());
        seenIcon = int(box.icon());
        box.button(QMessageBox::Ok)->click();
    });
    // ShowMessage takes no caption, so the title seen below must come from this constructor
    // argument.
    QtMessageBoxes boxes(QStringLiteral("Lumarc"));
    boxes.ShowMessage(nullptr, QStringLiteral("Execution failed!"));
    QVERIFY2(shown.Done(), shown.Failure());
    QCOMPARE(seenTitle, u"Lumarc"_qs);
    QCOMPARE(seenText, u"Execution failed!"_qs);
    QCOMPARE(seenButtons, int(QMessageBox::Ok));
    QCOMPARE(seenIcon, int(QMessageBox::NoIcon));
}

// The box runs an event loop of its own; should what runs in it delete the
// box's owner, the box goes with it, untouched after, and answers as closed.
void TestPlatformDialogs::boxesGoWithTheirOwner()
{
    auto* owner = new QWidget;
    owner->show();
    // A QPointer turns null when its object is destroyed. Both halves of the test use this one,
    // and the second callback sets it again.
    QPointer<QWidget> box;
    ExpectWindow<QMessageBox> question([&](QMessageBox& shown) {
        box = &shown;
        // This destroys the box while its own event loop is running, so the callback must not
        // touch the box after this line.
        delete owner;
    });
    QtMessageBoxes boxes;
    // With the owner gone there is no button to read, and the answer must be the one that Escape
    // gives on Yes and No.
    QCOMPARE(boxes.MessageBox(owner, u"Read it again?"_qs, u"Lumarc"_qs, MsgButtons::YesNo, MsgIcon::Question),
             MsgResult::No);
    QVERIFY2(question.Done(), question.Failure());
    // The pointer would also be null had no box been seen, which is why Done is checked first.
    QVERIFY(box.isNull());

    owner = new QWidget;
    owner->show();
    ExpectWindow<QInputDialog> input([&](QInputDialog& shown) {
        box = &shown;
        // The text is changed before the owner goes, so that a value taken over from the destroyed
        // dialog would show up as "typed" in the last comparison.
        shown.setTextValue(u"typed"_qs);
        delete owner;
    });
    QtInputBox inputs;
    QString value = u"kept"_qs;
    QVERIFY(!inputs.InputQuery(owner, u"Run With"_qs, u"Program:"_qs, value));
    QVERIFY2(input.Done(), input.Failure());
    QVERIFY(box.isNull());
    QCOMPARE(value, u"kept"_qs);
}

void TestPlatformDialogs::inputBoxAnswers_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // The spaces around 57 must survive: the input box hands the text back untrimmed.
    QTest::newRow("ok") << true << " 57 "
                        << " 57 ";
    // Confirming an empty text is still an answer: the call returns true and the value becomes
    // empty, unlike cancelling, which leaves the value as it was.
    QTest::newRow("ok empty") << true << ""
                              << "";
    QTest::newRow("cancel") << false << "84"
                            << "before";
}

void TestPlatformDialogs::inputBoxAnswers()
{
    QFETCH(bool, confirm);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    QString seenTitle, seenLabel, seenValue;
    ExpectWindow<QInputDialog> shown([&](QInputDialog& dialog) {
        seenTitle = dialog.windowTitle();
        seenLabel = dialog.labelText();
        seenValue = dialog.textValue();
        QLineEdit* edit = dialog.findChild<QLineEdit*>();
        // The edit opens holding "before". In the "ok empty" row no key is typed, so without this
        // the old value would be confirmed.
        edit->clear();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, confirm ? Qt::Key_Return : Qt::Key_Escape);
    });
    QtInputBox input;
    QString value = QStringLiteral("before");
    QCOMPARE(input.InputQuery(nullptr, u"Assign Special Keys"_qs,
                              u"Please specify the desired Special Key Scancode:"_qs, value),
             confirm);
    QVERIFY2(shown.Done(), shown.Failure());
    QCOMPARE(value, expected);
    QCOMPARE(seenTitle, u"Assign Special Keys"_qs);
    QCOMPARE(seenLabel, u"Please specify the desired Special Key Scancode:"_qs);
    QCOMPARE(seenValue, u"before"_qs);
}

void TestPlatformDialogs::romFilterMatchesAnyCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("rom");
    QTest::newRow("upper") << "GAME.SMC" << true;
    QTest::newRow("lower") << "game.smc" << true;
    QTest::newRow("mixed") << "Game.Sfc" << true;
    QTest::newRow("digits") << "part.058" << true;
    QTest::newRow("split part") << "part.1" << true;
    QTest::newRow("country") << "game.usa" << true;
    QTest::newRow("other") << "notes.txt" << false;
    // A pattern has to match the whole name, so a ROM suffix followed by another one does not
    // count.
    QTest::newRow("suffix only inside") << "game.smc.zip" << false;
}

void TestPlatformDialogs::romFilterMatchesAnyCase()
{
    QFETCH(QString, name);
    QFETCH(bool, rom);
    // Only the first of the dialog's filters is tested, the one labelled as ROM formats.
    const QString filter = CaseInsensitiveFilter(RomOpenDialogOptions().filters.first());
    QVERIFY(filter.startsWith(u"ROM formats ("_qs));
    // Takes what follows the last opening bracket and drops the closing one: "ROM formats (*.a
    // *.b)" gives "*.a *.b", which is then split at the spaces.
    const QString patterns = filter.section(u'(', -1).chopped(1);
    bool matched = false;
    for (const QString& pattern : patterns.split(u' ')) {
        // Matched case-sensitively, as the file dialog matches on Linux.
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern));
        // One matching pattern is enough. As the match respects case, a plain *.smc would miss
        // GAME.SMC, so the patterns themselves must allow for both cases.
        matched = matched || re.match(name).hasMatch();
    }
    QCOMPARE(matched, rom);
}

void TestPlatformDialogs::openDialogStartsAtFileAndReturnsFullPath()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(u"game.smc"_qs);
    const QString second = dir.filePath(u"OTHER.SFC"_qs);
    // The files may be empty but must exist, since the dialog accepts existing files only.
    WriteAll(first, {});
    WriteAll(second, {});

    QString seenTitle, seenSelected, seenFilter;
    int seenMode = -1;
    ExpectWindow<QFileDialog> shown([&](QFileDialog& dialog) {
        seenTitle = dialog.windowTitle();
        // value(0) gives an empty string when nothing is selected, so the test then fails at the
        // comparison and not inside the callback.
        seenSelected = dialog.selectedFiles().value(0);
        seenFilter = dialog.selectedNameFilter();
        seenMode = int(dialog.fileMode());
        // Another file than the initial one is picked by its bare name, so the full path expected
        // below can come neither from the untouched argument nor from this string alone.
        dialog.selectFile(u"OTHER.SFC"_qs);
        // The cast is there for access: accept is protected in QFileDialog but public in QDialog,
        // and being virtual it still runs the file dialog's version.
        static_cast<QDialog&>(dialog).accept(); // QFileDialog::accept checks the entry
    });
    QtFileOpenDialog open;
    QString fileName = first;
    QVERIFY(open.Execute(nullptr, RomOpenDialogOptions(), fileName));
    QVERIFY2(shown.Done(), shown.Failure());
    QCOMPARE(fileName, second);
    QCOMPARE(seenTitle, u"Open ROM"_qs);
    QCOMPARE(seenSelected, first);
    QVERIFY(seenFilter.startsWith(u"ROM formats"_qs));
    QCOMPARE(seenMode, int(QFileDialog::ExistingFile));
}

void TestPlatformDialogs::openDialogCancelKeepsFileName()
{
    ExpectWindow<QFileDialog> shown([](QFileDialog& dialog) { dialog.reject(); });
    QtFileOpenDialog open;
    QString fileName = QStringLiteral("/roms/current.smc");
    // The name is passed in and out by the same argument, so a cancelled dialog must return false
    // and leave the caller's path alone.
    QVERIFY(!open.Execute(nullptr, RomOpenDialogOptions(), fileName));
    QVERIFY2(shown.Done(), shown.Failure());
    QCOMPARE(fileName, u"/roms/current.smc"_qs);
}

void TestPlatformDialogs::folderChooserPreselectsExistingDirectory()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"saves"_qs);
    QVERIFY(QDir().mkdir(folder));

    QtMessageBoxes boxes;
    QtFolderDialogs folders(boxes);
    int initialized = 0;
    bool openWhenInitialized = false;
    QString seenTitle, seenSelected;
    ExpectWindow<QFileDialog> shown([&](QFileDialog& dialog) {
        seenTitle = dialog.windowTitle();
        seenSelected = dialog.selectedFiles().value(0);
        QVERIFY(dialog.testOption(QFileDialog::ShowDirsOnly));
        static_cast<QDialog&>(dialog).accept(); // QFileDialog::accept checks the entry
    });
    QString chosen;
    const bool confirmed = folders.Browse(
        nullptr, u"Choose a directory:"_qs,
        [&](IFolderTree& tree) {
            ++initialized;
            // The initializer has to run when the chooser is already the active modal window, not
            // before it is shown.
            openWhenInitialized = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr;
            tree.SelectPath(folder + u'/'); // a trailing separator names the same folder
        },
        chosen);
    QVERIFY(confirmed);
    QVERIFY2(shown.Done(), shown.Failure());
    QCOMPARE(initialized, 1);
    QVERIFY(openWhenInitialized);
    QCOMPARE(seenTitle, u"Choose a directory:"_qs);
    QCOMPARE(seenSelected, folder);
    // The separator added for SelectPath must not come back: a path given as "saves/" is returned
    // as "saves".
    QCOMPARE(chosen, folder);
}

void TestPlatformDialogs::folderChooserReportsMissingDirectory()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(u"gone"_qs);
    QString seenTitle, seenText, startDirectory;
    int seenButtons = -1;
    // Left empty at first, because the chooser is already open when its initializer brings up the
    // message box. Expecting both from the start could close the chooser before the box was seen.
    std::optional<ExpectWindow<QFileDialog>> chooser;
    ExpectWindow<QMessageBox> shown([&](QMessageBox& box) {
        seenTitle = box.windowTitle();
        seenText = box.text();
        seenButtons = int(box.standardButtons());
        // Must come before the click on Ok, after which the chooser goes on and needs someone to
        // answer it.
        chooser.emplace([&](QFileDialog& dialog) {
            startDirectory = dialog.directory().absolutePath();
            dialog.reject();
        });
        box.button(QMessageBox::Ok)->click();
    });
    QtMessageBoxes boxes(QStringLiteral("Lumarc"));
    QtFolderDialogs folders(boxes);
    QString chosen = QStringLiteral("unchanged");
    // The missing folder does not end the call by itself. Browse returns false because the chooser
    // is cancelled after the message.
    QVERIFY(!folders.Browse(
        nullptr, u"Choose a directory:"_qs, [&](IFolderTree& tree) { tree.SelectPath(missing); }, chosen));
    QVERIFY2(shown.Done(), shown.Failure());
    // An empty optional means that the message box callback never ran, and it must not be
    // dereferenced below.
    QVERIFY(chooser);
    QVERIFY2(chooser->Done(), chooser->Failure());
    QCOMPARE(chosen, u"unchanged"_qs);
    QCOMPARE(seenText, u"Dir <"_qs + missing + u"> not Found"_qs);
    QCOMPARE(seenTitle, u"Lumarc"_qs);
    QCOMPARE(seenButtons, int(QMessageBox::Ok));
    QCOMPARE(startDirectory, QDir::homePath()); // the initial folder stays
}

void TestPlatformDialogs::folderChooserRefusesFiles()
{
    QTemporaryDir dir;
    // The file really exists, so the chooser can refuse it only for not being a folder.
    const QString file = dir.filePath(u"KAVRO.CFG"_qs);
    WriteAll(file, {});
    bool stillOpen = false;
    QStringList entered;
    ExpectWindow<QFileDialog> shown([&](QFileDialog& dialog) {
        // As the user meets it: the chooser active (which puts the focus in
        // its name edit, and selectFile then leaves the edit alone), and the
        // folder shown once its model, which reads folders in a thread of
        // its own, has read it. Then the file's name is typed and OK pressed.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Both are children of Qt's own widget dialog, found by type and by Qt's internal object
        // name. A native dialog would have neither.
        auto* model = dialog.findChild<QFileSystemModel*>();
        auto* name = dialog.findChild<QLineEdit*>(u"fileNameEdit"_qs);
        QVERIFY(model && name);
        // The spy has to be in place before setDirectory, or the signal for the folder could be
        // missed.
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        // The resolved path gives one spelling to the folder set, the path the signal reports and
        // the entry compared at the end, even where the temporary directory is reached through a
        // symbolic link.
        const QString folder = QFileInfo(dir.path()).canonicalFilePath();
        dialog.setDirectory(folder);
        // The model may also report other folders, such as the one the chooser started in, so the
        // recorded signals are searched for this one.
        QTRY_VERIFY(std::any_of(loaded.cbegin(), loaded.cend(),
                                [&folder](const QList<QVariant>& args) { return args.value(0).toString() == folder; }));
        name->setText(u"KAVRO.CFG"_qs);
        // Read before accepting, to prove that the typed name did resolve to the existing file and
        // that the refusal is not about a wrong path.
        entered = dialog.selectedFiles();
        static_cast<QDialog&>(dialog).accept(); // QFileDialog::accept checks the entry
        // An accepted dialog would be hidden by now, so being visible means that the entry was
        // refused. The reject that follows lets Browse return.
        stillOpen = dialog.isVisible();
        dialog.reject();
    });
    QtMessageBoxes boxes;
    QtFolderDialogs folders(boxes);
    QString chosen;
    // The initializer is an empty function here, as no folder is to be preselected.
    QVERIFY(!folders.Browse(nullptr, u"Choose a directory:"_qs, {}, chosen));
    QVERIFY2(shown.Done(), shown.Failure());
    QCOMPARE(entered, QStringList{QFileInfo(file).canonicalFilePath()});
    QVERIFY(stillOpen);
    QVERIFY(chosen.isEmpty());
}

// Creates the QApplication that the dialogs need and runs the slots in the order of their
// declaration.
QTEST_MAIN(TestPlatformDialogs)
#include "test_platform_dialogs.moc"
