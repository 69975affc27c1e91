/*
 * Lets the player choose what starts KAVRO.EXE: nothing, DOSBox, Wine or a program typed in. The
 * constructor makes one radio button for each option of RunnerOptions and checks the one that fits
 * the current runner. Every later change, of a button or of the typed text, goes through
 * ChoiceChanged, which works out the edit's state, the OK button and the note anew from the
 * controls. ChooseRunner runs the dialog and takes Runner() as the answer after OK.
 */
#include "forms/dialogs/FRunWith.h"

#include "core/LaunchCommand.h"
#include "core/LaunchFailure.h"
#include "platform/ErrorBoundary.h"
#include "ui_FRunWith.h"
#include "widgets/AccessKeys.h"
#include "widgets/AppFont.h"
#include "widgets/NormalState.h"
#include "widgets/SettingBindings.h"

#include <QFileInfo>
#include <QPointer>
#include <QRadioButton>

namespace lumarc {

namespace {

// The access key of each choice, marked in its label.
struct ChoiceKey {
    RunnerChoice choice;
    const char* name; // of its radio button: "<name>Radio"
    QChar key;
};
constexpr ChoiceKey kChoiceKeys[] = {
    {RunnerChoice::None, "None", u'N'},
    {RunnerChoice::DosBox, "DosBox", u'D'},
    {RunnerChoice::Wine, "Wine", u'W'},
    {RunnerChoice::Other, "Other", u'O'},
};

// A choice missing from the table gets the first entry, None's, so the reference returned is
// always to a table row.
const ChoiceKey& KeyOf(RunnerChoice choice)
{
    for (const ChoiceKey& key : kChoiceKeys)
        if (key.choice == choice)
            return key;
    return kChoiceKeys[0];
}

// The label with "&" before the first occurrence of the key.
QString WithAccessKey(QString label, QChar key)
{
    // The case is ignored and the first match wins: "Run with Wine" with W becomes "Run &with
    // Wine". A label without the letter stays unmarked.
    const qsizetype at = label.indexOf(key, 0, Qt::CaseInsensitive);
    if (at >= 0)
        label.insert(at, u'&');
    return label;
}

} // namespace

TRunWithDialog::TRunWithDialog(Platform& platform, const QString& appTitle, const RunnerPlaces& places,
                               const QString& emulatorPath, const QString& runner, QWidget* owner)
    : QDialog(owner),
      m_platform(platform),
      m_appTitle(appTitle),
      m_places(places),
      m_emulatorPath(emulatorPath),
      ui(std::make_unique<Ui::TRunWithDialog>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    RefuseLargeStates(this);
    AllowLongestText(ui->OtherEdit);
    ui->OtherEdit->setAccessibleName(QStringLiteral("Program for Other"));
    // Room for two lines of the note, so that the window keeps its size as
    // the choice changes.
    ui->NoteLabel->setMinimumSize(TextScaled(ui->NoteLabel->minimumWidth()),
                                  2 * ui->NoteLabel->fontMetrics().lineSpacing());

    // The choices, from the table, in its order; Other's edit follows them.
    m_options = RunnerOptions(m_places, runner);
    QWidget* previous = nullptr;
    for (const RunnerOption& option : m_options) {
        const ChoiceKey& key = KeyOf(option.choice);
        QString label = option.label;
        // An option that was not found can still be chosen; the note then tells what to install.
        if (!option.available)
            label += QStringLiteral(" (not found)");
        auto* button = new QRadioButton(WithAccessKey(label, key.key), this);
        button->setObjectName(QLatin1String(key.name) + QStringLiteral("Radio"));
        ui->ChoiceList->addWidget(button);
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            // A change of choice toggles two buttons, one off and one on; acting on the one turned
            // on handles the change once.
            if (on)
                GuardedSlot(this, &TRunWithDialog::ChoiceChanged)();
        });
        // Chosen by the player (a click, its key): Other's program is typed
        // next.
        if (option.choice == RunnerChoice::Other)
            connect(button, &QRadioButton::clicked, ui->OtherEdit, [this] { ui->OtherEdit->setFocus(); });
        // The buttons are made after setupUi and would come last in the tab order, so each is
        // chained to the one before, and OtherEdit to the last.
        if (previous)
            setTabOrder(previous, button);
        previous = button;
        // Button i belongs to option i; ChoiceButton and Choice rely on both lists having the same
        // order and length.
        m_buttons << button;
    }
    setTabOrder(previous, ui->OtherEdit);

    const RunnerChoice current = RunnerChoiceOf(runner, m_places);
    // Filled in before the button is checked, because checking it runs ChoiceChanged, which reads
    // this text.
    if (current == RunnerChoice::Other)
        ui->OtherEdit->setText(runner.trimmed());
    if (QRadioButton* button = ChoiceButton(current)) {
        // setChecked emits toggled but not clicked, so restoring Other does not send the focus to
        // its edit.
        button->setChecked(true);
        button->setFocus();
    }

    connect(ui->OtherEdit, &QLineEdit::textChanged, this, GuardedSlot(this, &TRunWithDialog::ChoiceChanged));
    connect(ui->BrowseButton, &QPushButton::clicked, this, GuardedSlot(this, &TRunWithDialog::BrowseButtonClick));
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the first state also when no button was checked above and so no toggled came.
    ChoiceChanged();
    AccessKeys::MarkAsData(ui->NoteLabel); // names folders and programs
    new AccessKeys(this);
    adjustSize(); // the size the layout fixes, before the dialog is shown
}

TRunWithDialog::~TRunWithDialog() = default;

QRadioButton* TRunWithDialog::ChoiceButton(RunnerChoice choice) const
{
    for (qsizetype i = 0; i < m_options.size(); ++i)
        if (m_options[i].choice == choice)
            return m_buttons[i];
    return nullptr;
}

RunnerChoice TRunWithDialog::Choice() const
{
    // Goes by the size of m_options, which is filled before any button exists, so it must not be
    // called until the constructor's loop is done.
    for (qsizetype i = 0; i < m_options.size(); ++i)
        if (m_buttons[i]->isChecked())
            return m_options[i].choice;
    return RunnerChoice::None;
}

QString TRunWithDialog::Runner() const
{
    const RunnerChoice choice = Choice();
    if (choice == RunnerChoice::Other)
        return ui->OtherEdit->text().trimmed();
    for (const RunnerOption& option : m_options)
        if (option.choice == choice)
            return option.runner;
    return QString();
}

QString TRunWithDialog::Note() const { return ui->NoteLabel->text(); }

void TRunWithDialog::ChoiceChanged()
{
    const RunnerChoice choice = Choice();
    const bool other = choice == RunnerChoice::Other;
    ui->OtherEdit->setEnabled(other);
    ui->BrowseButton->setEnabled(other);
    const QString runner = Runner();
    // Only Other can hold OK back, while it has no program word; an option that was not found is
    // still accepted.
    ui->OKButton->setEnabled(!other || !SplitCommandWords(runner).isEmpty());

    const QString folder = QFileInfo(m_emulatorPath).path();
    const RunnerOption* option = nullptr;
    for (const RunnerOption& o : m_options)
        if (o.choice == choice)
            option = &o;
    const QString program = SplitCommandWords(runner).value(0);
    const LaunchFailureCause cause = FindLaunchFailureCause(m_emulatorPath, runner, m_places.searchPath);
    QString note;
    // The first case that fits gives the note, so problems come before the plain descriptions at
    // the end. Any unavailable choice but DOSBox gets the Wine text, which relies on None and
    // Other being marked available.
    if (option && !option->available) {
        note = choice == RunnerChoice::DosBox
            ? QStringLiteral("\"%1\" was not found: install DOSBox (the package dosbox) or choose another program.")
                  .arg(m_places.dosBoxProgram.isEmpty() ? QStringLiteral("dosbox") : m_places.dosBoxProgram)
            : QStringLiteral("\"wine\" was not found in PATH: install Wine (the package wine) or choose another "
                             "program.");
    } else if (other && program.isEmpty()) {
        note = QStringLiteral("Type the program and its options, or choose the program with Browse...");
    } else if (cause == LaunchFailureCause::RunnerMissing) {
        // A name with a slash, such as "/opt/dosbox", is a path; a bare "dosbox" is looked up, so
        // the note mentions PATH.
        note = program.contains(u'/') ? QStringLiteral("\"%1\" was not found.").arg(program)
                                      : QStringLiteral("\"%1\" was not found in PATH.").arg(program);
    } else if (cause == LaunchFailureCause::RunnerNotExecutable) {
        note = QStringLiteral("\"%1\" is not executable.").arg(program);
    } else if (cause == LaunchFailureCause::EmulatorMissing) {
        note = LaunchFailureText(cause, m_emulatorPath, runner);
    } else if (IsRunnerMismatch(cause)) {
        note = LaunchFailureText(cause, m_emulatorPath, runner);
    } else if (cause == LaunchFailureCause::DosProgramWithoutRunner) {
        note = QStringLiteral("KAVRO.EXE in '%1' is a DOS or Windows program: it needs DOSBox or Wine.").arg(folder);
    } else if (choice == RunnerChoice::None) {
        note = QStringLiteral("Run starts KAVRO.EXE itself.");
    } else if (choice == RunnerChoice::DosBox) {
        note = QStringLiteral("Run starts KAVRO.EXE in DOSBox through \"%1\".").arg(m_places.dosBoxScript);
    } else {
        // Wine and Other end here; an Other without a program was dealt with above, so there is a
        // name to look up.
        note = QStringLiteral("Run starts \"%1\" with KAVRO.EXE, the switches and the ROM.")
                   .arg(FindProgram(program, m_places.searchPath));
    }
    ui->NoteLabel->setText(note);
}

void TRunWithDialog::BrowseButtonClick()
{
    QStringList words = SplitCommandWords(ui->OtherEdit->text());
    // Goes into the file dialog as the program typed now and comes out as the file chosen.
    QString fileName = words.isEmpty() ? QString() : FindProgram(words.front(), m_places.searchPath);
    OpenDialogOptions options;
    options.title = QStringLiteral("Program That Starts KAVRO.EXE");
    options.filters = {QStringLiteral("All files (*)")};
    options.folder = QStringLiteral("/usr/bin");
    // The file dialog runs its own event loop, in which this dialog may be deleted; self is tested
    // before any member is used again.
    const QPointer<TRunWithDialog> self(this);
    if (!m_platform.openDialog.Execute(this, options, fileName) || !self)
        return;
    // The options typed after the program stay.
    if (words.isEmpty())
        words << fileName;
    else
        words.front() = fileName;
    // Checked in code too, since Runner() reads the edit only while Other is the choice.
    if (QRadioButton* button = ChoiceButton(RunnerChoice::Other))
        button->setChecked(true);
    // Only the first word was replaced: "dosbox -conf my.conf" with /usr/bin/dosbox-x chosen
    // becomes "/usr/bin/dosbox-x -conf my.conf".
    ui->OtherEdit->setText(JoinCommandWords(words));
    ui->OtherEdit->setFocus();
}

bool ChooseRunner(Platform& platform, const QString& appTitle, QWidget* owner, const RunnerPlaces& places,
                  const QString& emulatorPath, QString& runner)
{
    // Its own loop runs whatever comes meanwhile: should that take the
    // owner, the dialog goes with it and is read no more.
    const QPointer<TRunWithDialog> dialog = new TRunWithDialog(platform, appTitle, places, emulatorPath, runner, owner);
    // The pointer is tested after exec() returns; if the dialog is gone, the result counts as not
    // accepted and runner stays unchanged.
    const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
    if (accepted)
        runner = dialog->Runner();
    // Does nothing when the owner has already taken the dialog, as the pointer is null then.
    delete dialog.data();
    return accepted;
}

} // namespace lumarc
