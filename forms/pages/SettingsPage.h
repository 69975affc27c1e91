#pragma once
// A page of the main window: its own form, the settings its controls show
// (bound to their fields of the settings record) and its own handlers. The
// main window hands a page the settings to show and takes them back; the
// questions around them (Read, Apply, close, a folder change) are the
// window's.
#include "core/EmulatorSettings.h"
#include "widgets/SettingBindings.h"

#include <QString>
#include <QWidget>

namespace lumarc {

class IMessageBoxes;

class SettingsPage : public QWidget {
    Q_OBJECT

public:
    // What the page's handlers raise is shown in the window's message boxes
    // with the window's caption (GuardedSlot).
    SettingsPage(IMessageBoxes& messages, const QString& errorCaption, QWidget* parent);

    // Shows the settings of the page's controls, as read: no change is reported.
    void ShowSettings(const EmulatorSettingsRecord& settings) { m_bindings.Show(settings); }
    // Takes the page's settings back into the record.
    void TakeSettings(EmulatorSettingsRecord& settings) const { m_bindings.Take(settings); }
    const SettingBindings& Bindings() const { return m_bindings; }

    IMessageBoxes& Messages() const { return m_messages; }
    const QString& ErrorCaption() const { return m_errorCaption; }

    // The page's controls that take the focus by Tab, in their order.
    QList<QWidget*> TabStops() const;

Q_SIGNALS:
    // The player changed what the page shows.
    void Changed();

protected:
    SettingBindings m_bindings;

private:
    IMessageBoxes& m_messages;
    QString m_errorCaption;
};

} // namespace lumarc
