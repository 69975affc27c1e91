#pragma once
// Which files are ROM images: by their name's extension, in any case. The ROM
// open dialog's filter and the Games list's folder scan take the same list.
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace lumarc {

// The extensions without their dot, in lower case, in the filter's order:
// smc, sfc, swc, fig, 058, 078, 1, usa, jap.
const QStringList& RomFileExtensions();
// The filter's patterns: "*.smc *.sfc ... *.jap".
QString RomFilePatterns();

// Whether the name (a file name or a path) ends in "." and one of the
// extensions, in any case. A name that is only the extension (".smc") has none.
bool HasRomExtension(QByteArrayView name);
bool HasRomExtension(QStringView name);

} // namespace lumarc
