#pragma once
// Files and folders dropped on a widget. Drags that carry URLs (files from a
// file manager) are offered to a picker, which chooses the paths the widget
// takes from them; when it chooses some, the drag is accepted as a copy and
// the drop hands them over. A URL drag that the widget does not take goes on
// to its parents, as if the widget took no drops at all, so an edit box does
// not swallow a file meant for its window. Drags without URLs (text into an
// edit box) reach the widget as before. A widget whose window is blocked by a
// modal dialog takes nothing.
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

namespace lumarc {

class UrlDropTarget final : public QObject {
public:
    using Pick = std::function<QStringList(const QList<QUrl>&)>;
    using Take = std::function<void(const QStringList&)>;

    // Makes the widget a drop target; the filter lives as long as the widget.
    static void Install(QWidget* widget, Pick pick, Take take);
    // URL drags over the widget go on to its parents; everything else is
    // the widget's own as before. A widget that takes no drops is left so.
    static void PassToParent(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UrlDropTarget(QWidget* widget, Pick pick, Take take);

    QWidget* m_widget;
    Pick m_pick;
    Take m_take;
};

} // namespace lumarc
