#include "widgets/FitCaptions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QtMath>

namespace lumarc {

namespace {

// Space kept free between a grown control and its neighbour or its parent's edge.
constexpr int kGap = 2;

bool IsCaption(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return !label->text().isEmpty() && !label->wordWrap() && label->textFormat() != Qt::RichText;
    return qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget)
        || qobject_cast<const QPushButton*>(widget);
}

QString CaptionText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    return static_cast<const QAbstractButton*>(widget)->text();
}

void SetCaptionText(QWidget* widget, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else
        static_cast<QAbstractButton*>(widget)->setText(text);
}

// The caption as drawn: an access key's "&" takes no room ("&&" is one "&").
QString Shown(const QString& caption)
{
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&' && i + 1 < caption.size())
            ++i;
        shown += caption.at(i);
    }
    return shown;
}

int TextWidth(const QWidget* widget, const QString& caption)
{
    // Whole pixels: the text is drawn from fractional advances.
    return qCeil(QFontMetricsF(widget->font()).horizontalAdvance(Shown(caption)));
}

// The width the control needs to show its whole caption.
int NeededWidth(const QWidget* widget)
{
    const QString caption = CaptionText(widget);
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        // What the style keeps around the label inside the button.
        QStyleOptionButton option;
        option.initFrom(button);
        option.rect = button->rect();
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        int label = TextWidth(widget, caption);
        if (!button->icon().isNull())
            label += button->iconSize().width() + 4;
        return label + 4 + (button->width() - contents.width());
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        const int frame = label->width() - label->contentsRect().width();
        const int indent = label->indent() > 0 ? label->indent() : 0;
        return TextWidth(widget, caption) + frame + 2 * label->margin() + indent + 1;
    }
    // Check boxes and radio buttons: the indicator, its spacing and the text.
    return qMax(widget->sizeHint().width(), widget->minimumSizeHint().width());
}

Qt::Alignment HorizontalAlignment(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return QStyle::visualAlignment(label->layoutDirection(), label->alignment()) & Qt::AlignHorizontal_Mask;
    if (qobject_cast<const QPushButton*>(widget))
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// The horizontal room the control's caption may take at its height: from the
// nearest neighbour (or the parent's edge) on its left to the nearest on its
// right. A neighbour that the control overlaps by design limits it where the
// neighbour begins (or ends); those that hold it (a frame drawn behind it) do
// not limit it.
std::pair<int, int> Room(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    const QRect own = widget->geometry();
    int left = qMin(kGap, own.left());
    int right = qMax(parent->width() - kGap, own.right() + 1);
    for (const QObject* object : parent->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(object);
        if (!sibling || sibling == widget || sibling->isWindow() || sibling->isHidden())
            continue;
        const QRect other = sibling->geometry();
        if (other.bottom() < own.top() || other.top() > own.bottom() || other.contains(own))
            continue;
        if (other.left() > own.left())
            right = qMin(right, other.left() - (other.left() > own.right() ? kGap : 0));
        else if (other.right() < own.right())
            left = qMax(left, other.right() + 1 + (other.right() < own.left() ? kGap : 0));
    }
    return {left, right};
}

// The neighbour that begins nearest to the right of the control's left edge
// at its height; nullptr for none.
QWidget* RightNeighbour(const QWidget* widget)
{
    const QRect own = widget->geometry();
    QWidget* nearest = nullptr;
    for (QObject* object : widget->parentWidget()->children()) {
        auto* sibling = qobject_cast<QWidget*>(object);
        if (!sibling || sibling == widget || sibling->isWindow() || sibling->isHidden())
            continue;
        const QRect other = sibling->geometry();
        if (other.bottom() < own.top() || other.top() > own.bottom() || other.contains(own)
            || other.left() <= own.left())
            continue;
        if (!nearest || other.left() < nearest->x())
            nearest = sibling;
    }
    return nearest;
}

// Moves the neighbour on the right of a left-aligned caption that lacks
// room by up to the width missing, as far as the neighbour has room itself
// (beside what its own caption needs).
void MakeRoom(QWidget* widget, int missing)
{
    if (!(HorizontalAlignment(widget) & Qt::AlignLeft))
        return;
    QWidget* next = RightNeighbour(widget);
    if (!next)
        return;
    const int used = IsCaption(next) ? qMax(next->width(), NeededWidth(next)) : next->width();
    const int free = Room(next).second - (next->x() + used);
    const int shift = qMin(missing, free);
    if (shift > 0)
        next->move(next->x() + shift, next->y());
}

// Gives the control the width it needs within the room, keeping the edge
// its text is aligned to. The width its caption may take, once grown.
int Grow(QWidget* widget)
{
    const int needed = NeededWidth(widget);
    const auto [left, right] = Room(widget);
    QRect geometry = widget->geometry();
    const Qt::Alignment align = HorizontalAlignment(widget);
    // The span the caption may use, from the edge it is aligned to.
    int span = 0;
    if (align & Qt::AlignRight)
        span = qMin(geometry.right() + 1, right) - left;
    else if (align & Qt::AlignHCenter)
        span = right - left;
    else
        span = right - qMax(geometry.left(), left);
    if (needed <= widget->width() || span <= widget->width())
        return qMin(widget->width(), span);
    const int width = qMin(needed, span);
    if (align & Qt::AlignRight) {
        geometry.setLeft(geometry.right() + 1 - width);
    } else if (align & Qt::AlignHCenter) {
        const int extra = width - geometry.width();
        geometry.setLeft(qMax(left, geometry.left() - extra / 2));
        geometry.setRight(qMin(right - 1, geometry.left() + width - 1));
        geometry.setLeft(qMax(left, geometry.right() + 1 - width));
    } else {
        geometry.setRight(geometry.left() + width - 1);
    }
    widget->setGeometry(geometry);
    return width;
}

// The caption cut to the width with "...", its access key kept when the
// letter is still shown.
QString Elided(const QWidget* widget, const QString& caption, int width)
{
    const QFontMetrics metrics = widget->fontMetrics();
    QString kept = caption;
    while (!kept.isEmpty() && metrics.horizontalAdvance(Shown(kept) + QStringLiteral("...")) > width)
        kept.chop(1);
    if (kept.endsWith(u'&'))
        kept.chop(1);
    return kept + QStringLiteral("...");
}

void Fit(QWidget* widget)
{
    if (NeededWidth(widget) <= Grow(widget))
        return;
    // Room taken from the neighbour's free space.
    MakeRoom(widget, NeededWidth(widget) - Grow(widget));
    if (NeededWidth(widget) <= Grow(widget))
        return;
    // A pixel smaller, for this caption only.
    QFont font = widget->font();
    if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() - 1);
    else
        font.setPointSizeF(font.pointSizeF() * 0.9);
    widget->setFont(font);
    const int room = Grow(widget);
    const int needed = NeededWidth(widget);
    if (needed <= room)
        return;
    // Cut, with the whole caption at hand.
    const QString caption = CaptionText(widget);
    const QString whole = Shown(caption);
    widget->setToolTip(whole);
    if (widget->accessibleName().isEmpty())
        widget->setAccessibleName(whole);
    SetCaptionText(widget, Elided(widget, caption, qMax(0, room - (needed - TextWidth(widget, caption)))));
}

// Marks of a page control whose pages are fitted as they are first shown,
// and of a page that has been.
constexpr char kFitsPages[] = "lumarcFitsPages";
constexpr char kPageFitted[] = "lumarcPageFitted";

// Whether the widget lies on a page of a page control (inside the form)
// that is not on show.
bool OnPageNotShown(const QWidget* widget, const QWidget* form)
{
    for (const QWidget* w = widget; w && w != form; w = w->parentWidget()) {
        const auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget());
        if (stack && qobject_cast<const QTabWidget*>(stack->parentWidget()) && stack->currentWidget() != w)
            return true;
    }
    return false;
}

} // namespace

void FitCaptions(QWidget* form)
{
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        if (widget->parentWidget() && !widget->isWindow() && IsCaption(widget) && !OnPageNotShown(widget, form))
            Fit(widget);
    }
    for (QTabWidget* pages : form->findChildren<QTabWidget*>()) {
        if (pages->property(kFitsPages).toBool())
            continue;
        pages->setProperty(kFitsPages, true);
        if (QWidget* shown = pages->currentWidget())
            shown->setProperty(kPageFitted, true);
        QObject::connect(pages, &QTabWidget::currentChanged, pages, [pages](int index) {
            QWidget* page = pages->widget(index);
            if (!page || page->property(kPageFitted).toBool())
                return;
            page->setProperty(kPageFitted, true);
            FitCaptions(page);
        });
    }
}

} // namespace lumarc
