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
    // Qt asks the focused widget about every key before it takes it as a
    // shortcut, so an access key pressed with Alt is seen here even when
    // the key itself never arrives.
    if (event->type() == QEvent::ShortcutOverride && !IsChordKey(static_cast<QKeyEvent*>(event)->key()))
        m_aloneKey = 0;
    return QLineEdit::event(event);
}

void KeySlotEdit::focusInEvent(QFocusEvent* event)
{
    m_aloneKey = 0;
    QLineEdit::focusInEvent(event);
    Q_EMIT Entered(this);
}

void KeySlotEdit::focusOutEvent(QFocusEvent* event)
{
    m_aloneKey = 0;
    QLineEdit::focusOutEvent(event);
}

void KeySlotEdit::keyPressEvent(QKeyEvent* event)
{
    const bool focusKey = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (m_keepsKeys) {
        if (focusKey) {
            m_aloneKey = 0;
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
        if (IsChordKey(event->key())) {
            // Held down it repeats; the first press decides. A chord key
            // pressed while another is down ends neither chord alone.
            if (!event->isAutoRepeat()) {
                const Qt::KeyboardModifiers others =
                    event->modifiers() & ~(OwnModifier(event->key()) | Qt::KeypadModifier);
                m_aloneKey = others == Qt::NoModifier ? event->key() : 0;
            }
            return;
        }
        m_aloneKey = 0;
        Q_EMIT KeyPressed(this, *event);
        return;
    }
    Q_EMIT KeyPressed(this, *event);
    // The edit is read-only; the key goes on to the dialog (Enter, Esc).
    event->ignore();
}

void KeySlotEdit::keyReleaseEvent(QKeyEvent* event)
{
    if (m_keepsKeys && IsChordKey(event->key()) && !event->isAutoRepeat() && m_aloneKey == event->key()) {
        m_aloneKey = 0;
        event->accept();
        Q_EMIT KeyPressed(this, *event);
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

} // namespace lumarc
