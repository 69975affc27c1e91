#pragma once
// A text cursor blinks while the player is at the keyboard or the mouse, and
// then stands still: a window left alone with the focus in a text box wakes
// nobody (no timer, no repaint) until the next key or click, as the desktop's
// own toolkits do after a while.
#include <QObject>

#include <chrono>

class QTimer;

namespace lumarc {

class CursorBlinkLimit final : public QObject {
public:
    // Installed on the application; the desktop's flash time as it is now is
    // the one it keeps while blinking.
    explicit CursorBlinkLimit(std::chrono::milliseconds blinking, QObject* parent = nullptr);
    ~CursorBlinkLimit() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Blink();
    void Still();

    int m_flashTime;
    QTimer* m_timer;
};

} // namespace lumarc
