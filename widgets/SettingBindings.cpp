/*
 * Ties page controls to fields of an emulator settings record, in both directions. The Bind
 * functions wrap a control in a binding for its kind, note which object's signals must be held,
 * and connect that object to Changed. Show then writes a record into the controls with those
 * signals held, and Take reads the controls back into a record. The number bindings pass the
 * stored value through the same mapping in both directions and write only when the control differs
 * from the result. Controls and setting rows are held by pointer or reference, so they must
 * outlive their use here.
 */
#include "widgets/SettingBindings.h"

#include "core/TextEdge.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <limits>

namespace lumarc {

namespace {

// The longest text an edit box takes: more than any value a file that
// Lumarc reads can hold (64 MiB).
constexpr int kLongestText = std::numeric_limits<int>::max();

class CheckBinding final : public SettingBinding {
public:
    CheckBinding(const EmulatorSetting& setting, QCheckBox* box) : SettingBinding(setting), m_box(box) {}
    QList<QObject*> Controls() const override { return {m_box}; }
    void Show(const EmulatorSettingsRecord& s) override { m_box->setChecked(s.*Setting().number == 1); }
    void Take(EmulatorSettingsRecord& s) const override
    {
        // The row holds a pointer to member, so this picks the row's field in whichever record is
        // passed.
        qint32& value = s.*Setting().number;
        // A stored 2 shows as unticked and compares as unticked here, so it stays 2; ticking the
        // box gives 1.
        if (m_box->isChecked() != (value == 1))
            value = m_box->isChecked() ? 1 : 0;
    }

private:
    QCheckBox* m_box;
};

class SpinBinding final : public SettingBinding {
public:
    SpinBinding(const EmulatorSetting& setting, QSpinBox* spin) : SettingBinding(setting), m_spin(spin)
    {
        // Changing the range can move the spinner's value and emit valueChanged; BindSpin connects
        // only after this constructor, so that is not reported as a change.
        spin->setRange(setting.least, setting.most);
    }
    QList<QObject*> Controls() const override { return {m_spin}; }
    void Show(const EmulatorSettingsRecord& s) override { m_spin->setValue(Shown(s.*Setting().number)); }
    void Take(EmulatorSettingsRecord& s) const override
    {
        qint32& value = s.*Setting().number;
        // With a range of 0 to 100, a stored 256 shows as 100 and is kept while the spinner reads
        // 100; moving it to 90 stores 90.
        if (m_spin->value() != Shown(value))
            value = m_spin->value();
    }

private:
    qint32 Shown(qint32 value) const { return std::clamp(value, m_spin->minimum(), m_spin->maximum()); }
    QSpinBox* m_spin;
};

class ComboBinding final : public SettingBinding {
public:
    ComboBinding(const EmulatorSetting& setting, QComboBox* combo) : SettingBinding(setting), m_combo(combo) {}
    QList<QObject*> Controls() const override { return {m_combo}; }
    void Show(const EmulatorSettingsRecord& s) override { m_combo->setCurrentIndex(Shown(s.*Setting().number)); }
    void Take(EmulatorSettingsRecord& s) const override
    {
        qint32& value = s.*Setting().number;
        const int index = m_combo->currentIndex();
        // With five items, a stored 7 shows no selection (-1) and is kept; picking the third item
        // stores 2.
        if (index >= 0 && index != Shown(value))
            value = index;
    }

private:
    // The count is read at each call, so the combo must have its items before Show runs.
    int Shown(qint32 value) const { return value >= 0 && value < m_combo->count() ? int(value) : -1; }
    QComboBox* m_combo;
};

class RadioBinding final : public SettingBinding {
public:
    RadioBinding(const EmulatorSetting& setting, const QList<QRadioButton*>& items, QObject* owner)
        : SettingBinding(setting), m_group(new QButtonGroup(owner)), m_items(items)
    {
        // Explicit ids make checkedId the item's index; ids that Qt assigns itself are negative.
        for (qsizetype i = 0; i < items.size(); ++i)
            m_group->addButton(items.at(i), int(i));
    }
    QList<QObject*> Controls() const override { return {m_items.begin(), m_items.end()}; }
    QButtonGroup* Group() const { return m_group; }
    void Show(const EmulatorSettingsRecord& s) override
    {
        if (!m_items.isEmpty())
            m_items.at(Shown(s.*Setting().number))->setChecked(true);
    }
    void Take(EmulatorSettingsRecord& s) const override
    {
        qint32& value = s.*Setting().number;
        const int id = m_group->checkedId();
        // With three items, a stored 5 shows the last one, id 2, and is kept while that stays
        // checked. An id of -1 means none is checked, as in an empty group.
        if (id >= 0 && id != Shown(value))
            value = id;
    }

private:
    int Shown(qint32 value) const
    {
        const int last = int(m_items.size()) - 1;
        return value >= 0 && value <= last ? int(value) : last;
    }
    // Owned by the QObject given to the constructor, not by this binding.
    QButtonGroup* m_group;
    QList<QRadioButton*> m_items;
};

class EditBinding final : public SettingBinding {
public:
    EditBinding(const EmulatorSetting& setting, QLineEdit* edit) : SettingBinding(setting), m_edit(edit)
    {
        AllowLongestText(edit);
    }
    QList<QObject*> Controls() const override { return {m_edit}; }
    void Show(const EmulatorSettingsRecord& s) override { m_edit->setText(TextFromBytes(s.*Setting().text)); }
    void Take(EmulatorSettingsRecord& s) const override
    {
        QByteArray& value = s.*Setting().text;
        // There is no comparison here: the field is assigned on every Take, and its present bytes
        // go into the conversion along with the text.
        value = BytesFromText(m_edit->text(), value);
    }

private:
    QLineEdit* m_edit;
};

} // namespace

void AllowLongestText(QLineEdit* edit) { edit->setMaxLength(kLongestText); }

SettingBindings::SettingBindings(QObject* parent) : QObject(parent) {}

SettingBindings::~SettingBindings() = default;

void SettingBindings::BindCheck(const EmulatorSetting& setting, QCheckBox* box)
{
    m_bindings.push_back(std::make_unique<CheckBinding>(setting, box));
    m_quiet.push_back(box);
    connect(box, &QCheckBox::toggled, this, &SettingBindings::Changed);
}

void SettingBindings::BindSpin(const EmulatorSetting& setting, QSpinBox* spin)
{
    m_bindings.push_back(std::make_unique<SpinBinding>(setting, spin));
    m_quiet.push_back(spin);
    connect(spin, &QSpinBox::valueChanged, this, &SettingBindings::Changed);
}

void SettingBindings::BindCombo(const EmulatorSetting& setting, QComboBox* combo)
{
    m_bindings.push_back(std::make_unique<ComboBinding>(setting, combo));
    m_quiet.push_back(combo);
    connect(combo, &QComboBox::currentIndexChanged, this, &SettingBindings::Changed);
}

void SettingBindings::BindRadio(const EmulatorSetting& setting, const QList<QRadioButton*>& items)
{
    auto binding = std::make_unique<RadioBinding>(setting, items, this);
    m_quiet.push_back(binding->Group());
    // Moving from one radio item to another toggles both, so a single pick can emit Changed twice.
    connect(binding->Group(), &QButtonGroup::idToggled, this, &SettingBindings::Changed);
    m_bindings.push_back(std::move(binding));
}

void SettingBindings::BindEdit(const EmulatorSetting& setting, QLineEdit* edit)
{
    m_bindings.push_back(std::make_unique<EditBinding>(setting, edit));
    m_quiet.push_back(edit);
    connect(edit, &QLineEdit::textChanged, this, &SettingBindings::Changed);
}

void SettingBindings::Show(const EmulatorSettingsRecord& settings)
{
    // Values shown from the file are not the player's changes.
    std::vector<QSignalBlocker> quiet;
    quiet.reserve(m_quiet.size() + 1);
    quiet.emplace_back(this);
    // Other listeners on these objects hear nothing either, so a page that reacts to a control's
    // signal must refresh itself after Show. The blockers restore the earlier state when the
    // function returns.
    for (QObject* object : m_quiet)
        quiet.emplace_back(object);
    for (const auto& binding : m_bindings)
        binding->Show(settings);
}

// The comparison is with the record passed in, not with the one last shown.
void SettingBindings::Take(EmulatorSettingsRecord& settings) const
{
    for (const auto& binding : m_bindings)
        binding->Take(settings);
}

} // namespace lumarc
