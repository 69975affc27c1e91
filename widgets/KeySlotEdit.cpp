#include "widgets/KeySlotEdit.h"

#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace lumarc {

namespace {
// The keys that, held down, begin a chord.
bool IsChordKey(int key)
{
    return key == Qt::Key_Alt || key == Qt::Key_AltGr || key == Qt::Key_Shift || key == Qt::Key_Control;
}

// The modifier a chord key itself sets while it is down.
Qt::KeyboardModifiers OwnModifier(int key)
{
    switch (key) {
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_AltGr:
        return Qt::GroupSwitchModifier;
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    default:
        return Qt::NoModifier;
    }
}

// Whether a chord key was tapped alone is decided in the order the keys
// were pressed, which is the order in which Qt asks the focused edit about
// each press before it looks for a shortcut: at once, as the press comes.
// The press itself may come to the edit later. Beside a screen reader, Qt's
// accessibility bridge hands every press and release to the accessibility
// registry first and delivers it only once the registry has answered; by
// then a later press may have acted as an access key (Alt+T presses its
// button at once, and the Alt that began it comes after), and an
// assignment may have moved the focus on to the next slot, where the
// release of a key tapped in the last one arrives. Such a late press is
// asked about a second time as it is delivered; that question does not
// count.
struct Tap {
    int key = 0;       // the chord key, 0 for none
    quint64 press = 0; // the press that it was
};
struct Asked {
    quint64 presses = 0; // the count before the question
    Tap tap;             // the tap before it
    int key = 0;         // the key it was about
    bool late = false;   // not asked by the platform as the key came: may be a press that came late
};
quint64 g_presses = 0; // the presses asked about so far, in the slot edits (GUI thread)
Tap g_tap;             // the chord key of the last of them, when it came with no other key down
Asked g_lastAsked;     // the last question, to take back when it was the second about a late press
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

void KeySlotEdit::SetMarked(bool marked)
{
    if (marked == m_marked)
        return;
    m_marked = marked;
    setAccessibleDescription(marked ? QStringLiteral("changed") : QString());
    update();
}

void KeySlotEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (!m_marked)
        return;
    // Two pixels inside the edge, in the colour of a selection: it shows on
    // light and dark schemes alike, and beside the focus frame.
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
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
    // Qt asks the focused widget about every press before it takes it as a
    // shortcut, so an access key pressed with Alt is seen here even when the
    // key itself never arrives. Held down, a key repeats: its first press
    // counts.
    const bool keyEvent = event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
    const auto* key = keyEvent ? static_cast<const QKeyEvent*>(event) : nullptr;
    if (!key || key->isAutoRepeat())
        return QLineEdit::event(event);
    if (event->type() == QEvent::ShortcutOverride) {
        g_lastAsked = {g_presses, g_tap, key->key(), !event->spontaneous()};
        ++g_presses;
        // A chord key pressed while another is down ends neither chord
        // alone.
        const Qt::KeyboardModifiers others = key->modifiers() & ~(OwnModifier(key->key()) | Qt::KeypadModifier);
        g_tap = IsChordKey(key->key()) && others == Qt::NoModifier ? Tap{key->key(), g_presses} : Tap{};
    } else if (!event->spontaneous()) {
        // A press delivered late, not as from the keyboard: Qt has just
        // asked about it again. It was counted when it came.
        if (g_lastAsked.late && g_lastAsked.key == key->key() && g_presses == g_lastAsked.presses + 1) {
            g_presses = g_lastAsked.presses;
            g_tap = g_lastAsked.tap;
            g_lastAsked = {};
        }
    }
    return QLineEdit::event(event);
}

void KeySlotEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    Q_EMIT Entered(this);
}

void KeySlotEdit::focusOutEvent(QFocusEvent* event)
{
    // The keys move the focus from slot to slot (Tab, an assignment); a
    // click, another window or a box that opens ends a chord begun here.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::OtherFocusReason)
        g_tap = {};
    QLineEdit::focusOutEvent(event);
}

void KeySlotEdit::keyPressEvent(QKeyEvent* event)
{
    const bool focusKey = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (m_keepsKeys) {
        if (focusKey) {
            // Ctrl+Tab and Ctrl+Shift+Tab move on and back as Tab and
            // Shift+Tab do (Qt leaves them to the widget).
            if (event->modifiers() & Qt::ControlModifier) {
                event->accept();
                focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
                return;
            }
            QLineEdit::keyPressEvent(event);
            return;
        }
        event->accept();
        // A chord key counts when it is released (see event()).
        if (!IsChordKey(event->key()))
            Q_EMIT KeyPressed(this, *event);
        return;
    }
    Q_EMIT KeyPressed(this, *event);
    // The edit is read-only; the key goes on to the dialog (Enter, Esc).
    event->ignore();
}

void KeySlotEdit::keyReleaseEvent(QKeyEvent* event)
{
    // Tapped alone: no key was pressed after it, in the order they were
    // pressed, wherever the focus has gone since.
    if (m_keepsKeys && IsChordKey(event->key()) && !event->isAutoRepeat() && g_tap.key == event->key()
        && g_tap.press == g_presses) {
        g_tap = {};
        event->accept();
        Q_EMIT KeyPressed(this, *event);
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

} // namespace lumarc
