#include "core/TextEdge.h"

#include <QStringDecoder>

namespace lumarc {

QString TextFromBytes(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

QByteArray BytesFromText(const QString& text, const QByteArray& original)
{
    if (text == TextFromBytes(original))
        return original;
    return text.toUtf8();
}

} // namespace lumarc
