#pragma once
// The joystick dialog "Joystick Mapping": the joystick button number of each
// of the eight pad buttons, set by typing its number into the slot's edit
// (digits within a second of each other make one number) or by pressing the
// button on a connected pad while the slot's edit has the focus. Pads
// plugged in or removed while it is open are seen at the next look.
#include "core/JoyMap.h"
#include "platform/Platform.h"

#include <QElapsedTimer>
#include <functional>

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>
#include <QTimer>
#include <memory>

namespace Ui {
class TJoyMapDialog;
}

namespace lumarc {

class KeySlotEdit;

class TJoyMapDialog : public QDialog {
    Q_OBJECT

public:
    TJoyMapDialog(Platform& platform, const QString& appTitle, QWidget* owner);
    ~TJoyMapDialog() override;

    // Where the handlers' errors are shown.
    IMessageBoxes& Messages() const { return m_platform.messages; }
    const QString& ErrorCaption() const { return m_appTitle; }

    Ui::TJoyMapDialog& Form() const { return *ui; }

    // Item j is the button number of slot j, as stored or as typed; items
    // after the eighth have no edit and are kept as they are.
    QList<QByteArray> JoyButtons;

    void FormCreate();
    void FormDestroy();
    // Shows the items in Btn1 ... Btn8.
    void ShowJoyButtons();
    // A digit typed into a slot edit goes on the number being typed there,
    // or begins a new one (JoyButtonEntry); the focus stays.
    void BtnKeyPress(KeySlotEdit* sender, QChar key);
    // The clock the digits' times are read from, in milliseconds that never
    // go back (for tests; a monotonic clock started with the dialog).
    void SetClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // The pads are read while the dialog is shown: every PadPollInterval
    // while a pad is connected, and every PadWatchInterval while none is,
    // which is only to see one plugged in.
    static constexpr int PadPollInterval = 10;   // ms
    static constexpr int PadWatchInterval = 250; // ms
    bool ListeningToPads() const { return m_pads != nullptr; }
    // Takes what the pads did since the last look.
    void PadTimerTimer();
    // A pad's button (its index counted from 0) pressed while a slot edit
    // has the focus: its number, index + 1, becomes the slot's, after which
    // the focus moves on in the tab order. Numbers above kMaxJoyButton are
    // ignored.
    void PadButtonPress(int button);
    // "Listening to: " and the connected pads, or "No joystick connected".
    void ShowPadStatus();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void StartPads();
    void StopPads();
    void LookAgainLater();

    Platform& m_platform;
    QString m_appTitle;
    std::unique_ptr<Ui::TJoyMapDialog> ui;
    std::unique_ptr<IGamepadSession> m_pads;
    QTimer m_padTimer;
    JoyButtonEntry m_entry;
    QElapsedTimer m_started;
    std::function<qint64()> m_clock;
};

// The work of the Input page's "Joystick Mapping..." button: shows the map in
// a new dialog centred on the owner and after OK stores the dialog's list as the map. A map of
// fewer than eight items shows the default map's items in the missing slots.
void EditJoyMap(Platform& platform, const QString& appTitle, QWidget* owner, QByteArray& joyMap);

} // namespace lumarc
