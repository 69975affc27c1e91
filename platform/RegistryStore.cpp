/*
 * Keeps the registry in one text file that is read and written as a whole. Open parses it into a
 * RegistryDocument, or takes the one Prefetch has read on another thread, and moves it into a
 * session. The session reads and edits that document in memory, and Commit saves it if something
 * changed. Open sessions do not see each other's changes, and each Commit saves that session's
 * document alone.
 */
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

// The folder of the registry file, held to the rules of Lumarc's own folders.
LumarcFolder SettingsFolder(const QString& path, LumarcFolder::Make make)
{
    // ReadDocument passes Make::No and accepts that there may be no folder; Commit passes
    // Make::Yes.
    return LumarcFolder::At(QFileInfo(path).absolutePath(), QStringLiteral("Lumarc's settings folder"), make);
}

QByteArray FileName(const QString& path) { return QFile::encodeName(QFileInfo(path).fileName()); }

// A value type in words.
QString TypeText(quint32 type)
{
    switch (type) {
    case RegNone:
        return QStringLiteral("a value without a type");
    case RegBinary:
        return QStringLiteral("binary data");
    case RegDword:
        return QStringLiteral("a 32-bit number (dword)");
    case RegMultiSz:
        return QStringLiteral("a list of texts (multi-string)");
    case RegQword:
        return QStringLiteral("a 64-bit number (qword)");
    default:
        // Other numbers are shown as they are: 9 gives "a value of type 9".
        return QStringLiteral("a value of type %1").arg(type);
    }
}

// Owns its document, so its reads see its own uncommitted edits. Nothing is saved on destruction:
// changes without a Commit are dropped.
class FileRegistrySession final : public IRegistrySession {
public:
    FileRegistrySession(QString path, RegistryDocument document)
        : m_path(std::move(path)), m_document(std::move(document))
    {
    }

    bool KeyExists(const QString& keyPath) const override { return m_document.KeyExists(Full(keyPath)); }

    void CreateKey(const QString& keyPath) override
    {
        // An existing key leaves m_dirty alone, so opening settings that are already there does
        // not rewrite the file.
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
        // A missing value has returned nullopt above, which lets the caller use its default; a
        // value that has no text form is an error instead.
        std::optional<QString> text = value->Text();
        if (!text)
            ThrowNotAString(name, m_path, value->type);
        return text;
    }

    QStringList ValueNames(const QString& keyPath) const override { return m_document.ValueNames(Full(keyPath)); }

    QList<RegistryValue> Values(const QString& keyPath) const override { return m_document.Values(Full(keyPath)); }

    void WriteString(const QString& keyPath, const QString& name, const QString& value) override
    {
        m_document.SetValue(Full(keyPath), RegistryValue::String(name, value));
        // Set even when the new text equals the stored one.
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
        // Throws each time it is called, so every step below runs only if the checks before it
        // passed.
        const auto fail = [this](const QString& why) {
            throw RegistryError(QStringLiteral("The registry file %1 cannot be written: %2").arg(m_path, why));
        };
        const QByteArray bytes = m_document.Serialize();
        // The same limit is given to Read in ReadDocument, so a file too large to be loaded again
        // is never written. The check comes before the folder is touched.
        if (bytes.size() > kMaxWholeFileBytes)
            fail(TooLargeToWrite(bytes.size()));
        const LumarcFolder folder = SettingsFolder(m_path, LumarcFolder::Make::Yes);
        if (!folder.Usable())
            fail(folder.Problem());
        if (const QString failure = folder.Save(FileName(m_path), bytes); !failure.isEmpty())
            fail(failure);
        // Cleared only after a successful save; a throw above leaves it set, and the next Commit
        // tries again.
        m_dirty = false;
    }

private:
    // kRoot ends in a backslash, so Software\Lumarc becomes HKEY_CURRENT_USER\Software\Lumarc.
    static QString Full(const QString& keyPath) { return kRoot + keyPath; }

    QString m_path;
    RegistryDocument m_document;
    bool m_dirty = false;
};

} // namespace

void ThrowNotAString(const QString& name, const QString& file, quint32 type)
{
    // One arg call fills all three places in a single pass, so a "%2" inside the value's name
    // stays as it is.
    throw RegistryError(QStringLiteral("Invalid data type for '%1'. The registry file %2 holds it as %3, "
                                       "where Lumarc keeps text.")
                            .arg(name, file, TypeText(type)));
}

RegistryFileStore::RegistryFileStore(QString path) : m_path(std::move(path)) {}

QString RegistryFileStore::DefaultPath()
{
    const QString folder = SettingsFolderPath();
    // Without the test an empty folder would give "/registry.reg" in the file system's root; Open
    // recognises the empty path and refuses it.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/registry.reg");
}

namespace {

// The document of the file, read under the rules of Lumarc's own folders;
// an empty one when there is none. Throws RegistryError naming the file.
RegistryDocument ReadDocument(const QString& path)
{
    const LumarcFolder folder = SettingsFolder(path, LumarcFolder::Make::No);
    if (!folder.Usable()) {
        // Unusable without a problem text counts as no settings yet. With one it throws, so that
        // no session starts out empty over settings that could not be read.
        if (!folder.Problem().isEmpty())
            throw RegistryError(QStringLiteral("The registry file %1 cannot be used: %2").arg(path, folder.Problem()));
        return RegistryDocument{};
    }
    const OwnFileRead read = folder.Read(FileName(path), kMaxWholeFileBytes);
    if (!read.found)
        return RegistryDocument{};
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
    // A prefetch not yet taken by Open is not started twice. The limit is 262144 bytes: a file of
    // exactly that size is left to Open, one byte more is prefetched. A missing file has size 0
    // and starts no thread.
    if (m_prefetched.valid() || QFileInfo(m_path).size() <= kPrefetchBytes)
        return;
    // The task works on its own copy of the path and touches no member. An error it throws is kept
    // in the future and comes out of Open.
    m_prefetched = std::async(std::launch::async, [path = m_path] { return ReadDocument(path); });
}

std::unique_ptr<IRegistrySession> RegistryFileStore::Open()
{
    if (m_path.isEmpty())
        throw RegistryError(QStringLiteral("Lumarc's settings have no place: neither XDG_CONFIG_HOME nor HOME names a "
                                           "folder, so they are neither read nor kept."));
    // What a prefetch read is taken once; the next Open reads the file again.
    RegistryDocument document = m_prefetched.valid() ? m_prefetched.get() : ReadDocument(m_path);
    // The session gets its own copy of the path and the document itself, so it does not depend on
    // the store staying alive.
    return std::make_unique<FileRegistrySession>(m_path, std::move(document));
}

} // namespace lumarc
