#pragma once
// The program's pictures, drawn as SVG in resources/ and rendered to the
// pixel size a control shows them at. Each picture is rendered once per
// size: the renderings are kept in Qt's pixmap cache.
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class QLabel;

namespace lumarc {

// Makes the compiled-in resources available; safe to call more than once.
void EnsureResources();
// ":/" + name rendered at the size; a null pixmap when there is no such picture.
QPixmap Picture(const QString& name, QSize size);
// The picture at a path (a resource or a file; SVG, or a bitmap that is
// scaled to fit keeping its aspect) rendered at size x ratio device pixels,
// with that device pixel ratio. A null pixmap when the path is empty or the
// picture cannot be read.
QPixmap PictureAt(const QString& path, QSize size, qreal ratio = 1.0);
// The program's icon (the main window's, also the about box's picture).
QIcon ProgramIcon();
// An icon that renders the picture ":/" + name at each size and device pixel
// ratio it is asked for, so it is sharp at any scale.
QIcon PictureIcon(const QString& name);
// Shows ":/" + name in the label at the size, rendered at the label's device
// pixel ratio when the label is shown, and again whenever that ratio changes
// (the window moved to a screen of another scale).
void ShowPicture(QLabel* label, const QString& name, QSize size);

} // namespace lumarc
