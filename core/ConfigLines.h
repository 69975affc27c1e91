#pragma once
// The line store of KAVRO.CFG: the file as an ordered list of byte lines,
// key lookup and replacement, load and save. Lines are bytes; no character
// set is involved anywhere.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <span>

namespace lumarc {

// One key and the value to write for it.
struct ConfigKeyValue {
    QByteArray key;
    QByteArray value;
};

class ConfigLineList {
public:
    QList<QByteArray> lines; // one entry per line, without terminators

    // Splits bytes into lines: a line ends at CR or LF; after it one CR,
    // then one LF, is skipped. NUL bytes are kept as bytes of their line.
    // The lines share one copy of the bytes (see LoadFromFile too).
    void SetText(QByteArrayView bytes);
    // Every line followed by CR LF.
    QByteArray Text() const;

    // Replaces the lines with those of the file. Throws FileOpenError naming
    // the file when it cannot be opened or read; the lines then stay.
    void LoadFromFile(const QString& path);
    // Writes the lines to the file through a temporary file in the same
    // directory that replaces the old one. Throws FileCreateError naming the
    // file when it cannot be written; the old file then stays as it was. An
    // existing file that is write-protected is refused.
    void SaveToFile(const QString& path) const;

    // Index of the first line matching the key, or -1. A key matches a line
    // when the trimmed, upper-cased line starts with the trimmed, upper-cased
    // key and ends there or goes on with a blank, a tab or "=". Empty lines
    // and comment lines (";") never match. Allocates nothing per line.
    qsizetype FindKey(QByteArrayView key) const;
    // FindKey for several keys in one pass over the lines: indices[i] is the
    // index for keys[i]. Both spans have the same size.
    void FindKeys(std::span<const QByteArrayView> keys, std::span<qsizetype> indices) const;
    // True when the line matches the key by the rule of FindKey.
    static bool LineMatchesKey(QByteArrayView line, QByteArrayView key);
    // The value that GetValue reads from a matching line: the trimmed,
    // upper-cased text after the first "=", or the whole trimmed,
    // upper-cased line when it holds no "=".
    static QByteArray ValueOfLine(QByteArrayView line);

    QByteArray GetValue(QByteArrayView key, const QByteArray& defaultValue) const;
    qint32 GetInt(QByteArrayView key, qint32 defaultValue) const;
    // Replaces the first matching line by `key = value`, or appends it.
    void SetValue(const QByteArray& key, const QByteArray& value);
    // The same as SetValue for each item in order, in one pass over the lines.
    void SetValues(std::span<const ConfigKeyValue> items);
};

// Makes an empty file at the path (truncating an existing one) and returns
// true, or throws FileCreateError.
bool CreateEmptyFile(const QString& path);

// The key operations on the process-wide LauncherUtils::ConfigLines.
QByteArray GetConfigValue(QByteArrayView key, const QByteArray& defaultValue);
qint32 GetConfigInt(QByteArrayView key, qint32 defaultValue);
void SetConfigValue(const QByteArray& key, const QByteArray& value);

} // namespace lumarc
