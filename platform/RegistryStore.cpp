#include "platform/RegistryStore.h"

#include "core/Errors.h"
#include "core/RegistryDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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
            throw RegistryError(QStringLiteral("Invalid data type for '%1'.").arg(name));
        return text;
    }

    QStringList ValueNames(const QString& keyPath) const override { return m_document.ValueNames(Full(keyPath)); }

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
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly))
            fail(file.errorString());
        const QByteArray text = m_document.Serialize();
        if (file.write(text) != text.size())
            fail(file.errorString());
        if (!file.commit())
            fail(file.errorString());
        m_dirty = false;
    }

private:
    static QString Full(const QString& keyPath) { return kRoot + keyPath; }

    QString m_path;
    RegistryDocument m_document;
    bool m_dirty = false;
};

} // namespace

RegistryFileStore::RegistryFileStore(QString path) : m_path(std::move(path)) {}

QString RegistryFileStore::DefaultPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Lumarc/registry.reg");
}

std::unique_ptr<IRegistrySession> RegistryFileStore::Open()
{
    QFile file(m_path);
    if (!file.exists())
        return std::make_unique<FileRegistrySession>(m_path, RegistryDocument{});
    if (!file.open(QIODevice::ReadOnly))
        throw RegistryError(QStringLiteral("The registry file %1 cannot be read: %2").arg(m_path, file.errorString()));
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw RegistryError(QStringLiteral("The registry file %1 cannot be read: %2").arg(m_path, file.errorString()));
    return std::make_unique<FileRegistrySession>(m_path, RegistryDocument::Parse(text, m_path));
}

} // namespace lumarc
