/*
 * Scales a widget's children from the rectangles they had when first needed. Size queries and
 * placement both take that record first and it is not refreshed, so the form must have set the
 * children's geometry by then. Each placement starts from the record, not from current geometry,
 * so repeated passes add up no rounding error.
 */
#include "widgets/PadDrawing.h"

#include "widgets/AppFont.h"

#include <QEvent>

namespace lumarc {

namespace {

// Each edge scaled where it lies, so that what meets at the design font
// still meets.
QRect ScaledRect(const QRect& design)
{
    const int left = TextScaled(design.x());
    const int top = TextScaled(design.y());
    // A child at x 10, 5 wide, and its neighbour at x 15 share the edge TextScaled(15).
    return {left, top, TextScaled(design.x() + design.width()) - left, TextScaled(design.y() + design.height()) - top};
}

} // namespace

PadDrawing::PadDrawing(QWidget* parent) : QWidget(parent) {}

QSize PadDrawing::PlacedSize(const QWidget* child) const
{
    TakeDesign();
    for (const auto& [widget, design] : m_places)
        if (widget == child)
            return ScaledRect(design).size();
    return child->size();
}

void PadDrawing::TakeDesign() const
{
    if (m_designTaken)
        return;
    m_designTaken = true;
    QRect bounds;
    for (QObject* object : children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || widget->isWindow())
            continue;
        m_places.emplace_back(widget, widget->geometry());
        bounds |= widget->geometry();
    }
    // QRect::right() is x + width - 1, hence the + 1; measuring from 0 keeps the form's left and
    // top margins.
    m_design = QSize(bounds.right() + 1, bounds.bottom() + 1).expandedTo(QSize(0, 0));
}

QSize PadDrawing::sizeHint() const
{
    TakeDesign();
    return ScaledRect(QRect(QPoint(0, 0), m_design)).size();
}

QSize PadDrawing::minimumSizeHint() const { return sizeHint(); }

bool PadDrawing::event(QEvent* event)
{
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
        PlaceChildren();
    return QWidget::event(event);
}

void PadDrawing::resizeEvent(QResizeEvent* event)
{
    PlaceChildren();
    QWidget::resizeEvent(event);
}

void PadDrawing::PlaceChildren()
{
    TakeDesign();
    const QSize drawn = sizeHint();
    // 100 wide for a 150 wide drawing gives -25, raised to 0 below, so only the right side is cut.
    const QPoint origin((width() - drawn.width()) / 2, (height() - drawn.height()) / 2);
    for (const auto& [widget, design] : m_places)
        if (widget)
            widget->setGeometry(ScaledRect(design).translated(qMax(0, origin.x()), qMax(0, origin.y())));
}

} // namespace lumarc
