#include "widgets/UrlDropTarget.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace lumarc {

namespace {

// The action the drop is taken with: a copy, or a link when the source
// offers no copy. Never a move, which would let a file manager delete what
// was dropped.
Qt::DropAction TakeAction(const QDropEvent& event)
{
    if (event.possibleActions() & Qt::CopyAction)
        return Qt::CopyAction;
    if (event.possibleActions() & Qt::LinkAction)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

bool BlockedByModal(const QWidget& widget)
{
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != widget.window();
}

} // namespace

UrlDropTarget::UrlDropTarget(QWidget* widget, Pick pick, Take take)
    : QObject(widget), m_widget(widget), m_pick(std::move(pick)), m_take(std::move(take))
{
}

void UrlDropTarget::Install(QWidget* widget, Pick pick, Take take)
{
    widget->setAcceptDrops(true);
    widget->installEventFilter(new UrlDropTarget(widget, std::move(pick), std::move(take)));
}

void UrlDropTarget::PassToParent(QWidget* widget)
{
    if (!widget->acceptDrops())
        return; // URL drags pass it by already, and nothing else is taken either
    Install(
        widget, [](const QList<QUrl>&) { return QStringList(); }, [](const QStringList&) {});
}

bool UrlDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched != m_widget || (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
        return false;
    auto* drop = static_cast<QDropEvent*>(event); // QDragEnterEvent and QDragMoveEvent are drop events
    if (!drop->mimeData() || !drop->mimeData()->hasUrls())
        return false; // text and the like: the widget's own business

    const Qt::DropAction action = TakeAction(*drop);
    const QStringList paths =
        action == Qt::IgnoreAction || BlockedByModal(*m_widget) ? QStringList() : m_pick(drop->mimeData()->urls());
    if (paths.isEmpty()) {
        // Ignored, the drag enter goes on to the parents.
        drop->ignore();
        return true;
    }
    drop->setDropAction(action);
    drop->accept();
    if (type == QEvent::Drop)
        m_take(paths);
    return true;
}

} // namespace lumarc
