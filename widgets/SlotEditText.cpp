#include "widgets/SlotEditText.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>

namespace lumarc {

void SetSlotEditText(QLineEdit& edit, const QString& text)
{
    const QFont base = edit.parentWidget() ? edit.parentWidget()->font() : edit.font();
    // The frame and the edit's own margin of 2 pixels on each side.
    const int frame = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit);
    const int room = edit.width() - 2 * (frame + 2);

    struct Squeeze {
        int stretch;
        int smaller;
    };
    QFont font = base;
    for (const Squeeze s : {Squeeze{100, 0}, Squeeze{90, 0}, Squeeze{82, 0}, Squeeze{82, 1}}) {
        font = base;
        if (s.stretch != 100)
            font.setStretch(s.stretch);
        if (s.smaller && base.pixelSize() > 0)
            font.setPixelSize(base.pixelSize() - s.smaller);
        if (QFontMetrics(font).horizontalAdvance(text) <= room)
            break;
    }
    edit.setFont(font);
    edit.setText(text);
    edit.setCursorPosition(0); // a text that still does not fit shows its start
}

} // namespace lumarc
