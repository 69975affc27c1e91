#include "core/ConfigLines.h"

#include "core/Errors.h"
#include "core/LauncherUtils.h"
#include "core/TextRules.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumarc {

namespace {

// The line from its first non-trimmable byte on, or an empty view when the
// line is blank or a comment (neither ever matches a key).
QByteArrayView KeyCandidate(QByteArrayView line)
{
    qsizetype begin = 0;
    while (begin < line.size() && IsTrimmable(line[begin]))
        ++begin;
    if (begin == line.size() || line[begin] == ';')
        return {};
    return line.sliced(begin);
}

// rest starts at a non-trimmable byte; key is trimmed and not empty.
bool CandidateMatches(QByteArrayView rest, QByteArrayView key)
{
    if (rest.size() < key.size())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (UpperChar(rest[i]) != UpperChar(key[i]))
            return false;
    }
    // The key must end the trimmed line or be followed by a blank, a tab or "=".
    if (rest.size() == key.size())
        return true;
    const char next = rest[key.size()];
    if (next == ' ' || next == '\t' || next == '=')
        return true;
    for (qsizetype i = key.size(); i < rest.size(); ++i) {
        if (!IsTrimmable(rest[i]))
            return false;
    }
    return true;
}

QString CannotOpen(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason);
}

QString CannotCreate(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
}

QByteArray KeyLine(const QByteArray& key, const QByteArray& value)
{
    QByteArray line;
    line.reserve(key.size() + 3 + value.size());
    line.append(key).append(" = ", 3).append(value);
    return line;
}

} // namespace

namespace {

// Splits a buffer that nobody else holds into lines that share it: each line
// refers to its bytes inside the buffer instead of copying them, and its
// terminator byte is overwritten with NUL, so every line is NUL-terminated
// like any other QByteArray. The buffer lives as long as one of its lines
// does. A line that is changed later detaches from it as usual; one that is
// its last user may grow in place over bytes no other line refers to.
QList<QByteArray> SplitSharedLines(QByteArray buffer)
{
    QList<QByteArray> result;
    if (buffer.isEmpty())
        return result;
    char* const data = buffer.data(); // detaches: from here on the bytes are ours alone
    char* const end = data + buffer.size();
    QTypedArrayData<char>* const header = buffer.data_ptr().d_ptr();
    // One entry per LF at most, plus the unterminated last line and the
    // lines that end in a lone CR (rare; the list grows for those).
    result.reserve(std::count(data, end, '\n') + 1);
    char* start = data;
    while (start < end) {
        // The line ends at the first CR or LF: find the LF, then look for an
        // earlier CR within the line.
        void* lf = std::memchr(start, '\n', size_t(end - start));
        char* stop = lf ? static_cast<char*>(lf) : end;
        if (void* cr = std::memchr(start, '\r', size_t(stop - start)))
            stop = static_cast<char*>(cr);
        const qsizetype length = stop - start;
        if (length == 0) {
            result.emplace_back();
        } else {
            header->ref(); // owned by `line` from here on
            QByteArray line(QByteArray::DataPointer(header, start, length));
            result.emplace_back(std::move(line));
        }
        if (stop == end)
            break; // the buffer's own NUL follows the last line
        char* next = stop;
        if (*next == '\r')
            ++next;
        if (next < end && *next == '\n')
            ++next;
        *stop = '\0';
        start = next;
    }
    return result;
}

} // namespace

void ConfigLineList::SetText(QByteArrayView bytes)
{
    lines = SplitSharedLines(bytes.toByteArray());
}

QByteArray ConfigLineList::Text() const
{
    qsizetype total = 0;
    for (const QByteArray& line : lines)
        total += line.size() + 2;
    QByteArray text(total, Qt::Uninitialized);
    char* out = text.data();
    for (const QByteArray& line : lines) {
        if (!line.isEmpty()) {
            std::memcpy(out, line.constData(), size_t(line.size()));
            out += line.size();
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    return text;
}

void ConfigLineList::LoadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileOpenError(CannotOpen(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileOpenError(CannotOpen(path, file.errorString()));
    lines = SplitSharedLines(std::move(bytes));
}

void ConfigLineList::SaveToFile(const QString& path) const
{
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isDir()
        && (!(existing.permissions() & QFileDevice::WriteOwner) || !existing.isWritable())) {
        throw FileCreateError(CannotCreate(path, QStringLiteral("The file is write-protected.")));
    }
    // The lines go to a temporary file beside the old one, which replaces it
    // only once everything has been written; a failure leaves the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileCreateError(CannotCreate(path, file.errorString()));
    // Written in chunks, so that a large file needs no second copy in memory.
    constexpr qsizetype kChunk = 64 * 1024;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    qsizetype used = 0;
    const auto writeOut = [&](const char* data, qsizetype size) {
        if (file.write(data, size) != size) {
            const QString reason = file.errorString();
            file.cancelWriting();
            throw FileCreateError(CannotCreate(path, reason));
        }
    };
    for (const QByteArray& line : lines) {
        if (used + line.size() + 2 > kChunk) {
            writeOut(chunk.constData(), used);
            used = 0;
        }
        if (line.size() + 2 > kChunk) {
            writeOut(line.constData(), line.size());
            writeOut("\r\n", 2);
            continue;
        }
        char* out = chunk.data() + used;
        if (!line.isEmpty())
            std::memcpy(out, line.constData(), size_t(line.size()));
        out[line.size()] = '\r';
        out[line.size() + 1] = '\n';
        used += line.size() + 2;
    }
    writeOut(chunk.constData(), used);
    if (!file.commit())
        throw FileCreateError(CannotCreate(path, file.errorString()));
}

bool ConfigLineList::LineMatchesKey(QByteArrayView line, QByteArrayView key)
{
    const QByteArrayView k = TrimmedView(key);
    if (k.isEmpty())
        return false;
    const QByteArrayView rest = KeyCandidate(line);
    return !rest.isEmpty() && CandidateMatches(rest, k);
}

qsizetype ConfigLineList::FindKey(QByteArrayView key) const
{
    const QByteArrayView k = TrimmedView(key);
    if (k.isEmpty())
        return -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArrayView rest = KeyCandidate(lines[i]);
        if (!rest.isEmpty() && CandidateMatches(rest, k))
            return i;
    }
    return -1;
}

void ConfigLineList::FindKeys(std::span<const QByteArrayView> keys, std::span<qsizetype> indices) const
{
    Q_ASSERT(keys.size() == indices.size());
    const size_t count = std::min(keys.size(), indices.size());
    // Keys grouped by their upper-cased first byte, so that a line is
    // compared only with the keys that can match it.
    std::vector<std::vector<size_t>> byFirst(256);
    std::vector<QByteArrayView> trimmed(count);
    size_t open = 0;
    for (size_t i = 0; i < count; ++i) {
        indices[i] = -1;
        trimmed[i] = TrimmedView(keys[i]);
        if (trimmed[i].isEmpty())
            continue;
        byFirst[static_cast<unsigned char>(UpperChar(trimmed[i][0]))].push_back(i);
        ++open;
    }
    for (qsizetype line = 0; line < lines.size() && open > 0; ++line) {
        const QByteArrayView rest = KeyCandidate(lines[line]);
        if (rest.isEmpty())
            continue;
        std::vector<size_t>& candidates = byFirst[static_cast<unsigned char>(UpperChar(rest[0]))];
        for (auto it = candidates.begin(); it != candidates.end();) {
            if (CandidateMatches(rest, trimmed[*it])) {
                indices[*it] = line;
                --open;
                it = candidates.erase(it);
            } else {
                ++it;
            }
        }
    }
}

QByteArray ConfigLineList::ValueOfLine(QByteArrayView line)
{
    const QByteArrayView trimmed = TrimmedView(line);
    const qsizetype equals = trimmed.indexOf('=');
    return UpperText(TrimmedView(equals < 0 ? trimmed : trimmed.sliced(equals + 1)));
}

QByteArray ConfigLineList::GetValue(QByteArrayView key, const QByteArray& defaultValue) const
{
    const qsizetype index = FindKey(key);
    return index < 0 ? defaultValue : ValueOfLine(lines[index]);
}

qint32 ConfigLineList::GetInt(QByteArrayView key, qint32 defaultValue) const
{
    const qsizetype index = FindKey(key);
    if (index < 0)
        return defaultValue;
    return ParseIntegerText(QByteArrayView(ValueOfLine(lines[index]))).value_or(defaultValue);
}

void ConfigLineList::SetValue(const QByteArray& key, const QByteArray& value)
{
    if (TrimmedView(key).isEmpty())
        return;
    const qsizetype index = FindKey(key);
    if (index < 0)
        lines.append(KeyLine(key, value));
    else
        lines[index] = KeyLine(key, value);
}

void ConfigLineList::SetValues(std::span<const ConfigKeyValue> items)
{
    std::vector<QByteArrayView> keys;
    keys.reserve(items.size());
    for (const ConfigKeyValue& item : items)
        keys.emplace_back(item.key);
    std::vector<qsizetype> firstMatch(items.size());
    FindKeys(keys, firstMatch);

    // firstMatch holds the first match among the lines as they were. The
    // lines written since (replaced or appended) are tracked, so that each
    // item finds exactly the line that SetValue would find at its turn.
    QVarLengthArray<qsizetype, 32> written;
    for (size_t i = 0; i < items.size(); ++i) {
        const QByteArrayView key = TrimmedView(keys[i]);
        if (key.isEmpty())
            continue;
        qsizetype index = firstMatch[i];
        if (index >= 0 && std::find(written.begin(), written.end(), index) != written.end()) {
            index = FindKey(key);
        } else {
            for (const qsizetype w : written) {
                if ((index < 0 || w < index) && LineMatchesKey(lines[w], key))
                    index = w;
            }
        }
        if (index < 0) {
            lines.append(KeyLine(items[i].key, items[i].value));
            written.append(lines.size() - 1);
        } else {
            lines[index] = KeyLine(items[i].key, items[i].value);
            if (std::find(written.begin(), written.end(), index) == written.end())
                written.append(index);
        }
    }
}

bool CreateEmptyFile(const QString& path)
{
    ConfigLineList().SaveToFile(path);
    return true;
}

QByteArray GetConfigValue(QByteArrayView key, const QByteArray& defaultValue)
{
    return LauncherUtils::ConfigLines.GetValue(key, defaultValue);
}

qint32 GetConfigInt(QByteArrayView key, qint32 defaultValue)
{
    return LauncherUtils::ConfigLines.GetInt(key, defaultValue);
}

void SetConfigValue(const QByteArray& key, const QByteArray& value)
{
    LauncherUtils::ConfigLines.SetValue(key, value);
}

} // namespace lumarc
