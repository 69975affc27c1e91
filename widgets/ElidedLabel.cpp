/*
 * Keeps the whole string in m_fullText and lets the base label hold only the cut version. Setting
 * the text, a resize and a font change each lead to Elide, which measures the room again and
 * always cuts from the whole string, so a label that widens regains its lost characters.
 */
#include "widgets/ElidedLabel.h"

#include "widgets/AccessKeys.h"

#include <QEvent>
#include <QFontMetrics>

namespace lumarc {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // Its line is data (a path, a title): an "&" in it marks no letter.
    AccessKeys::MarkAsData(this);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::SetFullText(const QString& text)
{
    if (text == m_fullText && !text.isEmpty())
        return;
    m_fullText = text;
    Elide();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

// The zero width keeps the text's length out of the layout's reckoning; the height is one line of
// the current font.
QSize ElidedLabel::sizeHint() const { return {0, fontMetrics().height() + 2 * margin()}; }

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Elide();
}

void ElidedLabel::Elide()
{
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, qMax(room, 0));
    if (shown != text())
        setText(shown);
}

} // namespace lumarc
