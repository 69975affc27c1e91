#include "widgets/KeySlotEdit.h"

#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QStyle>

namespace lumarc {

namespace {
bool IsAlt(const QKeyEvent& event) { return event.key() == Qt::Key_Alt; }
} // namespace

KeySlotEdit::KeySlotEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Neither the mouse nor the Menu key opens Copy / Select All.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void KeySlotEdit::SetSlotText(const QString& text)
{
    const QFont base = parentWidget() ? parentWidget()->font() : font();
    // The frame and the edit's own margin of 2 pixels on each side.
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int room = width() - 2 * (frame + 2);

    struct Squeeze {
        int stretch;
        int smaller;
    };
    QFont squeezed = base;
    for (const Squeeze s : {Squeeze{100, 0}, Squeeze{90, 0}, Squeeze{82, 0}, Squeeze{82, 1}}) {
        squeezed = base;
        if (s.stretch != 100)
            squeezed.setStretch(s.stretch);
        if (s.smaller && base.pixelSize() > 0)
            squeezed.setPixelSize(base.pixelSize() - s.smaller);
        if (QFontMetrics(squeezed).horizontalAdvance(text) <= room)
            break;
    }
    setFont(squeezed);
    setText(text);
    setCursorPosition(0); // a text that still does not fit shows its start
}

QVariant KeySlotEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImEnabled)
        return false;
    return QLineEdit::inputMethodQuery(query);
}

void KeySlotEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Composed text (a dead key and a letter, an input method's) is not
    // the slot's; the keys themselves have been reported.
    event->ignore();
}

bool KeySlotEdit::event(QEvent* event)
{
    // Qt asks the focused widget about every key before it takes it as a
    // shortcut, so an access key pressed with Alt is seen here even when
    // the key itself never arrives.
    if (event->type() == QEvent::ShortcutOverride && !IsAlt(*static_cast<QKeyEvent*>(event)))
        m_altAlone = false;
    return QLineEdit::event(event);
}

void KeySlotEdit::focusInEvent(QFocusEvent* event)
{
    m_altAlone = false;
    QLineEdit::focusInEvent(event);
    Q_EMIT Entered(this);
}

void KeySlotEdit::focusOutEvent(QFocusEvent* event)
{
    m_altAlone = false;
    QLineEdit::focusOutEvent(event);
}

void KeySlotEdit::keyPressEvent(QKeyEvent* event)
{
    const bool focusKey = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (m_keepsKeys) {
        if (focusKey) {
            m_altAlone = false;
            QLineEdit::keyPressEvent(event);
            return;
        }
        event->accept();
        if (IsAlt(*event)) {
            // Held down it repeats; the first press decides.
            if (!event->isAutoRepeat())
                m_altAlone = (event->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier)) == Qt::NoModifier;
            return;
        }
        m_altAlone = false;
        Q_EMIT KeyPressed(this, *event);
        return;
    }
    Q_EMIT KeyPressed(this, *event);
    // The edit is read-only; the key goes on to the dialog (Enter, Esc).
    event->ignore();
}

void KeySlotEdit::keyReleaseEvent(QKeyEvent* event)
{
    if (m_keepsKeys && IsAlt(*event) && !event->isAutoRepeat() && m_altAlone) {
        m_altAlone = false;
        event->accept();
        Q_EMIT KeyPressed(this, *event);
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

} // namespace lumarc
