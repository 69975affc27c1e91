#pragma once
// The pad picture of the keyboard and joystick dialogs with what stands
// around it (its frame, the slot edits, the red bars from each edit to its
// button on the picture): one drawing of fixed proportions. Its children keep
// the places the form gives them, in pixels at the design font, and the
// drawing as a whole grows with the text (widgets/AppFont); in the dialog's
// layout it takes the size of its children, and centres them in any more
// room it is given.
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <utility>
#include <vector>

namespace lumarc {

class PadDrawing : public QWidget {
    Q_OBJECT

public:
    explicit PadDrawing(QWidget* parent = nullptr);

    // The size the drawing gives one of its children.
    QSize PlacedSize(const QWidget* child) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The children's places as the form set them; taken once.
    void TakeDesign() const;
    void PlaceChildren();

    mutable bool m_designTaken = false;
    mutable QSize m_design;
    mutable std::vector<std::pair<QPointer<QWidget>, QRect>> m_places;
};

} // namespace lumarc
