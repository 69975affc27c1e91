#pragma once
// Controls bound to the fields of the emulator settings record. A page binds
// each of its controls to its field once, by the field itself:
//
//     m_bindings.Bind<&EmulatorSettingsRecord::Stereo>(ui->StereoCheck);
//
// and the row of the settings table (key, default, range) comes with it; a
// field without a row does not build. The bindings then show a record in the
// controls and take it back, by the value rules of each kind of control:
//
//   check box     ticked when the value is 1; gives 1 or 0
//   spin box      the value within the spinner's range, which is the row's
//   drop-down     the item of that index; no selection for a value without
//                 one, which then keeps the value
//   radio items   the item of that index; a value past the last item (or
//                 below the first) shows the last one
//   edit box      the text, taking the longest value a file may hold
//
// A value the control cannot show as it is (a flag of 2, 256 percent, an
// index past the last item) stays in the record as it is until the player
// changes the control: taking back a control that still shows what the
// record's value showed leaves the value alone.
#include "core/EmulatorSettings.h"

#include <QList>
#include <QObject>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace lumarc {

// Lets the edit take the longest text a KAVRO.CFG or the settings file may
// hold, instead of cutting it (QLineEdit's default is 32767 characters).
void AllowLongestText(QLineEdit* edit);

// One control and the setting it shows.
class SettingBinding {
public:
    explicit SettingBinding(const EmulatorSetting& setting) : m_setting(setting) {}
    virtual ~SettingBinding() = default;
    SettingBinding(const SettingBinding&) = delete;
    SettingBinding& operator=(const SettingBinding&) = delete;

    const EmulatorSetting& Setting() const { return m_setting; }
    // The control; for radio items, the items in the order of their values.
    virtual QList<QObject*> Controls() const = 0;
    virtual void Show(const EmulatorSettingsRecord& settings) = 0;
    virtual void Take(EmulatorSettingsRecord& settings) const = 0;

private:
    const EmulatorSetting& m_setting;
};

class SettingBindings : public QObject {
    Q_OBJECT

public:
    explicit SettingBindings(QObject* parent = nullptr);
    ~SettingBindings() override;

    template <auto Field> void Bind(QCheckBox* box) { BindCheck(NumberRow<Field>(), box); }
    template <auto Field> void Bind(QSpinBox* spin) { BindSpin(NumberRow<Field>(), spin); }
    template <auto Field> void Bind(QComboBox* combo) { BindCombo(NumberRow<Field>(), combo); }
    // The items in the order of their values, from 0.
    template <auto Field> void Bind(const QList<QRadioButton*>& items) { BindRadio(NumberRow<Field>(), items); }
    template <auto Field> void Bind(QLineEdit* edit)
    {
        static_assert(SettingOf(Field).kind == SettingKind::Text, "an edit box shows a text setting");
        BindEdit(SettingOf(Field), edit);
    }

    // Shows the settings without reporting a change.
    void Show(const EmulatorSettingsRecord& settings);
    void Take(EmulatorSettingsRecord& settings) const;
    const std::vector<std::unique_ptr<SettingBinding>>& All() const { return m_bindings; }

Q_SIGNALS:
    // The player changed one of the controls.
    void Changed();

private:
    template <auto Field> static constexpr const EmulatorSetting& NumberRow()
    {
        static_assert(SettingOf(Field).kind == SettingKind::Number);
        return SettingOf(Field);
    }
    void BindCheck(const EmulatorSetting& setting, QCheckBox* box);
    void BindSpin(const EmulatorSetting& setting, QSpinBox* spin);
    void BindCombo(const EmulatorSetting& setting, QComboBox* combo);
    void BindRadio(const EmulatorSetting& setting, const QList<QRadioButton*>& items);
    void BindEdit(const EmulatorSetting& setting, QLineEdit* edit);

    std::vector<std::unique_ptr<SettingBinding>> m_bindings;
    std::vector<QObject*> m_quiet; // the objects whose signals are held while showing
};

} // namespace lumarc
