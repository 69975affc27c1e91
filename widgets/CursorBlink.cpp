#include "widgets/CursorBlink.h"

#include <QApplication>
#include <QEvent>
#include <QStyleHints>
#include <QTimer>

namespace lumarc {

CursorBlinkLimit::CursorBlinkLimit(std::chrono::milliseconds blinking, QObject* parent)
    : QObject(parent), m_flashTime(QGuiApplication::styleHints()->cursorFlashTime()), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(blinking);
    connect(m_timer, &QTimer::timeout, this, &CursorBlinkLimit::Still);
    qApp->installEventFilter(this);
    m_timer->start();
}

CursorBlinkLimit::~CursorBlinkLimit()
{
    if (qApp) {
        qApp->removeEventFilter(this);
        QApplication::setCursorFlashTime(m_flashTime);
    }
}

bool CursorBlinkLimit::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::InputMethod:
    case QEvent::Wheel:
        Blink();
        break;
    default:
        break;
    }
    return false;
}

void CursorBlinkLimit::Blink()
{
    // The timer starts again at each input; the flash time is set only when
    // it changes, so that the cursor's phase is not reset at each key.
    m_timer->start();
    if (QGuiApplication::styleHints()->cursorFlashTime() != m_flashTime)
        QApplication::setCursorFlashTime(m_flashTime);
}

void CursorBlinkLimit::Still()
{
    if (m_flashTime > 0)
        QApplication::setCursorFlashTime(0); // the cursor stays on show
}

} // namespace lumarc
