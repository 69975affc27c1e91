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

} // namespace lumarc
