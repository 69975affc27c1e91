#include "widgets/FitCaptions.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

namespace lumarc {

namespace {
void Widen(QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    if (!parent)
        return;
    const int needed = widget->sizeHint().width();
    const int room = parent->width() - widget->x() - 2;
    if (needed > widget->width())
        widget->resize(qMax(widget->width(), qMin(needed, room)), widget->height());
}
} // namespace

void FitCaptions(QWidget* form)
{
    for (QLabel* label : form->findChildren<QLabel*>())
        if (!label->text().isEmpty() && !label->wordWrap())
            Widen(label);
    for (QCheckBox* check : form->findChildren<QCheckBox*>())
        Widen(check);
    for (QRadioButton* radio : form->findChildren<QRadioButton*>())
        Widen(radio);
}

} // namespace lumarc
