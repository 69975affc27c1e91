#include "forms/pages/SwitchesPage.h"

#include "core/SwitchComposition.h"
#include "core/SwitchEditing.h"
#include "platform/ErrorBoundary.h"
#include "ui_SwitchesPage.h"
#include "widgets/AccessibleNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>

namespace lumarc {

namespace {

// The gamma box's value for a game that takes the gamma of all games.
constexpr int kGammaAsForAllGames = kGammaMin - 1;
const QString kAsForAllGames = QStringLiteral("As for all games");

enum SwitchesForItem { AllGamesItem = 0, ThisGameItem = 1 };

void SetTextIfChanged(QLineEdit& edit, const QString& text)
{
    if (edit.text() != text) // leaves the cursor alone when nothing changes
        edit.setText(text);
}

Qt::CheckState StateOf(SwitchChoice choice)
{
    switch (choice) {
    case SwitchChoice::On:
        return Qt::Checked;
    case SwitchChoice::Off:
        return Qt::Unchecked;
    case SwitchChoice::AsForAllGames:
        break;
    }
    return Qt::PartiallyChecked;
}

SwitchChoice ChoiceOf(Qt::CheckState state)
{
    switch (state) {
    case Qt::Checked:
        return SwitchChoice::On;
    case Qt::Unchecked:
        return SwitchChoice::Off;
    case Qt::PartiallyChecked:
        break;
    }
    return SwitchChoice::AsForAllGames;
}

// What the header says that a game's switches can override: how the
// cartridge maps its ROM, and its region with the TV system.
QString HeaderFactsText(const RomHeader& header)
{
    const QString map = MapModeText(header.map);
    if (map.isEmpty())
        return QStringLiteral("The ROM's header: none found");
    const QString region = RegionText(header.destination);
    return QStringLiteral("The ROM's header: %1, %2")
        .arg(map, region.isEmpty() ? QStringLiteral("region unknown") : region);
}

QString ThisGameItemText(const SwitchesGame& game)
{
    if (game.path.isEmpty())
        return QStringLiteral("This game only");
    const QString named = QStringLiteral("This game only: ") + game.title;
    if (game.reading)
        return named + QStringLiteral(" (reading the ROM...)");
    if (!game.identity)
        return named + QStringLiteral(" (the ROM cannot be read)");
    return named;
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
    m_gammaDesignedWidth = ui->GammaSpin->minimumWidth();
    FitGammaSpin();
    // The facts of the game's header stand at the end of the command line's
    // label, in room the page has anyway: the page keeps its size whatever
    // it shows switches for.
    QSizePolicy facts = ui->HeaderFactsLabel->sizePolicy();
    facts.setRetainSizeWhenHidden(true);
    ui->HeaderFactsLabel->setSizePolicy(facts);
    UpdateSwitchesForItems();
    ShowMode();

    connect(ui->KAVROCmdLineEdit, &QLineEdit::textChanged, this,
            GuardedSlot(this, [this](const QString& text) { CommandLineEdited(text); }));
    // The spin box also reports its value unchanged (Enter re-reads the
    // typed text and reports it whatever it is): only a move changes the
    // text, or Enter would put back a gamma switch the user has deleted
    // from the text.
    connect(ui->GammaSpin, &QSpinBox::valueChanged, this, GuardedSlot(this, [this](int value) {
                if (value != m_gammaShown)
                    GammaSpinMoved(value);
            }));
    connect(ui->SwitchesForCombo, &QComboBox::currentIndexChanged, this, GuardedSlot(this, [this](int index) {
                ShowSwitchesFor(index == ThisGameItem ? For::ThisGame : For::AllGames);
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
        // Every change of the box's state that is not the page's own (those
        // are made with its signals blocked): a click, a key, a screen
        // reader's toggle.
        connect(box, &QCheckBox::stateChanged, this, GuardedSlot(this, [this, box] { SwitchCheckClick(box); }));
        setTabOrder(previous, box);
        previous = box;
        m_checks.push_back(box);
    }
    setTabOrder(previous, ui->GammaSpin);
}

void SwitchesPage::FitGammaSpin()
{
    QSpinBox& gamma = *ui->GammaSpin;
    const QSignalBlocker quiet(&gamma);
    const QString shown = gamma.specialValueText();
    gamma.setSpecialValueText(kAsForAllGames);
    const int width = gamma.sizeHint().width();
    gamma.setSpecialValueText(shown);
    gamma.setMinimumWidth(std::max(width, m_gammaDesignedWidth));
}

void SwitchesPage::changeEvent(QEvent* event)
{
    SettingsPage::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitGammaSpin();
    if (event->type() == QEvent::PaletteChange)
        ShowReadOnly();
}

void SwitchesPage::ShowReadOnly()
{
    // A box that cannot be typed into has the window's ground, as a
    // read-only box has on the desktops Lumarc comes from.
    QLineEdit& edit = *ui->KAVROCmdLineEdit;
    QPalette colours = palette();
    if (edit.isReadOnly())
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            colours.setColor(group, QPalette::Base, colours.color(group, QPalette::Window));
    edit.setPalette(colours);
}

QLineEdit* SwitchesPage::CommandLineEdit() const { return ui->KAVROCmdLineEdit; }
QComboBox* SwitchesPage::SwitchesForCombo() const { return ui->SwitchesForCombo; }
QSpinBox* SwitchesPage::GammaSpin() const { return ui->GammaSpin; }
QLabel* SwitchesPage::HeaderFactsLabel() const { return ui->HeaderFactsLabel; }

QCheckBox* SwitchesPage::SwitchCheck(const EmulatorSwitch& aSwitch) const
{
    return m_checks.at(size_t(&aSwitch - EmulatorSwitchTable().data()));
}

void SwitchesPage::ShowCommandLine(const QString& text)
{
    m_allGames = text;
    m_edited.clear();
    ShowMode();
}

QString SwitchesPage::AllGamesCommandLine() const { return m_allGames; }

void SwitchesPage::SetGameSwitchStore(const GameSwitchStore& store)
{
    m_store = &store;
    ShowMode();
}

void SwitchesPage::ShowGame(const SwitchesGame& game)
{
    const bool other = game.path != m_game.path;
    m_game = game;
    UpdateSwitchesForItems();
    if (other || !CanShowThisGame())
        ShowSwitchesFor(For::AllGames);
    ShowMode();
}

bool SwitchesPage::CanShowThisGame() const { return !m_game.path.isEmpty() && m_game.identity.has_value(); }

void SwitchesPage::ShowSwitchesFor(For what)
{
    if (what == For::ThisGame && !CanShowThisGame())
        what = For::AllGames;
    {
        const QSignalBlocker quiet(ui->SwitchesForCombo);
        ui->SwitchesForCombo->setCurrentIndex(what == For::ThisGame ? ThisGameItem : AllGamesItem);
    }
    if (what == m_for)
        return;
    m_for = what;
    ShowMode();
}

void SwitchesPage::UpdateSwitchesForItems()
{
    QComboBox& combo = *ui->SwitchesForCombo;
    const QSignalBlocker quiet(&combo);
    combo.setItemText(ThisGameItem, ThisGameItemText(m_game));
    if (auto* model = qobject_cast<QStandardItemModel*>(combo.model()))
        model->item(ThisGameItem)->setEnabled(CanShowThisGame());
    // Without a current ROM the other choice is there, greyed, with the
    // tooltip telling why.
    combo.setToolTip(m_game.path.isEmpty() ? QStringLiteral("Open a ROM to give it switches of its own.")
                                           : m_game.path);
}

GameSwitchChoices SwitchesPage::GameChoices() const
{
    if (!m_game.identity)
        return {};
    const auto edited = m_edited.constFind(*m_game.identity);
    if (edited != m_edited.cend())
        return edited->choices;
    return m_store ? m_store->ChoicesOf(*m_game.identity) : GameSwitchChoices();
}

QString SwitchesPage::ComposedCommandLine() const { return ComposeCommandLine(m_allGames, GameChoices()); }

QList<EditedGameSwitches> SwitchesPage::EditedGames() const { return m_edited.values(); }

void SwitchesPage::ForgetGameEdits()
{
    m_edited.clear();
    ShowMode();
}

void SwitchesPage::SetGameChoices(const GameSwitchChoices& choices)
{
    if (!m_game.identity)
        return;
    const RomIdentity& identity = *m_game.identity;
    const GameSwitchChoices applied = m_store ? m_store->ChoicesOf(identity) : GameSwitchChoices();
    if (choices == applied)
        m_edited.remove(identity);
    else
        m_edited.insert(identity, EditedGameSwitches{identity, choices, m_game.path});
}

void SwitchesPage::ShowMode()
{
    const bool game = m_for == For::ThisGame;
    for (QCheckBox* box : m_checks) {
        const QSignalBlocker quiet(box);
        box->setTristate(game);
    }
    {
        QSpinBox& gamma = *ui->GammaSpin;
        const QSignalBlocker quiet(&gamma);
        gamma.setRange(game ? kGammaAsForAllGames : kGammaMin, kGammaMax);
        gamma.setSpecialValueText(game ? kAsForAllGames : QString());
    }
    QLineEdit& edit = *ui->KAVROCmdLineEdit;
    edit.setReadOnly(game);
    ShowReadOnly();
    if (game) {
        ShowComposedLine();
    } else {
        const QSignalBlocker quiet(&edit);
        SetTextIfChanged(edit, m_allGames);
    }
    const bool facts = game && m_game.header;
    if (facts) // hidden, the label keeps a text: its line keeps its height
        ui->HeaderFactsLabel->setText(HeaderFactsText(*m_game.header));
    ui->HeaderFactsLabel->setVisible(facts);
    SyncSwitchChecks();
}

void SwitchesPage::ShowComposedLine()
{
    QLineEdit& edit = *ui->KAVROCmdLineEdit;
    const QSignalBlocker quiet(&edit);
    SetTextIfChanged(edit, ComposedCommandLine());
}

void SwitchesPage::CommandLineEdited(const QString& text)
{
    if (m_for != For::AllGames)
        return; // the composed line, shown by the page itself
    m_allGames = text;
    SyncSwitchChecks();
    Q_EMIT Changed();
}

void SwitchesPage::SwitchCheckClick(QCheckBox* box)
{
    const auto found = std::find(m_checks.begin(), m_checks.end(), box);
    if (found == m_checks.end())
        return;
    const QString letters = QLatin1String(EmulatorSwitchTable()[size_t(found - m_checks.begin())].letters);
    if (m_for == For::ThisGame) {
        GameSwitchChoices choices = GameChoices();
        choices.SetChoice(letters, ChoiceOf(box->checkState()));
        SetGameChoices(choices);
        ShowComposedLine();
        SyncSwitchChecks(); // the switch it excludes, now off
        Q_EMIT Changed();
        return;
    }
    QLineEdit& edit = *ui->KAVROCmdLineEdit;
    SetTextIfChanged(edit, TickSwitch(m_allGames, letters, box->checkState() == Qt::Checked));
    SyncSwitchChecks(); // the text may not have changed: the box follows it all the same
}

void SwitchesPage::GammaSpinMoved(int value)
{
    m_gammaShown = value;
    if (m_for == For::ThisGame) {
        GameSwitchChoices choices = GameChoices();
        choices.SetGamma(value == kGammaAsForAllGames ? std::nullopt : std::optional<int>(value));
        SetGameChoices(choices);
        ShowComposedLine();
        Q_EMIT Changed();
        return;
    }
    SetTextIfChanged(*ui->KAVROCmdLineEdit, SetGamma(m_allGames, value));
}

void SwitchesPage::SyncSwitchChecks()
{
    const bool game = m_for == For::ThisGame;
    const GameSwitchChoices choices = game ? GameChoices() : GameSwitchChoices();
    for (size_t i = 0; i < m_checks.size(); ++i) {
        const QString letters = QLatin1String(EmulatorSwitchTable()[i].letters);
        const Qt::CheckState state =
            game ? StateOf(choices.Choice(letters)) : (SwitchOn(m_allGames, letters) ? Qt::Checked : Qt::Unchecked);
        const QSignalBlocker quiet(m_checks[i]);
        m_checks[i]->setCheckState(state);
    }
    // The first gamma switch of the text; one over the box's maximum
    // ("-g 9" typed by hand) shows as the maximum.
    const int gamma = game ? choices.gamma.value_or(kGammaAsForAllGames) : std::min(GammaOfText(m_allGames), kGammaMax);
    QSpinBox& spin = *ui->GammaSpin;
    const QSignalBlocker quiet(&spin);
    spin.setValue(gamma);
    m_gammaShown = spin.value();
}

} // namespace lumarc
