/*
 * Enlarges a form from design pixels to screen pixels by the factor WindowScale() returns.
 * ScaleForm treats the window itself, then ScaleChildren walks down the widget tree, scaling what
 * the form placed and leaving the rest to layouts and composite controls. Sizes are read from the
 * widgets and written back to them, so a second run would enlarge them again.
 */
#include "widgets/WindowScale.h"

#include "widgets/AppFont.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabBar>
#include <QWidget>

namespace lumarc {

int Scaled(int designPixels) { return qRound(designPixels * WindowScale()); }

QSize Scaled(QSize design) { return {Scaled(design.width()), Scaled(design.height())}; }

// At scale 1.5, x 1 and width 1 give left 2 and right edge 3, so width 1; a neighbour at x 2
// starts at 3. Scaling the width alone would give 2 and overlap it.
QRect Scaled(const QRect& design)
{
    const int left = Scaled(design.x());
    const int top = Scaled(design.y());
    return {left, top, Scaled(design.x() + design.width()) - left, Scaled(design.y() + design.height()) - top};
}

namespace {

void ScaleLimits(QWidget* widget)
{
    // The largest first: the limits only grow.
    QSize most = widget->maximumSize();
    // QWIDGETSIZE_MAX is Qt's value for no limit, so it stays as it is.
    if (most.width() < QWIDGETSIZE_MAX)
        most.setWidth(qMin(QWIDGETSIZE_MAX, Scaled(most.width())));
    if (most.height() < QWIDGETSIZE_MAX)
        most.setHeight(qMin(QWIDGETSIZE_MAX, Scaled(most.height())));
    widget->setMaximumSize(most);
    widget->setMinimumSize(Scaled(widget->minimumSize()));
}

// Whether the form gave the control its place: not a layout, and not a
// composite control for one of its own parts.
bool PlacedByForm(const QWidget* widget)
{
    if (widget->isWindow() || widget->objectName().startsWith(QLatin1String("qt_")))
        return false;
    // A widget that is not a window has a parent, so the test above must come first.
    const QLayout* layout = widget->parentWidget()->layout();
    return !layout || layout->indexOf(const_cast<QWidget*>(widget)) < 0;
}

// Controls that place their own parts.
bool PlacesItsParts(const QWidget* widget)
{
    return qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget)
        || qobject_cast<const QAbstractScrollArea*>(widget) || qobject_cast<const QTabBar*>(widget)
        || qobject_cast<const QMenuBar*>(widget) || qobject_cast<const QLineEdit*>(widget)
        || qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLabel*>(widget);
}

void ScaleChildren(QWidget* parent)
{
    for (QObject* object : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || widget->isWindow())
            continue;
        if (PlacedByForm(widget)) {
            ScaleLimits(widget);
            widget->setGeometry(Scaled(widget->geometry()));
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                button->setIconSize(Scaled(button->iconSize()));
        }
        // Reached for layout-placed widgets too: their own children may still be form-placed.
        if (!PlacesItsParts(widget))
            ScaleChildren(widget);
    }
}

} // namespace

void ScaleForm(QWidget* form)
{
    if (WindowScale() == 1.0)
        return;
    // Limits go first, as resize() is clamped to them.
    ScaleLimits(form);
    form->resize(Scaled(form->size()));
    ScaleChildren(form);
}

} // namespace lumarc
