// The Switches page: the check boxes and the gamma spinner edit the working
// copy of the command line, the text of KAVROCmdLineEdit. None of this
// touches the committed copy.
#include "forms/main/FMain.h"

#include "core/Switches.h"
#include "platform/ErrorBoundary.h"
#include "ui_FMain.h"

#include <QCheckBox>
#include <QSpinBox>

#include <algorithm>

namespace lumarc {

namespace {
// The box of row i of the switch table.
QString SwitchCheckName(size_t i) { return QStringLiteral("SwitchCheck") + QString::number(i + 1); }

QString GammaSwitch(int position) { return QStringLiteral("-g ") + QString::number(position); }

void SetTextIfChanged(QLineEdit& edit, const QString& text)
{
    if (edit.text() != text) // leaves the cursor alone when nothing changes
        edit.setText(text);
}
} // namespace

void TMainForm::ConnectSwitchHandlers()
{
    // toggled, not clicked: a box set from code goes through the same handler,
    // which the presence test turns into no change of the text.
    for (size_t i = 0; i < EmulatorSwitchTable().size(); ++i) {
        QCheckBox* box = findChild<QCheckBox*>(SwitchCheckName(i));
        connect(box, &QCheckBox::toggled, this, GuardedSlot(this, [this, box] { SwitchCheckClick(box); }));
    }
    // A spin box reports only the new value; the position held before it
    // makes the pair of a changing and a click event. Refused steps at the
    // bounds report nothing, so the text stays. The spin box also reports
    // its value unchanged (Enter re-reads the typed text and reports it
    // whatever it is): the pair belongs to a change of position only, or it
    // would put back a gamma switch the user has deleted from the text.
    m_gammaPosition = ui->GammaSpin->value();
    connect(ui->GammaSpin, &QSpinBox::valueChanged, this, GuardedSlot(this, [this](int position) {
                const int old = m_gammaPosition;
                if (position == old)
                    return;
                m_gammaPosition = position;
                GammaSpinChanging(old);
                GammaSpinClick(position);
            }));
}

void TMainForm::SwitchCheckClick(QObject* sender)
{
    auto* box = qobject_cast<QCheckBox*>(sender);
    if (!box)
        return;
    const auto table = EmulatorSwitchTable();
    const auto row = std::find_if(table.begin(), table.end(), [this, box, table](const EmulatorSwitch& aSwitch) {
        return findChild<QCheckBox*>(SwitchCheckName(size_t(&aSwitch - table.data()))) == box;
    });
    if (row == table.end())
        return;
    QLineEdit& edit = *ui->KAVROCmdLineEdit;
    const QString aSwitch = SwitchText(*row);
    SetTextIfChanged(edit, box->isChecked() ? AddSwitch(edit.text(), aSwitch) : RemoveSwitch(edit.text(), aSwitch));
}

void TMainForm::GammaSpinChanging(int oldPosition)
{
    QLineEdit& edit = *ui->KAVROCmdLineEdit;
    SetTextIfChanged(edit, RemoveSwitch(edit.text(), GammaSwitch(oldPosition)));
}

void TMainForm::GammaSpinClick(int newPosition)
{
    // With its trailing blank the presence test looks for the switch followed
    // by two blanks; the addition trims that blank off the end again.
    QLineEdit& edit = *ui->KAVROCmdLineEdit;
    SetTextIfChanged(edit, AddSwitch(edit.text(), GammaSwitch(newPosition) + u' '));
}

void TMainForm::SyncSwitchChecks()
{
    const QString text = ui->KAVROCmdLineEdit->text();
    for (size_t i = 0; i < EmulatorSwitchTable().size(); ++i)
        if (QCheckBox* box = findChild<QCheckBox*>(SwitchCheckName(i)))
            box->setChecked(SwitchPresent(text, SwitchText(EmulatorSwitchTable()[i])));
}

} // namespace lumarc
