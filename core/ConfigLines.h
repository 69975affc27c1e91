#pragma once
// The line store of KAVRO.CFG: the file as an ordered list of byte lines,
// key lookup and replacement, load and save. Lines are bytes; no character
// set is involved anywhere.
#include "core/WholeFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace lumarc {

// One key and the value to write for it.
struct ConfigKeyValue {
    QByteArray key;
    QByteArray value;
};

class ConfigLineList {
public:
    // The lines, without terminators.
    qsizetype Count() const { return m_lines.size(); }
    // A view of line i; valid until the list is changed or goes.
    QByteArrayView Line(qsizetype i) const { return View(m_lines.at(i)); }
    // Copies of all lines, each owning its bytes.
    QList<QByteArray> Lines() const;
    void Append(const QByteArray& line);
    // Replaces all lines with these.
    void Assign(const QList<QByteArray>& lines);
    void Clear();

    // Splits bytes into lines, in one pass whatever the line ends: a line
    // ends at CR or LF; after it one CR, then one LF, is skipped. NUL bytes
    // are kept as bytes of their line. A UTF-8 byte order mark before the
    // first line is no part of it: it is kept (see HasByteOrderMark) and
    // written back, and the first line matches keys without it. The lines
    // read from one text refer into one copy of it that the list keeps, so
    // a large file costs no allocation per line, and eight bytes of the list.
    void SetText(QByteArrayView bytes);
    // SetText for bytes that the list may share rather than copy (they are
    // never written through it); bytes that own their data, not raw data.
    void ShareText(const QByteArray& bytes);
    // The text began with a UTF-8 byte order mark, which Text() writes first.
    bool HasByteOrderMark() const { return m_byteOrderMark; }
    // The byte order mark when the text had one, then every line followed by
    // CR LF: the bytes that SaveToFile writes.
    QByteArray Text() const;
    // The size of Text(), kept as the lines change.
    qint64 TextSize() const { return m_textSize; }
    // Hands the bytes of Text() to out, in pieces, in order.
    void WriteText(const std::function<void(const char*, qsizetype)>& out) const;
    // The bytes the lines were last split from (LoadFromFile, SetText), as
    // they were read; empty after Assign and Clear.
    QByteArrayView SourceText() const { return m_text; }

    // The file that holds exactly these lines, as far as the list knows: the
    // size and content digest (ContentDigest) of the bytes LoadFromFile read,
    // or of those a save wrote (TakeSaved). -1 and empty when the lines are
    // no file's as they stand: before a load, after SetText, after any change.
    qint64 FileSize() const { return m_fileSize; }
    const QByteArray& FileDigest() const { return m_fileDigest; }

    // Replaces the lines with those of the file. Throws FileOpenError naming
    // the file when it cannot be opened or read, is not a regular file or is
    // larger than any configuration (see ReadWholeFile), or when memory runs
    // out; the lines then stay.
    void LoadFromFile(const QString& path);
    // Writes the lines to the file by SaveWholeFile: every byte is on the disk
    // before the new file replaces the old one. Throws FileCreateError naming
    // the file and the cause when it cannot be written; the old file then
    // stays as it was. An existing file that is write-protected is refused,
    // and so are lines whose text would be larger than LoadFromFile reads
    // (kMaxWholeFileBytes), before anything is written.
    void SaveToFile(const QString& path) const;
    // What a save wrote: its size and content digest (ContentDigest),
    // worked out as the bytes went to the file.
    struct Saved {
        qint64 size = 0;
        QByteArray digest;
    };
    // SaveToFile, with a step that runs before the new file replaces the old
    // one (see SaveWholeFile); the digest is known by then. A step that
    // refuses ends the save with its answer as the cause.
    Saved SaveToFile(const QString& path, const BeforeReplace& beforeReplace,
                     const std::function<void(const Saved&)>& written = nullptr) const;
    // These lines were just saved as that: the file holds them (FileSize,
    // FileDigest), where reading it back gives these lines again (no line
    // holds a CR or an LF, nor begins the text with a byte order mark it
    // did not have).
    void TakeSaved(const Saved& saved);

    // Index of the first line matching the key, or -1. A key matches a line
    // when the trimmed, upper-cased line starts with the trimmed, upper-cased
    // key and ends there or goes on with a blank, a tab or "=". Empty lines
    // and comment lines (";") never match. Allocates nothing per line.
    qsizetype FindKey(QByteArrayView key) const;
    // FindKey for several keys in one pass over the lines: indices[i] is the
    // index for keys[i]. Both spans have the same size.
    // The answer for the same keys is kept until the lines change (copies
    // of the list share it): reading the settings and then writing them
    // into a copy of the lines looks at the lines once.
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

private:
    void SplitText(QByteArray bytes);
    // The lines change: what was known of them goes.
    void ForgetFile()
    {
        m_fileSize = -1;
        m_fileDigest.clear();
        m_foundKeys.reset();
    }
    // Puts line at index (or after the last line, for Count()), keeping the
    // text's size and whether it reads back as these lines.
    void PutLine(qsizetype index, QByteArray line);

    struct FoundKeys {
        std::vector<QByteArray> keys;
        std::vector<qsizetype> indices;
    };

    // Where a line's bytes are: a line split from the text is a piece of it
    // (start is its offset there); a line written since is one of m_owned
    // (start is kOwned and its index there).
    struct LineRef {
        quint32 start;
        quint32 size;
    };
    static constexpr quint32 kOwned = 0x80000000u;
    QByteArrayView View(LineRef ref) const
    {
        return (ref.start & kOwned) ? QByteArrayView(m_owned.at(qsizetype(ref.start & ~kOwned)))
                                    : QByteArrayView(m_text.constData() + ref.start, qsizetype(ref.size));
    }
    // Drops the lines of m_owned that no line is any more.
    void CompactOwned();
    template <class RunFn, class LineFn> void ForEachPiece(RunFn run, LineFn line) const;

    // The bytes the lines were read from; never written after the split, so
    // the lines that still refer into them stay valid. Copies of the list
    // share it.
    QByteArray m_text;
    QList<LineRef> m_lines;
    // The lines written since the split, and how many of them are lines of
    // the list (the others were written over since).
    QList<QByteArray> m_owned;
    qsizetype m_ownedLive = 0;
    bool m_byteOrderMark = false;
    qint64 m_textSize = 0;
    // A line holds a CR or an LF, or the first line begins with a byte order
    // mark the text had not: the text would not read back as these lines.
    bool m_notReadBack = false;
    qint64 m_fileSize = -1;
    QByteArray m_fileDigest;
    mutable std::shared_ptr<const FoundKeys> m_foundKeys;
};

// Makes an empty file at the path (truncating an existing one), or throws
// FileCreateError.
void CreateEmptyFile(const QString& path);

} // namespace lumarc
