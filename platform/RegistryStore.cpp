#include "platform/RegistryStore.h"

#include "core/Errors.h"
#include "core/RegistryDocument.h"
#include "core/StateFolder.h"
#include "core/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace lumarc {

namespace {

const QString kRoot = QStringLiteral("HKEY_CURRENT_USER\\");

class FileRegistrySession final : public IRegistrySession {
public:
    FileRegistrySession(QString path, RegistryDocument document)
        : m_path(std::move(path)), m_document(std::move(document))
    {
    }

    bool KeyExists(const QString& keyPath) const override { return m_document.KeyExists(Full(keyPath)); }

    void CreateKey(const QString& keyPath) override
    {
        if (m_document.KeyExists(Full(keyPath)))
            return;
        m_document.CreateKey(Full(keyPath));
        m_dirty = true;
    }

    std::optional<QString> ReadString(const QString& keyPath, const QString& name) const override
    {
        const RegistryValue* value = m_document.FindValue(Full(keyPath), name);
        if (!value)
            return std::nullopt;
        std::optional<QString> text = value->Text();
        if (!text)
            ThrowNotAString(name);
        return text;
    }

    QStringList ValueNames(const QString& keyPath) const override { return m_document.ValueNames(Full(keyPath)); }

    QList<RegistryValue> Values(const QString& keyPath) const override { return m_document.Values(Full(keyPath)); }

    void WriteString(const QString& keyPath, const QString& name, const QString& value) override
    {
        m_document.SetValue(Full(keyPath), RegistryValue::String(name, value));
        m_dirty = true;
    }

    bool DeleteKey(const QString& keyPath) override
    {
        const bool existed = m_document.DeleteKey(Full(keyPath));
        m_dirty = m_dirty || existed;
        return existed;
    }

    bool DeleteValue(const QString& keyPath, const QString& name) override
    {
        const bool existed = m_document.DeleteValue(Full(keyPath), name);
        m_dirty = m_dirty || existed;
        return existed;
    }

    void Commit() override
    {
        if (!m_dirty)
            return;
        const auto fail = [this](const QString& why) {
            throw RegistryError(QStringLiteral("The registry file %1 cannot be written: %2").arg(m_path, why));
        };
        const QFileInfo info(m_path);
        if (!QDir().mkpath(info.absolutePath()))
            fail(QStringLiteral("its directory cannot be created."));
        if (const QString failure = SaveWholeFile(m_path, m_document.Serialize()); !failure.isEmpty())
            fail(failure);
        m_dirty = false;
    }

private:
    static QString Full(const QString& keyPath) { return kRoot + keyPath; }

    QString m_path;
    RegistryDocument m_document;
    bool m_dirty = false;
};

} // namespace

void ThrowNotAString(const QString& name)
{
    throw RegistryError(QStringLiteral("Invalid data type for '%1'.").arg(name));
}

RegistryFileStore::RegistryFileStore(QString path) : m_path(std::move(path)) {}

QString RegistryFileStore::DefaultPath()
{
    return XdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Lumarc/registry.reg");
}

namespace {

// The document of the file; an empty one when there is none.
RegistryDocument ReadDocument(const QString& path)
{
    if (!QFileInfo::exists(path))
        return RegistryDocument{};
    const WholeFileRead read = ReadWholeFile(path);
    if (!read.error.isEmpty())
        throw RegistryError(QStringLiteral("The registry file %1 cannot be read: %2").arg(path, read.error));
    return RegistryDocument::Parse(read.bytes, path);
}

} // namespace

RegistryFileStore::~RegistryFileStore()
{
    if (m_prefetched.valid())
        m_prefetched.wait(); // a read never taken ends here; what it found is dropped
}

void RegistryFileStore::Prefetch()
{
    if (m_prefetched.valid() || QFileInfo(m_path).size() <= kPrefetchBytes)
        return;
    m_prefetched = std::async(std::launch::async, [path = m_path] { return ReadDocument(path); });
}

std::unique_ptr<IRegistrySession> RegistryFileStore::Open()
{
    // What a prefetch read is taken once; the next Open reads the file again.
    RegistryDocument document = m_prefetched.valid() ? m_prefetched.get() : ReadDocument(m_path);
    return std::make_unique<FileRegistrySession>(m_path, std::move(document));
}

} // namespace lumarc
