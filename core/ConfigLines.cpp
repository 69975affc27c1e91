#include "core/ConfigLines.h"

#include "core/ContentDigest.h"
#include "core/Errors.h"
#include "core/TextRules.h"
#include "core/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <functional>
#include <vector>

namespace lumarc {

namespace {

constexpr QByteArrayView kByteOrderMark = "\xEF\xBB\xBF";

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

QList<QByteArray> ConfigLineList::Lines() const
{
    QList<QByteArray> copies;
    copies.reserve(m_lines.size());
    for (const LineRef& ref : m_lines)
        copies.append(View(ref).toByteArray());
    return copies;
}

void ConfigLineList::Assign(const QList<QByteArray>& lines)
{
    Clear();
    m_lines.reserve(lines.size());
    for (const QByteArray& line : lines)
        PutLine(m_lines.size(), line);
}

void ConfigLineList::Clear()
{
    m_lines.clear();
    m_owned.clear();
    m_ownedLive = 0;
    m_text.clear();
    m_byteOrderMark = false;
    m_textSize = 0;
    m_notReadBack = false;
    ForgetFile();
}

void ConfigLineList::Append(const QByteArray& line) { PutLine(m_lines.size(), line); }

void ConfigLineList::PutLine(qsizetype index, QByteArray line)
{
    ForgetFile();
    m_textSize += line.size() + 2;
    if (line.contains('\r') || line.contains('\n')
        || (index == 0 && !m_byteOrderMark && line.startsWith(kByteOrderMark)))
        m_notReadBack = true;
    const LineRef ref{kOwned | quint32(m_owned.size()), 0};
    m_owned.append(std::move(line));
    ++m_ownedLive;
    if (index == m_lines.size()) {
        m_lines.append(ref);
    } else {
        const LineRef old = m_lines.at(index);
        m_textSize -= View(old).size() + 2;
        if (old.start & kOwned)
            --m_ownedLive;
        m_lines[index] = ref;
    }
    // Each Apply writes the same few lines again: the lines written over
    // go once they are many.
    if (m_owned.size() > 2 * m_ownedLive + 256)
        CompactOwned();
}

void ConfigLineList::CompactOwned()
{
    QList<QByteArray> live;
    live.reserve(m_ownedLive);
    for (LineRef& ref : m_lines) {
        if (ref.start & kOwned) {
            live.append(m_owned.at(qsizetype(ref.start & ~kOwned)));
            ref.start = kOwned | quint32(live.size() - 1);
        }
    }
    m_owned = std::move(live);
}

namespace {

#if defined(__SSE2__)
// Bit i set where p[i] is c, for the 64 bytes at p.
quint64 Mask64(const char* p, __m128i c)
{
    quint64 mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        mask |= quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, c)))) << (16 * i);
    }
    return mask;
}
#endif

} // namespace

void ConfigLineList::SplitText(QByteArray bytes)
{
    // The old lines may refer into the old text: both go together.
    Clear();
    // Offsets into the text are below kOwned: a text that large is more
    // than memory allows the list.
    if (bytes.size() >= qsizetype(kOwned))
        throw std::bad_alloc();
    m_text = std::move(bytes);
    m_byteOrderMark = m_text.startsWith(kByteOrderMark);
    const char* const data = m_text.constData();
    const qsizetype size = m_text.size();
    qsizetype lineStart = m_byteOrderMark ? kByteOrderMark.size() : 0;
    m_textSize = lineStart;
    if (lineStart == size)
        return;
    // A guess at the number of lines that saves most of the list's regrowth
    // without a counting pass over the text.
    m_lines.reserve(size / 24 + 1);
    qsizetype lineBytes = 0;
    // A line ends at every CR, and at every LF that does not follow a CR
    // (that one belongs to the CR's end). Empty lines refer into the text
    // too, so that the save sees them in place.
    const auto lineEndsAt = [&](qsizetype end) {
        m_lines.append(LineRef{quint32(lineStart), quint32(end - lineStart)});
        lineBytes += end - lineStart;
        lineStart = end + (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? 2 : 1);
    };
    qsizetype at = lineStart;
#if defined(__SSE2__)
    // Sixty-four bytes at a time: the line ends among them as the bits of a
    // mask, one step per line.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    quint64 crBefore = 0; // a CR ended the block before
    for (; at + 64 <= size; at += 64) {
        const quint64 crs = Mask64(data + at, cr);
        const quint64 lfs = Mask64(data + at, lf);
        quint64 ends = crs | (lfs & ~((crs << 1) | crBefore));
        crBefore = crs >> 63;
        while (ends != 0) {
            lineEndsAt(at + __builtin_ctzll(ends));
            ends &= ends - 1;
        }
    }
#endif
    for (; at < size; ++at) {
        const char c = data[at];
        if (c == '\r' || (c == '\n' && !(at > 0 && data[at - 1] == '\r')))
            lineEndsAt(at);
    }
    // A last line without its end.
    if (lineStart < size) {
        m_lines.append(LineRef{quint32(lineStart), quint32(size - lineStart)});
        lineBytes += size - lineStart;
    }
    m_textSize += lineBytes + 2 * m_lines.size();
}

void ConfigLineList::SetText(QByteArrayView bytes) { SplitText(bytes.toByteArray()); }

void ConfigLineList::ShareText(const QByteArray& bytes) { SplitText(bytes); }

// The pieces of the text that Text() gives, in order: run(begin, size) for
// each run of lines that still lie back to back in the loaded text, each
// ended there by CR LF (the run holds those line ends); line(data, size) for
// every other line, whose CR LF the caller adds.
template <class RunFn, class LineFn> void ConfigLineList::ForEachPiece(RunFn run, LineFn line) const
{
    const char* const text = m_text.constData();
    const qsizetype textSize = m_text.size();
    qsizetype runBegin = -1;
    qsizetype runEnd = -1;
    for (const LineRef& ref : m_lines) {
        const qsizetype start = ref.start;
        const qsizetype size = ref.size;
        const bool inText = !(ref.start & kOwned) && start + size + 2 <= textSize && text[start + size] == '\r'
            && text[start + size + 1] == '\n';
        if (inText && runBegin >= 0 && start == runEnd) {
            runEnd = start + size + 2;
            continue;
        }
        if (runBegin >= 0)
            run(text + runBegin, runEnd - runBegin);
        runBegin = runEnd = -1;
        if (inText) {
            runBegin = start;
            runEnd = start + size + 2;
        } else {
            const QByteArrayView view = View(ref);
            line(view.data(), view.size());
        }
    }
    if (runBegin >= 0)
        run(text + runBegin, runEnd - runBegin);
}

void ConfigLineList::WriteText(const std::function<void(const char*, qsizetype)>& out) const
{
    // The lines that are not in the loaded text are gathered, so that a file
    // of short lines is not written a few bytes at a time. The buffer grows
    // with what it holds, up to kChunk: a small file costs a small buffer, a
    // large one no second copy in memory.
    constexpr qsizetype kChunk = 64 * 1024;
    if (m_byteOrderMark)
        out(kByteOrderMark.data(), kByteOrderMark.size());
    QByteArray chunk;
    qsizetype used = 0;
    const auto flushChunk = [&] {
        if (used > 0)
            out(chunk.constData(), used);
        used = 0;
    };
    ForEachPiece(
        [&](const char* run, qsizetype size) {
            flushChunk();
            out(run, size);
        },
        [&](const char* data, qsizetype size) {
            const qsizetype need = size + 2;
            if (used + need > kChunk)
                flushChunk();
            if (need > kChunk) {
                out(data, size);
                out("\r\n", 2);
                return;
            }
            if (used + need > chunk.size())
                chunk.resize(std::min(kChunk, std::max(used + need, 2 * chunk.size())));
            char* dest = chunk.data() + used;
            if (size > 0)
                std::memcpy(dest, data, size_t(size));
            dest[size] = '\r';
            dest[size + 1] = '\n';
            used += need;
        });
    flushChunk();
}

QByteArray ConfigLineList::Text() const
{
    const qint64 total = TextSize();
    if (total == 0)
        return QByteArray();
    // Written in place: the result is the only buffer.
    QByteArray text(qsizetype(total), Qt::Uninitialized);
    char* dest = text.data();
    if (m_byteOrderMark) {
        std::memcpy(dest, kByteOrderMark.data(), size_t(kByteOrderMark.size()));
        dest += kByteOrderMark.size();
    }
    ForEachPiece(
        [&dest](const char* run, qsizetype size) {
            std::memcpy(dest, run, size_t(size));
            dest += size;
        },
        [&dest](const char* data, qsizetype size) {
            if (size > 0)
                std::memcpy(dest, data, size_t(size));
            dest += size;
            *dest++ = '\r';
            *dest++ = '\n';
        });
    Q_ASSERT(dest == text.constData() + total);
    return text;
}

void ConfigLineList::LoadFromFile(const QString& path)
{
    WholeFileRead read = ReadWholeFile(path);
    if (!read.error.isEmpty())
        throw FileOpenError(CannotOpen(path, read.error));
    // Split into a list of its own first, so that the lines stay as they
    // were when memory runs out on the way.
    ConfigLineList loaded;
    try {
        loaded.SplitText(std::move(read.bytes));
    } catch (const std::bad_alloc&) {
        throw FileOpenError(CannotOpen(path, NotEnoughMemory()));
    }
    loaded.m_fileSize = loaded.m_text.size();
    loaded.m_fileDigest = ContentDigest(loaded.m_text);
    *this = std::move(loaded);
}

void ConfigLineList::TakeSaved(const Saved& saved)
{
    ForgetFile();
    if (m_notReadBack)
        return;
    m_fileSize = saved.size;
    m_fileDigest = saved.digest;
}

void ConfigLineList::SaveToFile(const QString& path) const { SaveToFile(path, nullptr); }

ConfigLineList::Saved ConfigLineList::SaveToFile(const QString& path, const BeforeReplace& beforeReplace,
                                                 const std::function<void(const Saved&)>& written) const
{
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isDir()
        && (!(existing.permissions() & QFileDevice::WriteOwner) || !existing.isWritable())) {
        throw FileCreateError(CannotCreate(path, QStringLiteral("The file is write-protected.")));
    }
    // A file that the next read would refuse is not written.
    if (const qint64 size = TextSize(); size > kMaxWholeFileBytes)
        throw FileCreateError(CannotCreate(path, TooLargeToWrite(size)));
    ContentDigester digest;
    Saved saved;
    const QString failure = SaveWholeFile(
        path,
        [&](const ByteSink& sink) {
            WriteText([&](const char* data, qsizetype size) {
                digest.Add(QByteArrayView(data, size));
                saved.size += size;
                sink(data, size);
            });
            saved.digest = digest.Result();
            if (written)
                written(saved);
        },
        beforeReplace);
    if (!failure.isEmpty())
        throw FileCreateError(CannotCreate(path, failure));
    return saved;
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
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QByteArrayView rest = KeyCandidate(Line(i));
        if (!rest.isEmpty() && CandidateMatches(rest, k))
            return i;
    }
    return -1;
}

void ConfigLineList::FindKeys(std::span<const QByteArrayView> keys, std::span<qsizetype> indices) const
{
    Q_ASSERT(keys.size() == indices.size());
    const size_t count = std::min(keys.size(), indices.size());
    if (const std::shared_ptr<const FoundKeys> found = m_foundKeys; found && found->keys.size() == count
        && std::equal(keys.begin(), keys.begin() + count, found->keys.begin(),
                      [](QByteArrayView a, const QByteArray& b) { return a == b; })) {
        std::copy(found->indices.begin(), found->indices.end(), indices.begin());
        return;
    }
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
    for (qsizetype line = 0; line < m_lines.size() && open > 0; ++line) {
        const QByteArrayView rest = KeyCandidate(Line(line));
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
    auto found = std::make_shared<FoundKeys>();
    found->keys.reserve(count);
    for (size_t i = 0; i < count; ++i)
        found->keys.push_back(keys[i].toByteArray());
    found->indices.assign(indices.begin(), indices.begin() + count);
    m_foundKeys = std::move(found);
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
    return index < 0 ? defaultValue : ValueOfLine(Line(index));
}

qint32 ConfigLineList::GetInt(QByteArrayView key, qint32 defaultValue) const
{
    const qsizetype index = FindKey(key);
    if (index < 0)
        return defaultValue;
    return ParseIntegerText(QByteArrayView(ValueOfLine(Line(index)))).value_or(defaultValue);
}

void ConfigLineList::SetValue(const QByteArray& key, const QByteArray& value)
{
    if (TrimmedView(key).isEmpty())
        return;
    const qsizetype index = FindKey(key);
    PutLine(index < 0 ? m_lines.size() : index, KeyLine(key, value));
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
                if ((index < 0 || w < index) && LineMatchesKey(Line(w), key))
                    index = w;
            }
        }
        if (index < 0) {
            PutLine(m_lines.size(), KeyLine(items[i].key, items[i].value));
            written.append(m_lines.size() - 1);
        } else {
            PutLine(index, KeyLine(items[i].key, items[i].value));
            if (std::find(written.begin(), written.end(), index) == written.end())
                written.append(index);
        }
    }
}

void CreateEmptyFile(const QString& path) { ConfigLineList().SaveToFile(path); }

} // namespace lumarc
