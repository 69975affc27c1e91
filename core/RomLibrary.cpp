#include "core/RomLibrary.h"

#include "core/GamesStateFile.h"
#include "core/RomFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace lumarc {

QString RomEntry::Path() const
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

RomEntry RomEntry::ForPath(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    RomEntry entry;
    const qsizetype slash = clean.lastIndexOf(u'/');
    if (slash < 0) {
        entry.name = clean;
    } else {
        entry.folder = slash == 0 ? QStringLiteral("/") : clean.left(slash);
        entry.name = clean.mid(slash + 1);
    }
    return entry;
}

namespace {

// What the cache keeps a file's facts by, beside its path.
struct Stamp {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint32 mode = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

Stamp StampOf(const struct stat& info)
{
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            quint32(info.st_mode)};
}

// A header as the cache keeps it.
struct Facts {
    QByteArray titleBytes;
    RomMapMode map = RomMapMode::Unknown;
    bool copierHeader = false;
    qint16 destination = -1;
};

Facts FactsOf(const RomHeader& header)
{
    return {header.titleBytes, header.map, header.copierHeader, qint16(header.destination)};
}

// The cache file: a magic and a format number, then blocks, one per folder:
//   u32 length, the folder's path, u32 count, then count records of
//   u16 length, the file name, i64 size, i64 modification time (ns),
//   u32 mode, u8 map mode, u8 copier header, i16 destination code,
//   u8 length, the title's bytes.
// Numbers are little-endian; paths are in the file system's encoding.
constexpr char kMagic[8] = {'L', 'M', 'R', 'C', 'R', 'O', 'M', 'S'};
// Raised whenever the header reader decides otherwise, so that facts read by
// an older one are read again.
constexpr quint32 kCacheFormat = 1;

class CacheReader {
public:
    CacheReader(const char* begin, const char* end) : m_at(begin), m_end(end) {}
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_at == m_end; }

    template <typename T> T Number()
    {
        if (!Have(sizeof(T)))
            return T{};
        const T value = qFromLittleEndian<T>(m_at);
        m_at += sizeof(T);
        return value;
    }
    QByteArrayView Bytes(qsizetype length)
    {
        if (!Have(length))
            return {};
        const QByteArrayView bytes(m_at, length);
        m_at += length;
        return bytes;
    }

private:
    bool Have(qsizetype length)
    {
        if (m_ok && m_end - m_at >= length)
            return true;
        m_ok = false;
        return false;
    }
    const char* m_at;
    const char* m_end;
    bool m_ok = true;
};

class CacheWriter {
public:
    CacheWriter()
    {
        m_bytes.append(kMagic, sizeof kMagic);
        Number(kCacheFormat);
    }
    void Folder(QByteArrayView folder, quint32 count)
    {
        Number(quint32(folder.size()));
        m_bytes.append(folder);
        Number(count);
    }
    void Record(QByteArrayView name, const Stamp& stamp, const Facts& facts)
    {
        Number(quint16(name.size()));
        m_bytes.append(name);
        Number(stamp.size);
        Number(stamp.modifiedNs);
        Number(stamp.mode);
        Number(quint8(facts.map));
        Number(quint8(facts.copierHeader));
        Number(facts.destination);
        Number(quint8(facts.titleBytes.size()));
        m_bytes.append(facts.titleBytes);
    }
    const QByteArray& Bytes() const { return m_bytes; }

private:
    template <typename T> void Number(T value)
    {
        char bytes[sizeof(T)];
        qToLittleEndian(value, bytes);
        m_bytes.append(bytes, sizeof bytes);
    }
    QByteArray m_bytes;
};

// The cache as it was read: records found by folder and name, the bytes of
// names and titles left where they are in the file's bytes.
class CacheIndex {
public:
    struct Record {
        Stamp stamp;
        Facts facts;
        qsizetype number = 0;
    };
    using Folder = QHash<QByteArrayView, Record>;

    void Load(QByteArray bytes)
    {
        m_bytes = std::move(bytes);
        if (!Parse())
            *this = CacheIndex();
    }
    const Folder* FolderOf(QByteArrayView folder) const
    {
        const auto it = m_folders.constFind(folder);
        return it == m_folders.cend() ? nullptr : &*it;
    }
    qsizetype Count() const { return m_count; }
    const QHash<QByteArrayView, Folder>& Folders() const { return m_folders; }

private:
    bool Parse()
    {
        if (m_bytes.isEmpty())
            return false;
        CacheReader in(m_bytes.constBegin(), m_bytes.constEnd());
        if (in.Bytes(sizeof kMagic) != QByteArrayView(kMagic, sizeof kMagic) || in.Number<quint32>() != kCacheFormat)
            return false;
        while (in.Ok() && !in.AtEnd()) {
            const QByteArrayView folderPath = in.Bytes(in.Number<quint32>());
            const quint32 count = in.Number<quint32>();
            Folder& folder = m_folders[folderPath];
            for (quint32 i = 0; i < count && in.Ok(); ++i) {
                const QByteArrayView name = in.Bytes(in.Number<quint16>());
                Record record;
                record.stamp.size = in.Number<qint64>();
                record.stamp.modifiedNs = in.Number<qint64>();
                record.stamp.mode = in.Number<quint32>();
                const auto map = in.Number<quint8>();
                const auto copier = in.Number<quint8>();
                record.facts.destination = in.Number<qint16>();
                const QByteArrayView title = in.Bytes(in.Number<quint8>());
                if (!in.Ok() || name.isEmpty() || map > quint8(RomMapMode::ExHiRom) || copier > 1
                    || record.facts.destination < -1 || record.facts.destination > 255
                    || title.size() > kRomTitleLength)
                    return false;
                record.facts.map = RomMapMode(map);
                record.facts.copierHeader = copier != 0;
                record.facts.titleBytes = QByteArray::fromRawData(title.data(), title.size());
                record.number = m_count++;
                folder.insert(name, record);
            }
        }
        return in.Ok();
    }

    QByteArray m_bytes;
    QHash<QByteArrayView, Folder> m_folders;
    qsizetype m_count = 0;
};

// A ROM file as listed, with its facts once known.
struct Listed {
    QByteArray name;
    Stamp stamp;
    Facts facts;
    bool keep = false; // its facts go into the new cache with its folder
};

struct FolderListing {
    QByteArray native;
    QString text;
    std::vector<Listed> files;
};

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray ChildPath(const QByteArray& folder, const char* name)
{
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    path += name;
    return path;
}

const QString kNotUtf8 = QStringLiteral("Its name is not UTF-8.");

class Scan {
public:
    Scan(const RomScanRequest& request, const std::atomic_bool& stop, const RomEntrySink& sink)
        : m_request(request), m_stop(stop), m_sink(sink)
    {
        m_sinceBatch.start();
    }

    RomScanReport Run()
    {
        if (m_request.useCache) {
            if (std::optional<QByteArray> bytes = ReadGamesStateFile(QLatin1String(kRomCacheFileName)))
                m_cache.Load(std::move(*bytes));
            m_used.assign(size_t(m_cache.Count()), false);
        }
        ReadFiles();
        for (const QString& folder : m_request.folders) {
            if (Stopped())
                break;
            ListTree(folder);
        }
        m_progress.listing = false;
        ReadMisses();
        m_report.stopped = Stopped();
        Flush();
        if (m_request.useCache)
            SaveCache();
        return m_report;
    }

private:
    bool Stopped() const { return m_stop.load(std::memory_order_relaxed); }

    void Skip(qsizetype& count, const QString& path, const QString& reason)
    {
        ++count;
        if (m_report.skipped.size() < kMaxSkippedNamed)
            m_report.skipped << path + QStringLiteral(": ") + reason;
    }

    const CacheIndex::Record* Cached(const CacheIndex::Folder* folder, QByteArrayView name, const Stamp& stamp)
    {
        if (!folder)
            return nullptr;
        const auto it = folder->constFind(name);
        if (it == folder->cend() || !(it->stamp == stamp))
            return nullptr;
        m_used[size_t(it->number)] = true;
        ++m_report.fromCache;
        return &*it;
    }

    void Add(const QString& folder, QByteArrayView name, const Stamp& stamp, const Facts& facts, bool inLibrary)
    {
        RomEntry entry;
        entry.folder = folder;
        entry.name = QString::fromUtf8(name);
        entry.title = RomTitleText(facts.titleBytes);
        entry.size = stamp.size;
        entry.map = facts.map;
        entry.copierHeader = facts.copierHeader;
        entry.destination = facts.destination;
        entry.presence = RomPresence::Present;
        entry.inLibrary = inLibrary;
        Add(std::move(entry));
    }

    void Add(RomEntry&& entry)
    {
        m_batch.append(std::move(entry));
        if (m_batch.size() >= kRomBatchSize)
            Flush();
    }

    void Tick()
    {
        if (m_sinceBatch.elapsed() >= kRomBatchMs)
            Flush();
    }

    void Flush()
    {
        m_sinceBatch.restart();
        if (m_batch.isEmpty() && m_progress.found == m_flushed.found && m_progress.done == m_flushed.done
            && m_progress.listing == m_flushed.listing)
            return;
        m_flushed = m_progress;
        m_sink(std::exchange(m_batch, {}), m_progress);
    }

    // The files asked for by path, before the folders: they are few, and
    // their rows (favourites, recent ROMs) are wanted at once.
    void ReadFiles()
    {
        QSet<QString> seen;
        for (const QString& path : m_request.files) {
            if (Stopped())
                return;
            RomEntry entry = RomEntry::ForPath(path);
            const QString clean = entry.Path();
            if (clean.isEmpty() || seen.contains(clean))
                continue;
            seen.insert(clean);
            const QByteArray native = QFile::encodeName(clean);
            struct stat info {};
            if (::stat(native.constData(), &info) != 0) {
                entry.presence = errno == ENOENT || errno == ENOTDIR ? RomPresence::Missing : RomPresence::Unreadable;
                Add(std::move(entry));
                continue;
            }
            if (!S_ISREG(info.st_mode)) {
                entry.presence = RomPresence::Unreadable;
                Add(std::move(entry));
                continue;
            }
            const Stamp stamp = StampOf(info);
            const qsizetype slash = native.lastIndexOf('/');
            const QByteArray folder = slash < 0 ? QByteArray() : slash == 0 ? QByteArray("/") : native.left(slash);
            const QByteArray name = native.mid(slash + 1);
            Facts facts;
            if (const CacheIndex::Record* record = Cached(m_cache.FolderOf(folder), name, stamp)) {
                facts = record->facts;
            } else if (const std::optional<RomHeader> header = ReadListedRomHeader(native.constData(), stamp.size)) {
                facts = FactsOf(*header);
                ++m_report.read;
            } else {
                entry.presence = RomPresence::Unreadable;
                Add(std::move(entry));
                continue;
            }
            m_extras[folder].insert(name, {name, stamp, facts, true});
            Add(entry.folder, name, stamp, facts, false);
        }
    }

    void ListTree(const QString& root)
    {
        QList<QByteArray> pending{QFile::encodeName(QDir::cleanPath(root))};
        bool atRoot = true;
        while (!pending.isEmpty() && !Stopped()) {
            const QByteArray folder = pending.takeLast();
            QList<QByteArray> subfolders;
            ListFolder(folder, atRoot, subfolders);
            atRoot = false;
            // Depth first, each folder's subfolders in the order listed.
            for (qsizetype i = subfolders.size() - 1; i >= 0; --i)
                pending << subfolders.at(i);
        }
    }

    void ListFolder(const QByteArray& folder, bool isRoot, QList<QByteArray>& subfolders)
    {
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (isRoot && (error == ENOENT || error == ENOTDIR))
                ++m_report.missingFolders;
            else
                Skip(m_report.skippedFolders, QFile::decodeName(folder), Reason(error));
            return;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || m_visited.contains({quint64(info.st_dev), quint64(info.st_ino)})) {
            ::close(fd);
            return;
        }
        m_visited.insert({quint64(info.st_dev), quint64(info.st_ino)});
        const QString folderText = QFile::decodeName(folder);
        if (!QByteArrayView(folder).isValidUtf8()) {
            ::close(fd);
            Skip(m_report.skippedFolders, folderText, kNotUtf8);
            return;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            const int error = errno;
            ::close(fd);
            Skip(m_report.skippedFolders, folderText, Reason(error));
            return;
        }

        const CacheIndex::Folder* cached = m_cache.FolderOf(folder);
        const auto extrasHere = m_extras.constFind(folder);
        const QHash<QByteArray, Listed>* extras = extrasHere == m_extras.cend() ? nullptr : &*extrasHere;
        FolderListing listing{folder, folderText, {}};
        while (const dirent* item = ::readdir(dir)) {
            if (Stopped())
                break;
            const char* name = item->d_name;
            if (name[0] == '.') // ".", "..", and hidden names
                continue;
            const unsigned char type = item->d_type;
            if (type == DT_DIR) {
                subfolders << ChildPath(folder, name);
                continue;
            }
            const QByteArrayView nameView(name, qsizetype(std::strlen(name)));
            const bool romName = HasRomExtension(nameView);
            if (type != DT_LNK && type != DT_UNKNOWN && (type != DT_REG || !romName))
                continue;
            struct stat entry {};
            if (::fstatat(fd, name, &entry, 0) != 0) {
                const int error = errno;
                if (romName)
                    Skip(m_report.skippedFiles, folderText + u'/' + QFile::decodeName(name), Reason(error));
                continue;
            }
            if (S_ISDIR(entry.st_mode)) {
                subfolders << ChildPath(folder, name);
                continue;
            }
            if (!romName || !S_ISREG(entry.st_mode))
                continue;
            ++m_progress.found;
            ++m_report.found;
            if (!nameView.isValidUtf8()) {
                ++m_progress.done;
                Skip(m_report.skippedFiles, folderText + u'/' + QFile::decodeName(name), kNotUtf8);
                continue;
            }
            Listed listed{QByteArray(name, nameView.size()), StampOf(entry), {}, true};
            const Listed* extra = nullptr;
            if (extras) {
                const auto it = extras->constFind(listed.name);
                extra = it == extras->cend() || !(it->stamp == listed.stamp) ? nullptr : &*it;
            }
            if (extra) {
                // Read already as a file asked for by path, and kept as such.
                listed.facts = extra->facts;
                listed.keep = false;
            } else if (const CacheIndex::Record* record = Cached(cached, nameView, listed.stamp)) {
                listed.facts = record->facts;
            } else {
                listed.keep = false; // until it is read
                m_misses.push_back({m_listings.size(), listing.files.size()});
                listing.files.push_back(std::move(listed));
                Tick();
                continue;
            }
            ++m_progress.done;
            Add(folderText, nameView, listed.stamp, listed.facts, true);
            listing.files.push_back(std::move(listed));
            Tick();
        }
        ::closedir(dir);
        m_listings.push_back(std::move(listing));
    }

    void ReadMisses()
    {
        for (const auto& [folderIndex, fileIndex] : m_misses) {
            if (Stopped())
                return;
            FolderListing& listing = m_listings[folderIndex];
            Listed& listed = listing.files[fileIndex];
            const QByteArray path = ChildPath(listing.native, listed.name.constData());
            ++m_progress.done;
            const std::optional<RomHeader> header = ReadListedRomHeader(path.constData(), listed.stamp.size);
            if (!header) {
                const int error = errno;
                Skip(m_report.skippedFiles, QFile::decodeName(path), Reason(error));
                Tick();
                continue;
            }
            ++m_report.read;
            listed.facts = FactsOf(*header);
            listed.keep = true;
            Add(listing.text, listed.name, listed.stamp, listed.facts, true);
            Tick();
        }
    }

    void SaveCache()
    {
        const bool complete = !m_report.stopped;
        bool changed = m_report.read > 0;
        if (complete && !changed)
            changed = std::find(m_used.begin(), m_used.end(), false) != m_used.end();
        if (!changed)
            return;

        CacheWriter out;
        const auto write = [&out](QByteArrayView folder, const auto& files) {
            const auto kept =
                quint32(std::count_if(files.begin(), files.end(), [](const Listed& f) { return f.keep; }));
            if (kept == 0)
                return;
            out.Folder(folder, kept);
            for (const Listed& file : files)
                if (file.keep)
                    out.Record(file.name, file.stamp, file.facts);
        };
        for (auto folder = m_extras.cbegin(); folder != m_extras.cend(); ++folder)
            write(folder.key(), folder.value());
        for (const FolderListing& listing : m_listings)
            write(listing.native, listing.files);
        if (!complete) {
            // What this scan did not reach, or did not get to read again,
            // stays as it was.
            QHash<QByteArrayView, QSet<QByteArrayView>> written;
            for (const FolderListing& listing : m_listings)
                for (const Listed& file : listing.files)
                    if (file.keep)
                        written[listing.native].insert(file.name);
            for (auto folder = m_extras.cbegin(); folder != m_extras.cend(); ++folder)
                for (const Listed& file : folder.value())
                    written[folder.key()].insert(file.name);
            for (auto folder = m_cache.Folders().cbegin(); folder != m_cache.Folders().cend(); ++folder) {
                const auto names = written.constFind(folder.key());
                const auto left = [&](auto file) {
                    return !m_used[size_t(file->number)] && (names == written.cend() || !names->contains(file.key()));
                };
                quint32 count = 0;
                for (auto file = folder->cbegin(); file != folder->cend(); ++file)
                    count += left(file) ? 1 : 0;
                if (count == 0)
                    continue;
                out.Folder(folder.key(), count);
                for (auto file = folder->cbegin(); file != folder->cend(); ++file)
                    if (left(file))
                        out.Record(file.key(), file->stamp, file->facts);
            }
        }
        m_report.cacheError = SaveGamesStateFile(QLatin1String(kRomCacheFileName), out.Bytes());
    }

    const RomScanRequest& m_request;
    const std::atomic_bool& m_stop;
    const RomEntrySink& m_sink;

    RomScanReport m_report;
    RomScanProgress m_progress;
    RomScanProgress m_flushed;
    QList<RomEntry> m_batch;
    QElapsedTimer m_sinceBatch;

    CacheIndex m_cache;
    std::vector<bool> m_used;                // by record number: seen again, with the same stamp
    QSet<QPair<quint64, quint64>> m_visited; // folders listed, by device and inode
    std::vector<FolderListing> m_listings;
    std::vector<std::pair<size_t, size_t>> m_misses; // listing, file
    // The files asked for by path, by folder and name.
    QHash<QByteArray, QHash<QByteArray, Listed>> m_extras;
};

} // namespace

RomScanReport ScanRomLibrary(const RomScanRequest& request, const std::atomic_bool& stop, const RomEntrySink& sink)
{
    return Scan(request, stop, sink).Run();
}

QStringList GameLibraryFolders(const QString& gameDirectory, const QString& emulatorFolder,
                               const QStringList& addedFolders)
{
    QStringList folders;
    const auto add = [&](const QString& folder) {
        if (folder.isEmpty())
            return;
        QString absolute = folder;
        if (QDir::isRelativePath(folder)) {
            if (emulatorFolder.isEmpty() || QDir::isRelativePath(emulatorFolder))
                return;
            absolute = emulatorFolder + u'/' + folder;
        }
        absolute = QDir::cleanPath(absolute);
        if (!folders.contains(absolute))
            folders << absolute;
    };
    add(gameDirectory);
    for (const QString& folder : addedFolders)
        add(folder);
    return folders;
}

} // namespace lumarc
