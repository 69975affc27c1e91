#pragma once
// The slot edit of the keyboard and joystick dialogs: a read-only edit that
// stands for one slot of a pad (its Tag) and reports to its dialog when it
// takes the focus and which key was pressed in it.
#include <QLineEdit>

class QKeyEvent;

namespace lumarc {

class KeySlotEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    explicit KeySlotEdit(QWidget* parent = nullptr);

    // The slot the edit stands for, set in the form.
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    // Whether the edit keeps the keys pressed in it: the keyboard dialog
    // assigns every key but Tab and Shift+Tab (which still move the focus),
    // so neither the edit nor the dialog sees them and Enter and Esc do not
    // close it. Otherwise a key is reported and goes on to the dialog.
    //
    // A kept Alt, AltGr, Shift or Ctrl key is reported only when it is
    // released without another key in between: held down, it is the first
    // key of a chord, which is the chord's and assigns nothing (Alt+O is an
    // access key, Shift+Tab and Ctrl+Tab move the focus back and on, Ctrl+D
    // and AltGr+Q assign D and Q). The press decides in the order the keys
    // were pressed, also where they come late (beside a screen reader); the
    // release goes to the slot that has the focus then.
    //
    // Either way the edit takes no text from an input method or a dead key
    // (its text is the slot's alone) and has no context menu.
    void SetKeepsKeys(bool keeps) { m_keepsKeys = keeps; }

    // The slot edits are narrow for some of their texts ("14 BACKSPC",
    // "Button #255"). A text that does not fit is drawn
    // condensed (and at worst one pixel smaller) so that it is read in full;
    // the others keep the dialog's font.
    void SetSlotText(const QString& text);

    // Marks the slot as changed by the last assignment: a frame in the
    // highlight colour, and "changed" in what a screen reader reads of it.
    void SetMarked(bool marked);
    bool Marked() const { return m_marked; }

    using QLineEdit::inputMethodQuery;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override; // no input method

Q_SIGNALS:
    void Entered(KeySlotEdit* edit);
    void KeyPressed(KeySlotEdit* edit, const QKeyEvent& event);

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_tag = 0;
    bool m_keepsKeys = false;
    bool m_marked = false;
};

} // namespace lumarc
