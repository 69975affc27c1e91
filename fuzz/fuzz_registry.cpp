// The registry file on arbitrary bytes: a text that parses writes out and
// parses again to the same keys and values, and writing that again gives
// the same text; a text that does not parse is reported with its line.
#include "core/Errors.h"
#include "core/RegistryDocument.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString source = QStringLiteral("registry.reg");
    lumarc::RegistryDocument document;
    try {
        document = lumarc::RegistryDocument::Parse(text, source);
    } catch (const lumarc::RegistryError& e) {
        Check(e.Message().contains(source) && e.Message().contains(QStringLiteral("line ")));
        return 0;
    }
    const QByteArray written = document.Serialize();
    const lumarc::RegistryDocument again = lumarc::RegistryDocument::Parse(written, source);
    Check(again == document);
    Check(again.Serialize() == written);
    return 0;
}
