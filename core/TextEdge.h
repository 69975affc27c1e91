#pragma once
// Where bytes of KAVRO.CFG meet the text of an edit box. A value is shown as
// UTF-8 when its bytes are valid UTF-8 and otherwise one character per byte
// (Latin-1); a value the user did not edit goes back with its original bytes.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace lumarc {

QString TextFromBytes(QByteArrayView bytes);
// The original bytes when the text is still TextFromBytes(original), else
// the text as UTF-8.
QByteArray BytesFromText(const QString& text, const QByteArray& original);

// 8-bit text of the emulator's home platform (Windows code page 1252), as in
// ROM titles: the euro sign, curly quotes, the ellipsis and the rest of
// 0x80 to 0x9F, and Latin-1 elsewhere. The five codes that the code page
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) show as "?".
QString TextFromWindows1252(QByteArrayView bytes);

} // namespace lumarc
