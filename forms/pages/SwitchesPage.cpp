#include "forms/pages/SwitchesPage.h"

#include "platform/ErrorBoundary.h"
#include "ui_SwitchesPage.h"
#include "widgets/AccessibleNames.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QSignalBlocker>

#include <algorithm>

namespace lumarc {

namespace {

QString GammaSwitch(int position) { return QStringLiteral("-g ") + QString::number(position); }

void SetTextIfChanged(QLineEdit& edit, const QString& text)
{
    if (edit.text() != text) // leaves the cursor alone when nothing changes
        edit.setText(text);
}

} // namespace

SwitchesPage::SwitchesPage(IMessageBoxes& messages, const QString& errorCaption, QWidget* parent)
    : SettingsPage(messages, errorCaption, parent), ui(std::make_unique<Ui::SwitchesPage>())
{
    ui->setupUi(this);
    AllowLongestText(ui->KAVROCmdLineEdit);
    ui->GammaSpin->findChild<QLineEdit*>()->setObjectName(QStringLiteral("GammaEdit"));
    // The labels of the command line and the gamma box stand beside them
    // without a link, and take no access key; they still name them.
    NameAfterLabel(ui->KAVROCmdLineEdit, ui->Label8);
    NameAfterLabel(ui->GammaSpin, ui->Label9);
    MakeSwitchChecks();

    connect(ui->KAVROCmdLineEdit, &QLineEdit::textChanged, this, &SwitchesPage::Changed);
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

SwitchesPage::~SwitchesPage() = default;

void SwitchesPage::MakeSwitchChecks()
{
    // The boxes fill two columns in the table's order: a switch beside the
    // one before it takes the right-hand column of that one's line, any
    // other starts the next line whose left cell is free (the form may hold
    // other controls in the grid). A box alone on its line may run into
    // the right-hand column.
    QGridLayout& grid = *ui->SwitchGrid;
    struct Place {
        int line;
        int column;
    };
    std::vector<Place> places;
    int line = -1;
    for (const EmulatorSwitch& aSwitch : EmulatorSwitchTable()) {
        if (aSwitch.besidePrevious && line >= 0 && !grid.itemAtPosition(line, 1)) {
            places.push_back({line, 1});
            continue;
        }
        do
            ++line;
        while (grid.itemAtPosition(line, 0));
        places.push_back({line, 0});
    }
    const auto taken = [&](int row, int column) {
        if (grid.itemAtPosition(row, column))
            return true;
        for (const Place& place : places)
            if (place.line == row && place.column == column)
                return true;
        return false;
    };

    QWidget* previous = ui->KAVROCmdLineEdit;
    for (size_t i = 0; i < places.size(); ++i) {
        const EmulatorSwitch& aSwitch = EmulatorSwitchTable()[i];
        auto* box = new QCheckBox(QLatin1String(aSwitch.caption), this);
        box->setObjectName(QStringLiteral("SwitchCheck") + QString::number(i + 1));
        const Place place = places[i];
        const int span = place.column == 0 && !taken(place.line, 1) ? 2 : 1;
        grid.addWidget(box, place.line, place.column, 1, span);
        // toggled, not clicked: a box set from code goes through the same
        // handler, which the presence test turns into no change of the text.
        connect(box, &QCheckBox::toggled, this, GuardedSlot(this, [this, box] { SwitchCheckClick(box); }));
        setTabOrder(previous, box);
        previous = box;
        m_checks.push_back(box);
    }
    setTabOrder(previous, ui->GammaSpin);
}

QLineEdit* SwitchesPage::CommandLineEdit() const { return ui->KAVROCmdLineEdit; }

QCheckBox* SwitchesPage::SwitchCheck(const EmulatorSwitch& aSwitch) const
{
    return m_checks.at(size_t(&aSwitch - EmulatorSwitchTable().data()));
}

void SwitchesPage::ShowCommandLine(const QString& text)
{
    {
        const QSignalBlocker quiet(ui->KAVROCmdLineEdit);
        ui->KAVROCmdLineEdit->setText(text);
    }
    // The boxes' own handler runs as they are set, and leaves the text as
    // it is.
    SyncSwitchChecks();
}

void SwitchesPage::SwitchCheckClick(QCheckBox* box)
{
    const auto found = std::find(m_checks.begin(), m_checks.end(), box);
    if (found == m_checks.end())
        return;
    const QString aSwitch = SwitchText(EmulatorSwitchTable()[size_t(found - m_checks.begin())]);
    QLineEdit& edit = *ui->KAVROCmdLineEdit;
    SetTextIfChanged(edit, box->isChecked() ? AddSwitch(edit.text(), aSwitch) : RemoveSwitch(edit.text(), aSwitch));
}

void SwitchesPage::GammaSpinChanging(int oldPosition)
{
    QLineEdit& edit = *ui->KAVROCmdLineEdit;
    SetTextIfChanged(edit, RemoveSwitch(edit.text(), GammaSwitch(oldPosition)));
}

void SwitchesPage::GammaSpinClick(int newPosition)
{
    // With its trailing blank the presence test looks for the switch followed
    // by two blanks; the addition trims that blank off the end again.
    QLineEdit& edit = *ui->KAVROCmdLineEdit;
    SetTextIfChanged(edit, AddSwitch(edit.text(), GammaSwitch(newPosition) + u' '));
}

void SwitchesPage::SyncSwitchChecks()
{
    const QString text = ui->KAVROCmdLineEdit->text();
    for (size_t i = 0; i < m_checks.size(); ++i)
        m_checks[i]->setChecked(SwitchPresent(text, SwitchText(EmulatorSwitchTable()[i])));
}

} // namespace lumarc
