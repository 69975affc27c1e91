#include "widgets/NormalState.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace lumarc {

namespace {

constexpr Qt::WindowStates kLarge = Qt::WindowMaximized | Qt::WindowFullScreen;

class LargeStateRefuser : public QObject {
public:
    explicit LargeStateRefuser(QWidget* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WinIdChange:
            Watch(m_window->windowHandle());
            break;
        case QEvent::Resize:
            if (!m_released)
                break;
            if (m_window->windowState() & kLarge) {
                // The compositor's answer has arrived: the window may go back now.
                if (m_window->size() != m_size)
                    QMetaObject::invokeMethod(this, &LargeStateRefuser::Restore, Qt::QueuedConnection);
            } else if (m_restoring) {
                // The compositor has let the window go back to normal.
                Hold();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Watch(QWindow* handle)
    {
        if (!handle || handle == m_handle)
            return;
        m_handle = handle;
        // Told at once, before the window system has answered the request.
        connect(handle, &QWindow::windowStateChanged, this, &LargeStateRefuser::StateChanged);
    }

    void StateChanged(Qt::WindowState state)
    {
        if (state & kLarge) {
            if (m_released)
                return;
            if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
                // The request has gone out already; the answer must be taken.
                m_size = m_window->minimumSize(); // what the layout fixes
                m_released = true;
                m_restoring = false;
                m_handle->setMinimumSize(QSize(1, 1));
                m_handle->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
            } else {
                QMetaObject::invokeMethod(this, &LargeStateRefuser::Restore, Qt::QueuedConnection);
            }
        } else if (m_released && !m_restoring) {
            // The compositor declined: its answer is in, the window normal.
            Hold();
        }
    }

    // Back to normal. Under Wayland the window is held at its size again
    // only once the compositor has answered this too: until then it still
    // counts as maximised there.
    void Restore()
    {
        if (!(m_window->windowState() & kLarge))
            return;
        m_restoring = m_released;
        m_window->setWindowState(m_window->windowState() & ~kLarge);
    }

    void Hold()
    {
        m_released = false;
        m_restoring = false;
        m_handle->setMinimumSize(m_size);
        m_handle->setMaximumSize(m_size);
        m_window->resize(m_size);
    }

    QWidget* m_window;
    QSize m_size;
    QPointer<QWindow> m_handle;
    bool m_released = false;
    bool m_restoring = false;
};

} // namespace

void RefuseLargeStates(QWidget* window) { new LargeStateRefuser(window); }

} // namespace lumarc
