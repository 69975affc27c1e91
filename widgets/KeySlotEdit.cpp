#include "widgets/KeySlotEdit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QStyle>

namespace lumarc {

KeySlotEdit::KeySlotEdit(QWidget* parent) : QLineEdit(parent) { setReadOnly(true); }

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

void KeySlotEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    Q_EMIT Entered(this);
}

void KeySlotEdit::keyPressEvent(QKeyEvent* event)
{
    const bool focusKey = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (m_keepsKeys) {
        if (focusKey) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        event->accept();
        Q_EMIT KeyPressed(this, *event);
        return;
    }
    Q_EMIT KeyPressed(this, *event);
    // The edit is read-only; the key goes on to the dialog (Enter, Esc).
    event->ignore();
}

} // namespace lumarc
