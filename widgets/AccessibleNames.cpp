/*
 * Copies caption text into accessible names, once per call, and reaches through a spin box to the
 * line edit it holds.
 */
#include "widgets/AccessibleNames.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>

namespace lumarc {

namespace {
QLineEdit* SpinBoxEdit(const QAbstractSpinBox* spin)
{
    // Searches direct children only, so a line edit nested deeper is not picked up; null when
    // there is none.
    return spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
}
} // namespace

void NameAfterLabel(QWidget* control, const QLabel* label)
{
    control->setAccessibleName(label->text());
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        if (QLineEdit* edit = SpinBoxEdit(spin))
            edit->setAccessibleName(label->text());
}

void NameSpinBoxEdits(QWidget* form)
{
    for (QAbstractSpinBox* spin : form->findChildren<QAbstractSpinBox*>()) {
        QLineEdit* edit = SpinBoxEdit(spin);
        // An edit already named, for instance by NameAfterLabel, keeps its name.
        if (!edit || !edit->accessibleName().isEmpty())
            continue;
        // The spin box's own name, or the text of the label linked to it.
        QString name = spin->accessibleName();
        if (name.isEmpty())
            if (QAccessibleInterface* spinInterface = QAccessible::queryAccessibleInterface(spin))
                name = spinInterface->text(QAccessible::Name);
        // If both sources were empty the edit stays unnamed, and a later call tries it again.
        edit->setAccessibleName(name);
    }
}

} // namespace lumarc
