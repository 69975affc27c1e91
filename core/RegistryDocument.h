#pragma once
// A registry tree held in memory and read from / written to the registry
// export text format (REGEDIT4). Values keep their type and raw data, so keys
// and values that Lumarc does not manage survive a save unchanged. Key and
// value names compare case-insensitively, as the registry compares them.
//
// Text is bytes here: names and string data are kept as the file spells them
// (UTF-8 by convention) and only decoded when a caller asks for a QString.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumarc {

// Value types, numbered as the registry numbers them.
enum RegistryType : quint32 {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
    RegMultiSz = 7,
    RegQword = 11,
};

struct RegistryValue {
    QByteArray name; // empty: the key's default value ("@")
    quint32 type = RegSz;
    QByteArray data; // raw data; strings end with one zero byte
    bool operator==(const RegistryValue&) const = default;

    // A string value (REG_SZ) holding text, stored as UTF-8 with its zero.
    static RegistryValue String(const QString& name, const QString& text);
    // The text of a REG_SZ or REG_EXPAND_SZ value (up to its first zero
    // byte, decoded as UTF-8); nullopt for any other type.
    std::optional<QString> Text() const;
};

class RegistryDocument {
public:
    // Parses the text of a REGEDIT4 file. An empty (or blank) text is an
    // empty tree. Throws RegistryError naming sourceName and the line when
    // the text is not in the format.
    static RegistryDocument Parse(QByteArrayView text, const QString& sourceName);
    // The REGEDIT4 text: the header line, a blank line, then every key with
    // its values, a blank line after each key.
    QByteArray Serialize() const;

    // Key paths are full paths with "\" between the parts, for example
    // "HKEY_CURRENT_USER\Software\Lumarc". A key exists when it is stored
    // or when one of its subkeys is.
    bool KeyExists(const QString& keyPath) const;
    // Creates the key when missing; throws RegistryError for a path with an
    // empty part or a line break.
    void CreateKey(const QString& keyPath);
    // Removes the key with all its subkeys and values; whether it existed.
    bool DeleteKey(const QString& keyPath);

    const RegistryValue* FindValue(const QString& keyPath, const QString& name) const;
    // Sets a value, creating the key when missing; an existing value of the
    // same name keeps its place.
    void SetValue(const QString& keyPath, const RegistryValue& value);
    bool DeleteValue(const QString& keyPath, const QString& name);
    // The values of a key in stored order; empty when the key is missing.
    // The list shares the document's until one of them changes.
    QList<RegistryValue> Values(const QString& keyPath) const;
    QStringList ValueNames(const QString& keyPath) const;
    // The stored keys in order, as they are spelled.
    QStringList KeyPaths() const;

    bool operator==(const RegistryDocument& other) const;

private:
    struct Key {
        QByteArray path;
        QByteArray folded; // case-folded, as UTF-8
        QList<RegistryValue> values;
        QHash<QByteArray, qsizetype> valueIndex; // folded name -> position in values
    };

    qsizetype IndexOfKey(const QByteArray& folded) const;
    Key& EnsureKey(const QByteArray& path);
    Key& AppendKey(const QByteArray& path, const QByteArray& folded);
    static void PutValue(Key& key, RegistryValue value);
    static void IndexValues(Key& key);
    void RebuildKeyIndex();

    QList<Key> m_keys;
    QHash<QByteArray, qsizetype> m_keyIndex; // folded path -> position in m_keys
};

} // namespace lumarc
