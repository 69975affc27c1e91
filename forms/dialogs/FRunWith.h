#pragma once
// The Run With dialog: the program that starts KAVRO.EXE, chosen from what
// the machine has rather than typed. One radio button per choice the machine
// offers (core/RunnerChoice.h): None, DOSBox through the script installed
// with Lumarc, Wine, and Other with a program of the player's own (its
// options typed after it, split into words like the emulator's command
// line), which Browse... picks. Below the choices, a line says what the
// choice starts, or why it does not suit the KAVRO.EXE of the emulator
// folder (the same check that Run makes before a start).
#include "core/RunnerChoice.h"
#include "platform/Platform.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <memory>

class QRadioButton;

namespace Ui {
class TRunWithDialog;
}

namespace lumarc {

class TRunWithDialog : public QDialog {
    Q_OBJECT

public:
    // places: where the choices are looked for; emulatorPath: the KAVRO.EXE
    // a choice is judged against; runner: the runner set now, whose choice
    // is selected (and offered, marked, where the machine lacks it).
    TRunWithDialog(Platform& platform, const QString& appTitle, const RunnerPlaces& places, const QString& emulatorPath,
                   const QString& runner, QWidget* owner);
    ~TRunWithDialog() override;

    // Where the handlers' errors are shown.
    IMessageBoxes& Messages() const { return m_platform.messages; }
    const QString& ErrorCaption() const { return m_appTitle; }

    Ui::TRunWithDialog& Form() const { return *ui; }
    // The choices offered, in the order shown.
    const QList<RunnerOption>& Options() const { return m_options; }
    // The radio button of a choice; nullptr where it is not offered.
    QRadioButton* ChoiceButton(RunnerChoice choice) const;
    RunnerChoice Choice() const;
    // The runner text the dialog's choice stores (KavroRunner).
    QString Runner() const;
    // The line below the choices.
    QString Note() const;

    void BrowseButtonClick(); // picks Other's program
    void ChoiceChanged();     // the note, Other's edit and OK follow the choice

private:
    Platform& m_platform;
    QString m_appTitle;
    RunnerPlaces m_places;
    QString m_emulatorPath;
    std::unique_ptr<Ui::TRunWithDialog> ui;
    QList<RunnerOption> m_options;
    QList<QRadioButton*> m_buttons; // one per option, in its order
};

// Runs the dialog for the runner; true and the runner chosen on OK.
bool ChooseRunner(Platform& platform, const QString& appTitle, QWidget* owner, const RunnerPlaces& places,
                  const QString& emulatorPath, QString& runner);

} // namespace lumarc
