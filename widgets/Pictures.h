#pragma once
// The program's pictures, drawn as SVG in resources/ and rendered to the
// pixel size a control shows them at.
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace lumarc {

// Makes the compiled-in resources available; safe to call more than once.
void EnsureResources();
// ":/" + name rendered at the size; a null pixmap when there is no such picture.
QPixmap Picture(const QString& name, QSize size);
// The program's icon (the main window's, also the about box's picture).
QIcon ProgramIcon();

} // namespace lumarc
