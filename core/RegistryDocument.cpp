/*
 * Reads, edits and writes REGEDIT4 text as an ordered list of keys, each with an ordered list of
 * values. Parse fills the keys line by line and indexes their values at the end; Serialize walks
 * the same lists in order. Lookups go through m_keyIndex and each key's valueIndex, which map a
 * case-folded name to a position in the list. An insertion in the middle or a removal shifts those
 * positions, so the methods that do this rebuild the index before they return. Names keep the
 * spelling first seen and are matched by their folded form.
 */
#include "core/RegistryDocument.h"

#include "core/Errors.h"
#include "core/TextRules.h"

#include <cstring>

namespace lumarc {

namespace {

constexpr QByteArrayView kHeader = "REGEDIT4";
// Limit for the digits and commas of a wrapped hex list; the backslash that continues the line may
// come one column after it.
constexpr qsizetype kWrapColumn = 78;

// Names compare by their case-folded form, kept as UTF-8. A name of ASCII
// characters only (as nearly all are) folds byte by byte, without a decoded
// copy: its folded form is its lower case.
QByteArray Fold(const QString& text)
{
    // One byte per UTF-16 unit is enough while the text is ASCII; the first other character
    // abandons this buffer. The result must equal what FoldBytes gives for the same name in UTF-8,
    // or lookups by QString would miss names read from the file.
    QByteArray folded(text.size(), Qt::Uninitialized);
    char* out = folded.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            return text.toCaseFolded().toUtf8();
        *out++ = char(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
    }
    return folded;
}

// Declared ahead because the overload below falls back on it.
QByteArray FoldBytes(QByteArrayView bytes);

// The same for a name held already: a name that is its own folded form (no
// capitals, ASCII only) is shared, not copied.
QByteArray FoldBytes(const QByteArray& bytes)
{
    for (const char c : bytes)
        if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80)
            return FoldBytes(QByteArrayView(bytes));
    return bytes;
}

QByteArray FoldBytes(QByteArrayView bytes)
{
    QByteArray folded(bytes.size(), Qt::Uninitialized);
    char* out = folded.data();
    for (const char c : bytes) {
        // char may be signed, in which case bytes from 0x80 up would compare as negative without
        // the cast.
        if (static_cast<unsigned char>(c) >= 0x80)
            return QString::fromUtf8(bytes).toCaseFolded().toUtf8();
        *out++ = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
    }
    return folded;
}

// The carriage return counts as blank, so files with CR LF line ends read like those with LF
// alone.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

QByteArrayView TrimLeft(QByteArrayView s)
{
    qsizetype i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return s.sliced(i);
}

QByteArrayView TrimRight(QByteArrayView s)
{
    qsizetype n = s.size();
    while (n > 0 && IsBlank(s[n - 1]))
        --n;
    return s.first(n);
}

// 1 to 8 hexadecimal digits and nothing else.
std::optional<quint32> ParseHex32(QByteArrayView s)
{
    // The limit of eight digits means the shifts below never push a bit out of the 32.
    if (s.isEmpty() || s.size() > 8)
        return std::nullopt;
    quint32 value = 0;
    for (char c : s) {
        const int d = HexDigitValue(c);
        if (d < 0)
            return std::nullopt;
        value = (value << 4) | quint32(d);
    }
    return value;
}

bool StartsWithNoCase(QByteArrayView s, QByteArrayView prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (UpperChar(s[i]) != UpperChar(prefix[i]))
            return false;
    return true;
}

// A path is stored as the file spells it; every part must be non-empty and
// the path must fit on one key line.
bool IsValidKeyPath(QByteArrayView path)
{
    // A leading '-' is refused because "[-path]" is how the format spells a key deletion; a key
    // stored so could not be read back by Parse.
    if (path.isEmpty() || path.front() == '\\' || path.back() == '\\' || path.front() == '-')
        return false;
    for (qsizetype i = 0; i < path.size(); ++i) {
        // A line feed would break the key line in two when written.
        if (path[i] == '\n')
            return false;
        if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '\\')
            return false;
    }
    return true;
}

// The quoted text starting at s[start] (a '"'), with "\\" and "\"" undone,
// and with a zero byte after it when zeroEnded. Any other backslash stands
// for itself. Answers the position after the closing quote, or -1 when the
// line ends first.
qsizetype ReadQuoted(QByteArrayView s, qsizetype start, QByteArray& out, bool zeroEnded = false)
{
    const char* const begin = s.data() + start + 1;
    const auto rest = size_t(s.size() - start - 1);
    const auto* quote = static_cast<const char*>(std::memchr(begin, '"', rest));
    const size_t plain = quote ? size_t(quote - begin) : rest;
    // The short way holds only if no backslash comes before the first quote; otherwise that quote
    // may be an escaped one and not the end.
    if (quote && !std::memchr(begin, '\\', plain)) {
        // Nothing to undo (nearly always): one copy.
        out = QByteArray(begin, qsizetype(plain) + (zeroEnded ? 1 : 0));
        // The copy above was made one byte longer and took in the closing quote, which now becomes
        // the terminating zero without a second allocation.
        if (zeroEnded)
            out.back() = '\0';
        return qsizetype(quote - s.data()) + 1;
    }
    out.clear();
    qsizetype i = start + 1;
    qsizetype run = i; // the start of the text not yet copied
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            out.append(s.sliced(run, i - run));
            if (zeroEnded)
                out.append('\0');
            return i + 1;
        }
        // Copies the run so far and the escaped character, then skips both, so "a\"b" in the file
        // gives a"b. A backslash before any other character stays in the run and is copied with
        // it.
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            out.append(s.sliced(run, i - run)).append(s[i + 1]);
            i += 2;
            run = i;
            continue;
        }
        ++i;
    }
    return -1;
}

void AppendQuoted(QByteArray& out, QByteArrayView text)
{
    out.append('"');
    for (char c : text) {
        if (c == '\\' || c == '"')
            out.append('\\');
        out.append(c);
    }
    out.append('"');
}

// String data that can be written between quotes: one terminating zero, no
// other zero and no line feed.
bool IsQuotableString(const QByteArray& data)
{
    // Empty data is refused too: written as "" it would be read back as a single zero byte.
    if (data.isEmpty() || data.back() != '\0')
        return false;
    const char* begin = data.constData();
    const qsizetype n = data.size() - 1;
    return std::memchr(begin, '\0', size_t(n)) == nullptr && std::memchr(begin, '\n', size_t(n)) == nullptr;
}

// column is the width already used on the line by the name and the "hex:" part. A continuation
// line starts at column 2 and each byte with its comma takes 3, so it holds 25 bytes and reaches
// column 77 before the backslash.
void AppendHexList(QByteArray& out, const QByteArray& data, qsizetype column)
{
    static const char digits[] = "0123456789abcdef";
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (i > 0) {
            out.append(',');
            ++column;
            // Leaves room for two digits and the comma that may follow. The first byte is not
            // tested, so the list begins on the value's own line however long the name is.
            if (column + 3 > kWrapColumn) {
                out.append("\\\n  ");
                column = 2;
            }
        }
        const auto b = static_cast<unsigned char>(data[i]);
        out.append(digits[b >> 4]);
        out.append(digits[b & 15]);
        column += 2;
    }
}

// Hands out lines as views into the text without copying, so the text must outlive both the reader
// and its lines. LineNumber is that of the line last returned, counted from 1.
class LineReader {
public:
    explicit LineReader(QByteArrayView text) : m_text(text) {}
    // The next line without its line feed and trailing blanks.
    bool Next(QByteArrayView& line)
    {
        if (m_pos >= m_text.size())
            return false;
        const char* begin = m_text.data() + m_pos;
        const auto rest = size_t(m_text.size() - m_pos);
        const void* lf = std::memchr(begin, '\n', rest);
        const qsizetype end = lf ? qsizetype(static_cast<const char*>(lf) - m_text.data()) : m_text.size();
        line = TrimRight(m_text.sliced(m_pos, end - m_pos));
        // For a last line without a line feed this is one past the end, which the >= test above
        // allows for. Text that ends in a line feed gives no extra empty line.
        m_pos = end + 1;
        ++m_line;
        return true;
    }
    int LineNumber() const { return m_line; }

private:
    QByteArrayView m_text;
    qsizetype m_pos = 0;
    int m_line = 0;
};

} // namespace

RegistryValue RegistryValue::String(const QString& name, const QString& text)
{
    RegistryValue v;
    v.name = name.toUtf8();
    v.type = RegSz;
    v.data = text.toUtf8();
    // The terminating zero is part of the stored data; IsQuotableString asks for it, so without it
    // Serialize would write the text as hex.
    v.data.append('\0');
    return v;
}

std::optional<QString> RegistryValue::Text() const
{
    if (type != RegSz && type != RegExpandSz)
        return std::nullopt;
    // Text ends at the first zero; data without one is taken whole.
    const qsizetype zero = data.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? QByteArrayView(data) : QByteArrayView(data).first(zero));
}

// Throws RegistryError at the first line it cannot accept, so a caller gets the whole document or
// none. Text that is empty or has only blank lines gives a document without keys.
RegistryDocument RegistryDocument::Parse(QByteArrayView text, const QString& sourceName)
{
    RegistryDocument doc;
    // Skips a UTF-8 byte order mark, which would otherwise make the header comparison fail.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);

    LineReader reader(text);
    // Always throws. The code after each call relies on that, for instance when it dereferences an
    // optional that was just found empty.
    const auto fail = [&](const char* what) {
        throw RegistryError(QStringLiteral("The registry file %1 cannot be read: line %2: %3.")
                                .arg(sourceName)
                                .arg(reader.LineNumber())
                                .arg(QLatin1StringView(what)));
    };

    QByteArrayView line;
    bool header = false;
    // A position and not a reference, since adding a key may move the others in memory.
    qsizetype current = -1;
    QByteArray name;
    while (reader.Next(line)) {
        line = TrimLeft(line);
        if (!header) {
            if (line.isEmpty())
                continue;
            if (line != kHeader)
                fail("the file does not begin with REGEDIT4");
            header = true;
            continue;
        }
        if (line.isEmpty() || line.front() == ';')
            continue;

        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 2)
                fail("a key line must end with ']'");
            const QByteArrayView path = line.sliced(1, line.size() - 2);
            if (!path.isEmpty() && path.front() == '-')
                fail("key deletions are not supported");
            if (!IsValidKeyPath(path))
                fail("invalid key name");
            const QByteArray folded = FoldBytes(path);
            // A key that appears again, in whatever case, goes on filling the first one, whose
            // place and spelling stay.
            current = doc.IndexOfKey(folded);
            if (current < 0) {
                doc.AppendKey(path.toByteArray(), folded);
                current = doc.m_keys.size() - 1;
            }
            continue;
        }

        if (line.front() != '@' && line.front() != '"')
            fail("unexpected text");
        if (current < 0)
            fail("a value before the first key");

        // For '@', the unnamed value, this steps over the sign and the name stays empty.
        qsizetype p = 1;
        // The name was moved into a value on an earlier pass, so it is cleared before it is used
        // again.
        name.clear();
        if (line.front() == '"') {
            p = ReadQuoted(line, 0, name);
            if (p < 0)
                fail("unterminated value name");
        }
        QByteArrayView rest = TrimLeft(line.sliced(p));
        if (rest.isEmpty() || rest.front() != '=')
            fail("'=' expected after the value name");
        rest = TrimLeft(rest.sliced(1));

        RegistryValue value;
        value.name = std::move(name);
        if (!rest.isEmpty() && rest.front() == '"') {
            const qsizetype end = ReadQuoted(rest, 0, value.data, true);
            if (end < 0)
                fail("unterminated string");
            if (!TrimLeft(rest.sliced(end)).isEmpty())
                fail("text after the string");
            value.type = RegSz;
        } else if (StartsWithNoCase(rest, "dword:")) {
            const std::optional<quint32> number = ParseHex32(rest.sliced(6));
            if (!number)
                fail("invalid dword value");
            value.type = RegDword;
            // Stored lowest byte first: dword:00000010 becomes the bytes 10 00 00 00. Serialize
            // puts them together in the opposite order.
            for (int shift = 0; shift < 32; shift += 8)
                value.data.append(char((*number >> shift) & 0xff));
        } else if (StartsWithNoCase(rest, "hex")) {
            rest = rest.sliced(3);
            value.type = RegBinary;
            if (!rest.isEmpty() && rest.front() == '(') {
                const qsizetype close = rest.indexOf(')');
                // The type number in the parentheses is hexadecimal, so hex(10) means type 16.
                // Without parentheses the type stays RegBinary.
                const std::optional<quint32> type = close < 0 ? std::nullopt : ParseHex32(rest.sliced(1, close - 1));
                if (!type)
                    fail("invalid value type number");
                value.type = *type;
                rest = rest.sliced(close + 1);
            }
            if (rest.isEmpty() || rest.front() != ':')
                fail("':' expected after hex");
            rest = rest.sliced(1);

            // Gather the continuation lines, then read the list once.
            QByteArray list;
            // The reader has already cut trailing blanks, so a continuing line really ends in its
            // backslash. "01,02,\" followed by "  03" gathers as "01,02,03".
            while (!rest.isEmpty() && rest.back() == '\\') {
                list.append(rest.first(rest.size() - 1));
                if (!reader.Next(rest))
                    fail("the file ends inside a value");
                rest = TrimLeft(rest);
            }
            list.append(rest);

            QByteArrayView items = list;
            // One comma at the end is tolerated. An empty list skips the loop and leaves the data
            // empty.
            if (!items.isEmpty() && items.back() == ',')
                items.chop(1);
            qsizetype start = 0;
            // With <= an empty item at the very end is still looked at: "01,," loses one comma
            // above, and the empty item after the other is then refused.
            while (!items.isEmpty() && start <= items.size()) {
                qsizetype comma = items.indexOf(',', start);
                if (comma < 0)
                    comma = items.size();
                const QByteArrayView item = TrimRight(TrimLeft(items.sliced(start, comma - start)));
                // At most two digits keep the number within 0xff, so the cast to char below loses
                // nothing.
                const std::optional<quint32> byte = item.size() <= 2 ? ParseHex32(item) : std::nullopt;
                if (!byte)
                    fail("invalid hex byte");
                value.data.append(char(*byte));
                start = comma + 1;
            }
        } else if (rest == "-") {
            fail("value deletions are not supported");
        } else {
            fail("unknown value type");
        }
        doc.m_keys[current].values.append(std::move(value)); // indexed once the whole file is read
    }
    // Needed before any lookup by name, and also the step that merges values given twice under one
    // key.
    for (Key& key : doc.m_keys)
        IndexValues(key);
    return doc;
}

// Writes keys and values in list order with the spelling they hold. Comments and the layout of a
// parsed file are not stored, so they do not come back.
QByteArray RegistryDocument::Serialize() const
{
    QByteArray out;
    out.append(kHeader).append("\n\n");
    for (const Key& key : m_keys) {
        out.append('[').append(key.path).append("]\n");
        for (const RegistryValue& v : key.values) {
            const qsizetype lineStart = out.size();
            if (v.name.isEmpty())
                out.append('@');
            else
                AppendQuoted(out, v.name);
            out.append('=');
            // The quoted and dword forms are used only where Parse would rebuild the same bytes. A
            // string with a line feed or an inner zero, or a dword that is not 4 bytes long, falls
            // through to the hex form with its type number.
            if (v.type == RegSz && IsQuotableString(v.data)) {
                AppendQuoted(out, QByteArrayView(v.data).chopped(1));
            } else if (v.type == RegDword && v.data.size() == 4) {
                quint32 number = 0;
                for (int i = 3; i >= 0; --i)
                    number = (number << 8) | static_cast<unsigned char>(v.data[i]);
                // Padded to eight digits, so 16 is written as dword:00000010.
                out.append("dword:").append(QByteArray::number(number, 16).rightJustified(8, '0'));
            } else {
                if (v.type == RegBinary)
                    out.append("hex:");
                else
                    out.append("hex(").append(QByteArray::number(v.type, 16)).append("):");
                AppendHexList(out, v.data, out.size() - lineStart);
            }
            out.append('\n');
        }
        out.append('\n');
    }
    return out;
}

qsizetype RegistryDocument::IndexOfKey(const QByteArray& folded) const { return m_keyIndex.value(folded, -1); }

// The caller must have made sure that the folded name is not indexed yet. The reference returned
// holds only until m_keys changes again.
RegistryDocument::Key& RegistryDocument::AppendKey(const QByteArray& path, const QByteArray& folded)
{
    // Taken before the append, when the size is the position the new key will get.
    m_keyIndex.insert(folded, m_keys.size());
    m_keys.append(Key{path, folded, {}, {}});
    return m_keys.back();
}

// Finds the key or adds it, and throws RegistryError for a path that could not be written as a key
// line. An existing key keeps its own spelling, whatever the case of the path asked for.
RegistryDocument::Key& RegistryDocument::EnsureKey(const QByteArray& path)
{
    if (!IsValidKeyPath(path))
        throw RegistryError(QStringLiteral("Invalid registry key name '%1'.").arg(QString::fromUtf8(path)));
    const QByteArray folded = FoldBytes(path);
    const qsizetype found = IndexOfKey(folded);
    if (found >= 0)
        return m_keys[found];

    // A new key goes after the last key of its parent's subtree, so that a
    // subkey follows its parent in the file.
    qsizetype insertAt = m_keys.size();
    const qsizetype slash = folded.lastIndexOf('\\');
    if (slash > 0) {
        const QByteArray parent = folded.first(slash);
        const QByteArray parentPrefix = parent + '\\';
        // Searching from the end finds the last key of the subtree first. With A, A\X and B
        // present, a new A\Y goes to position 2, before B. If neither the parent nor anything
        // below it is there, the new key goes to the end.
        for (qsizetype i = m_keys.size() - 1; i >= 0; --i) {
            if (m_keys[i].folded == parent || m_keys[i].folded.startsWith(parentPrefix)) {
                insertAt = i + 1;
                break;
            }
        }
    }
    if (insertAt == m_keys.size())
        return AppendKey(path, folded);
    // Keys from here on move up by one, which makes their indexed positions stale until the
    // rebuild; an append at the end spares that work.
    m_keys.insert(insertAt, Key{path, folded, {}, {}});
    RebuildKeyIndex();
    return m_keys[insertAt];
}

void RegistryDocument::PutValue(Key& key, RegistryValue value)
{
    QByteArray folded = FoldBytes(value.name);
    const qsizetype found = key.valueIndex.value(folded, -1);
    // The value found keeps its place and the spelling of its name; only type and data are
    // replaced.
    if (found >= 0) {
        key.values[found].type = value.type;
        key.values[found].data = value.data;
        return;
    }
    key.valueIndex.insert(std::move(folded), key.values.size());
    key.values.append(std::move(value));
}

void RegistryDocument::IndexValues(Key& key)
{
    // As PutValue one value after the other, in one pass: a later value of
    // a name replaces the type and data of the first, which keeps its place.
    key.valueIndex.clear();
    key.valueIndex.reserve(key.values.size());
    qsizetype kept = 0;
    for (qsizetype i = 0; i < key.values.size(); ++i) {
        // One look into the index per value: a name not there yet is added
        // by the look itself (a hundred thousand favourites are as many).
        const qsizetype known = key.valueIndex.size();
        // The index operator adds a missing name, so a grown size tells a new name from a repeated
        // one. The reference is used only within this pass, before the next insertion could move
        // it.
        qsizetype& place = key.valueIndex[FoldBytes(key.values[i].name)];
        if (key.valueIndex.size() == known) {
            RegistryValue& first = key.values[place];
            first.type = key.values[i].type;
            first.data = std::move(key.values[i].data);
            continue;
        }
        // kept is where the next distinct value goes. For the names A, B, a the third value puts
        // its data into position 0 and kept stays at 2, the final size.
        place = kept;
        // Closes the gaps left by repeats; the test avoids moving a value onto itself.
        if (kept != i)
            key.values[kept] = std::move(key.values[i]);
        ++kept;
    }
    key.values.resize(kept);
}

void RegistryDocument::RebuildKeyIndex()
{
    m_keyIndex.clear();
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        m_keyIndex.insert(m_keys[i].folded, i);
}

// A path also exists when only keys below it do: with just [A\B] in the file, A exists although it
// has no entry and no values of its own.
bool RegistryDocument::KeyExists(const QString& keyPath) const
{
    const QByteArray folded = Fold(keyPath);
    if (IndexOfKey(folded) >= 0)
        return true;
    // The backslash keeps a key such as AB from counting as a subkey of A.
    const QByteArray prefix = folded + '\\';
    for (const Key& key : m_keys)
        if (key.folded.startsWith(prefix))
            return true;
    return false;
}

void RegistryDocument::CreateKey(const QString& keyPath) { EnsureKey(keyPath.toUtf8()); }

// Removes the key with its whole subtree, and answers true even if only subkeys were there.
bool RegistryDocument::DeleteKey(const QString& keyPath)
{
    const QByteArray folded = Fold(keyPath);
    const QByteArray prefix = folded + '\\';
    const qsizetype removed =
        m_keys.removeIf([&](const Key& key) { return key.folded == folded || key.folded.startsWith(prefix); });
    // One rebuild after the batch, as the removal may have shifted any of the remaining positions.
    if (removed > 0)
        RebuildKeyIndex();
    return removed > 0;
}

// The pointer leads into the document and holds only until the next change to it; null means that
// the key or the value is not there. An empty name finds the '@' value.
const RegistryValue* RegistryDocument::FindValue(const QString& keyPath, const QString& name) const
{
    const qsizetype k = IndexOfKey(Fold(keyPath));
    if (k < 0)
        return nullptr;
    const Key& key = m_keys[k];
    const qsizetype v = key.valueIndex.value(Fold(name), -1);
    return v < 0 ? nullptr : &key.values[v];
}

void RegistryDocument::SetValue(const QString& keyPath, const RegistryValue& value)
{
    // A line feed would split the value's line when written. It is tested before EnsureKey, so a
    // refused name leaves no new key behind.
    if (value.name.contains('\n'))
        throw RegistryError(QStringLiteral("Invalid registry value name '%1'.").arg(QString::fromUtf8(value.name)));
    PutValue(EnsureKey(keyPath.toUtf8()), value);
}

bool RegistryDocument::DeleteValue(const QString& keyPath, const QString& name)
{
    const qsizetype k = IndexOfKey(Fold(keyPath));
    if (k < 0)
        return false;
    Key& key = m_keys[k];
    const qsizetype v = key.valueIndex.value(Fold(name), -1);
    if (v < 0)
        return false;
    // The values after it move down by one, so the index is built anew. The key stays even when
    // this was its last value.
    key.values.removeAt(v);
    key.valueIndex.clear();
    for (qsizetype i = 0; i < key.values.size(); ++i)
        key.valueIndex.insert(FoldBytes(key.values[i].name), i);
    return true;
}

// Gives a copy that later edits do not touch. A key that does not exist and one without values
// both give an empty list.
QList<RegistryValue> RegistryDocument::Values(const QString& keyPath) const
{
    const qsizetype k = IndexOfKey(Fold(keyPath));
    return k < 0 ? QList<RegistryValue>{} : m_keys[k].values;
}

// Names come in stored order, with the '@' value as an empty string.
QStringList RegistryDocument::ValueNames(const QString& keyPath) const
{
    QStringList names;
    const qsizetype k = IndexOfKey(Fold(keyPath));
    if (k >= 0) {
        names.reserve(m_keys[k].values.size());
        for (const RegistryValue& v : m_keys[k].values)
            names << QString::fromUtf8(v.name);
    }
    return names;
}

QStringList RegistryDocument::KeyPaths() const
{
    QStringList paths;
    for (const Key& key : m_keys)
        paths << QString::fromUtf8(key.path);
    return paths;
}

// Order and the spelling of paths count, so the same keys in another order are unequal. The folded
// names and indexes are left out, as they follow from what is compared.
bool RegistryDocument::operator==(const RegistryDocument& other) const
{
    if (m_keys.size() != other.m_keys.size())
        return false;
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        if (m_keys[i].path != other.m_keys[i].path || m_keys[i].values != other.m_keys[i].values)
            return false;
    return true;
}

} // namespace lumarc
