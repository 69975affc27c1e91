#include "widgets/AccessibleNames.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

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
    // The label's text as it reads, without the mark of its access key.
    QString name = label->text();
    name.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    control->setAccessibleName(name);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        if (QLineEdit* edit = SpinBoxEdit(spin))
            edit->setAccessibleName(name);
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
