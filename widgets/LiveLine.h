#pragma once
// A line of a dialog that tells what the last action did ("D was Player 2's
// A; Player 2's A is now RIGHT"). A screen reader reads it as a status line:
// its role is a status bar's, and every Say() sends the change of its name
// over the accessibility bus, also when the same text is said again.
#include <QLabel>

namespace lumarc {

class LiveLine : public QLabel {
    Q_OBJECT

public:
    explicit LiveLine(QWidget* parent = nullptr);

    // Shows the text and announces it; an empty text clears the line.
    void Say(const QString& text);
};

} // namespace lumarc
