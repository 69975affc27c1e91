/*
 * Scans folders for ROM files and streams entries for them to a sink, reading headers only where
 * the cache of an earlier scan does not answer. Scan::Run sets the order: load the cache, answer
 * the files asked for by path, list the folder trees on the calling thread, let a few threads look
 * at the listed files, save the cache. Listing fills m_listings, and threads take folders from it
 * by an atomic index, so one folder's files have one writer. Batch gathers entries per thread, and
 * Scan::HandOver makes the calls to the sink one at a time.
 */
#include "core/RomLibrary.h"

#include "core/FolderCase.h"
#include "core/GamesStateFile.h"
#include "core/RomCacheFile.h"
#include "core/RomFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace lumarc {

// Puts back together what ForPath split: "/" and "a.sfc" give "/a.sfc" without a second slash, and
// an empty folder gives the bare name rather than a path under the root.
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
    // Cleaning comes first so that different spellings of one path split alike:
    // "/roms/../games/a.sfc" becomes folder "/games" and name "a.sfc". Links are not resolved, as
    // this works on the text alone.
    const QString clean = QDir::cleanPath(path);
    RomEntry entry;
    const qsizetype slash = clean.lastIndexOf(u'/');
    if (slash < 0) {
        entry.name = clean;
    } else {
        // For "/a.sfc" the slash is at 0, and left(0) would give an empty folder, which stands for
        // a bare name; the root is therefore written out.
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
    // All three members must match for cached facts to hold, so a change of permissions alone,
    // which alters the mode, also makes the file be read again.
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

Stamp StampOf(const struct stat& info)
{
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The cast to 64 bits
    // comes before the multiplication, so that it is not done in a narrower type.
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            quint32(info.st_mode)};
}

// A header as the cache keeps it.
struct Facts {
    // May be a view into the cache's bytes (see CacheIndex::Parse) instead of a copy, so it must
    // not outlive the CacheIndex it came from.
    QByteArray titleBytes;
    RomMapMode map = RomMapMode::Unknown;
    bool copierHeader = false;
    qint16 destination = -1;
};

Facts FactsOf(const RomHeader& header)
{
    return {header.titleBytes, header.map, header.copierHeader, qint16(header.destination)};
}

RomCacheRecord RecordOf(QByteArrayView name, const Stamp& stamp, const Facts& facts)
{
    return {name,      stamp.size,         stamp.modifiedNs,  stamp.mode,
            facts.map, facts.copierHeader, facts.destination, facts.titleBytes};
}

// The cache as it was read, by folder: the records of each in the order the
// file holds them (the order of the listing that wrote it, which a listing
// of the unchanged folder gives again), the bytes of names and titles left
// where they are in the file's bytes.
class CacheIndex {
public:
    struct Record {
        QByteArrayView name;
        Stamp stamp;
        Facts facts;
        // Counts through all folders in the order read, and is the index of this record's byte in
        // Scan::m_used.
        qsizetype number = 0;
    };
    class Folder {
    public:
        // The record of that name. The records are looked for in order
        // first, so that a folder listed as before needs no search.
        const Record* Find(QByteArrayView name)
        {
            // With records a, b, c, d and a listing of a, c, d: a matches at 0, c does not match b
            // and is found through the hash at 2, and d matches at 3 again. Find moves m_next and
            // may build the hash, so it may not be called from several threads; the scan calls it
            // while reading the asked files and listing, before its helpers start.
            if (m_next < m_records.size() && m_records[m_next].name == name)
                return &m_records[m_next++];
            // The hash is built at the first name out of order, so a folder that lists as it did
            // before does not pay for it.
            if (m_byName.isEmpty()) {
                m_byName.reserve(qsizetype(m_records.size()));
                for (size_t i = 0; i < m_records.size(); ++i)
                    m_byName.insert(m_records[i].name, i);
            }
            const auto it = m_byName.constFind(name);
            if (it == m_byName.cend())
                return nullptr;
            // The ordered look resumes after the record found, so one added or removed file costs
            // a single search and not one for each file behind it.
            m_next = *it + 1;
            return &m_records[*it];
        }
        const std::vector<Record>& Records() const { return m_records; }

    private:
        friend class CacheIndex;
        std::vector<Record> m_records;
        QHash<QByteArrayView, size_t> m_byName;
        size_t m_next = 0;
    };

    void Load(QByteArray bytes)
    {
        m_bytes = std::move(bytes);
        // A parse that fails midway has already filled in some folders; replacing the whole object
        // drops them, so damaged bytes count as an empty cache.
        if (!Parse())
            *this = CacheIndex();
    }
    Folder* FolderOf(QByteArrayView folder)
    {
        const auto it = m_folderAt.constFind(folder);
        return it == m_folderAt.cend() ? nullptr : &m_folders[*it].second;
    }
    qsizetype Count() const { return m_count; }
    const std::vector<std::pair<QByteArrayView, Folder>>& Folders() const { return m_folders; }

private:
    bool Parse()
    {
        std::vector<Record>* records = nullptr;
        return ParseRomCache(
            m_bytes,
            [&](QByteArrayView path, quint32) {
                // One folder can occur more than once in the file, as SaveCache writes the asked
                // files, the listed files and the leftovers of a stopped scan separately. Its
                // parts are joined here under one Folder.
                auto at = m_folderAt.constFind(path);
                if (at == m_folderAt.cend()) {
                    at = m_folderAt.insert(path, m_folders.size());
                    m_folders.emplace_back(path, Folder());
                }
                // Set anew at each folder, because emplace_back may move the vector's elements and
                // leave an older pointer dangling.
                records = &m_folders[*at].second.m_records;
            },
            [&](const RomCacheRecord& read) {
                Record record;
                record.name = read.name;
                record.stamp = {read.size, read.modifiedNs, read.mode};
                // fromRawData copies nothing: the title stays in m_bytes, which has to be kept
                // unchanged for as long as the facts are used.
                record.facts = {QByteArray::fromRawData(read.titleBytes.data(), read.titleBytes.size()), read.map,
                                read.copierHeader, read.destination};
                record.number = m_count++;
                records->push_back(record);
            });
    }

    QByteArray m_bytes;
    std::vector<std::pair<QByteArrayView, Folder>> m_folders;
    QHash<QByteArrayView, size_t> m_folderAt;
    qsizetype m_count = 0;
};

// A ROM file as listed, with its facts once known.
struct Listed {
    // For a file the cache knows, this views the record's name in the cache's bytes; for others it
    // is a copy of its own.
    QByteArray name;
    const CacheIndex::Record* record = nullptr; // the cache's record of that name
    Stamp stamp;
    Facts facts;
    bool stamped = false; // the stamp is known (the listing stat-ed a link)
    bool keep = false;    // its facts go into the new cache with its folder
};

struct FolderListing {
    QByteArray native;
    QString text;
    std::vector<Listed> files;
};

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray ChildPath(const QByteArray& folder, const char* name)
{
    // Works on the raw bytes from the file system and not on decoded text, so the path opens the
    // same file whatever its encoding. The check for a slash keeps a child of "/" from becoming
    // "//name".
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    path += name;
    return path;
}

const QString kNotUtf8 = QStringLiteral("Its name is not UTF-8.");

// How often, in files, the time since the last batch is looked at.
constexpr int kTickEvery = 32;

// Batch and Scan use each other, so Batch's methods are defined below, after the body of Scan.
class Scan;

// What one thread gathers until it hands it over.
class Batch {
public:
    // Each thread has a Batch of its own, which is why it needs no lock. It has no destructor that
    // hands over, so its owner must call Flush at the end or lose the last entries.
    explicit Batch(Scan& scan) : m_scan(scan)
    {
        m_since.start();
        m_entries.reserve(kRomBatchSize);
    }
    void Add(RomEntry&& entry);
    void Tick();
    void Flush();

private:
    Scan& m_scan;
    QList<RomEntry> m_entries;
    QElapsedTimer m_since;
    unsigned m_ticks = 0;
};

class Scan {
public:
    Scan(const RomScanRequest& request, const std::atomic_bool& stop, const RomEntrySink& sink)
        : m_request(request), m_stop(stop), m_sink(sink)
    {
    }

    RomScanReport Run()
    {
        if (m_request.useCache) {
            if (std::optional<QByteArray> bytes = ReadGamesStateFile(QLatin1String(kRomCacheFileName)))
                m_cache.Load(std::move(*bytes));
            // One zero per cached record. Without the cache there are no records, Cached returns
            // null at once, and the empty vector is not touched.
            m_used.assign(size_t(m_cache.Count()), 0);
        }
        {
            Batch batch(*this);
            ReadFiles(batch);
            for (const QString& folder : m_request.folders) {
                if (Stopped())
                    break;
                ListTree(folder, batch);
            }
            // Set before the flush, so that the flush itself tells the sink that listing is over
            // and m_found is final, even when the batch is empty.
            m_listed = true;
            batch.Flush();
        }
        LookAtFiles();
        m_report.found = m_found;
        m_report.fromCache = m_fromCache;
        m_report.read = m_read;
        // Taken once, after the threads have joined. SaveCache goes by this value and not by the
        // flag, so the report and the cache agree even if the stop comes while saving.
        m_report.stopped = Stopped();
        HandOver({}, true);
        if (m_request.useCache)
            SaveCache();
        return m_report;
    }

    // Relaxed order is enough, as the flag guards no other data: a thread that sees it a little
    // late merely looks at one more file.
    bool Stopped() const { return m_stop.load(std::memory_order_relaxed); }

    // Hands entries to the sink with the progress so far, one call at a
    // time; nothing when there is nothing new to say, unless `last`.
    void HandOver(QList<RomEntry>&& entries, bool last = false)
    {
        // The progress is taken under the same lock as the call, so the counts the sink sees do
        // not go backwards when several threads flush at once.
        std::lock_guard lock(m_sinkMutex);
        const RomScanProgress progress{m_found, m_done.load(), !m_listed};
        // An empty batch still goes out when a count or the listing state has moved. `last` forces
        // a call only if the sink has had none at all, so that it hears at least once from a scan.
        if (entries.isEmpty() && progress.found == m_told.found && progress.done == m_told.done
            && progress.listing == m_told.listing && !(last && !m_toldOnce))
            return;
        m_told = progress;
        m_toldOnce = true;
        m_sink(std::move(entries), progress);
    }

private:
    void Skip(qsizetype& count, const QString& path, const QString& reason)
    {
        // The count is one of m_report's own fields, passed by reference, so it too needs the
        // lock. It goes on after the list is full: 150 skipped files give a count of 150 and 100
        // lines.
        std::lock_guard lock(m_reportMutex);
        ++count;
        if (m_report.skipped.size() < kMaxSkippedNamed)
            m_report.skipped << path + QStringLiteral(": ") + reason;
    }

    // The cached facts of a file with this stamp; marks the record as seen.
    const Facts* Cached(const CacheIndex::Record* record, const Stamp& stamp)
    {
        if (!record || !(record->stamp == stamp))
            return nullptr;
        // Threads write this without a lock: a record belongs to one folder, a folder to one
        // thread, and each record has a byte of its own.
        m_used[size_t(record->number)] = 1;
        ++m_fromCache;
        return &record->facts;
    }

    static RomEntry EntryOf(const QString& folder, QByteArrayView name, const Stamp& stamp, const Facts& facts,
                            bool inLibrary)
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
        return entry;
    }

    // The files asked for by path, before the folders: they are few, and
    // their rows (favourites, recent ROMs) are wanted at once.
    void ReadFiles(Batch& batch)
    {
        // Compared by clean path, so "/a/b.sfc" and "/a/./b.sfc" give one entry. These files do
        // not count in m_found or m_done, which are about the folders, but do count as read or
        // taken from the cache.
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
                // ENOTDIR means that a part of the path is a file and not a folder, so nothing can
                // be there, the same as for ENOENT. Other errors, such as a folder that may not be
                // entered, leave open whether the file exists.
                entry.presence = errno == ENOENT || errno == ENOTDIR ? RomPresence::Missing : RomPresence::Unreadable;
                batch.Add(std::move(entry));
                continue;
            }
            if (!S_ISREG(info.st_mode)) {
                entry.presence = RomPresence::Unreadable;
                batch.Add(std::move(entry));
                continue;
            }
            const Stamp stamp = StampOf(info);
            const qsizetype slash = native.lastIndexOf('/');
            // Must give the same bytes as the folder paths ListFolder builds, since they are the
            // key into both the cache and m_extras: "/" for a file in the root, empty for a bare
            // name.
            const QByteArray folder = slash < 0 ? QByteArray() : slash == 0 ? QByteArray("/") : native.left(slash);
            const QByteArray name = native.mid(slash + 1);
            CacheIndex::Folder* cached = m_cache.FolderOf(folder);
            Facts facts;
            if (const Facts* known = Cached(cached ? cached->Find(name) : nullptr, stamp)) {
                facts = *known;
            } else if (const std::optional<RomHeader> header = ReadListedRomHeader(native.constData(), stamp.size)) {
                facts = FactsOf(*header);
                ++m_read;
            } else {
                entry.presence = RomPresence::Unreadable;
                batch.Add(std::move(entry));
                continue;
            }
            Listed listed;
            listed.name = name;
            listed.stamp = stamp;
            listed.facts = facts;
            listed.keep = true;
            // Kept for two uses: LookAtFolder takes the facts from here if the file also turns up
            // in a listed folder, and SaveCache writes them even if it does not.
            m_extras[folder].insert(name, listed);
            batch.Add(EntryOf(entry.folder, name, stamp, facts, false));
        }
    }

    void ListTree(const QString& root, Batch& batch)
    {
        QList<QByteArray> pending{QFile::encodeName(QDir::cleanPath(root))};
        // True for the given folder itself and not for what is below it: a given folder that is
        // absent counts as missing, while a subfolder that vanished since it was listed counts as
        // skipped.
        bool atRoot = true;
        while (!pending.isEmpty() && !Stopped()) {
            const QByteArray folder = pending.takeLast();
            QList<QByteArray> subfolders;
            ListFolder(folder, atRoot, subfolders, batch);
            atRoot = false;
            // Depth first, each folder's subfolders in the order listed.
            for (qsizetype i = subfolders.size() - 1; i >= 0; --i)
                pending << subfolders.at(i);
        }
    }

    // Lists one folder: its subfolders, and the names of its ROM files with
    // their cache records. Only links (and names of no known kind) are
    // stat-ed here, to tell folders from files.
    void ListFolder(const QByteArray& folder, bool isRoot, QList<QByteArray>& subfolders, Batch& batch)
    {
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            // Saved at once, since calls made before Reason could change errno.
            const int error = errno;
            if (isRoot && (error == ENOENT || error == ENOTDIR))
                ++m_report.missingFolders;
            else
                Skip(m_report.skippedFolders, QFile::decodeName(folder), Reason(error));
            return;
        }
        struct stat info {};
        // Asked of the open descriptor, so the device and inode are those of the folder about to
        // be listed. The set lasts for the whole scan, so given folders that overlap are also
        // listed once.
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
        // On success the stream owns fd, which closedir then closes; until then fd still serves
        // fstatat below. On failure it stays ours to close.
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            const int error = errno;
            ::close(fd);
            Skip(m_report.skippedFolders, folderText, Reason(error));
            return;
        }

        CacheIndex::Folder* cached = m_cache.FolderOf(folder);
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
            // Lets through links, entries whose kind the file system does not tell, and regular
            // files with a ROM's extension. Links pass whatever their name, as they may lead to a
            // folder.
            if (type != DT_LNK && type != DT_UNKNOWN && (type != DT_REG || !romName))
                continue;
            Listed listed;
            if (type != DT_REG) {
                struct stat entry {};
                // Flag 0 follows the link, so the stamp is that of its target. A broken link is
                // reported only if it is named like a ROM.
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
                listed.stamp = StampOf(entry);
                listed.stamped = true;
            }
            // Counted before the name is checked. A name that is not UTF-8 therefore adds to found
            // and done together, and done can still reach found.
            ++m_found;
            if (!nameView.isValidUtf8()) {
                ++m_done;
                Skip(m_report.skippedFiles, folderText + u'/' + QFile::decodeName(name), kNotUtf8);
                continue;
            }
            listed.record = cached ? cached->Find(nameView) : nullptr;
            // A new name has to be copied, because readdir may overwrite the buffer at its next
            // call. A known one can point at the cache, which lasts as long as the scan.
            listed.name = listed.record
                ? QByteArray::fromRawData(listed.record->name.data(), listed.record->name.size())
                : QByteArray(name, nameView.size());
            listing.files.push_back(std::move(listed));
            // No entries are made while listing, but the tick lets the growing count of files
            // reach the sink.
            batch.Tick();
        }
        ::closedir(dir);
        if (!listing.files.empty())
            m_listings.push_back(std::move(listing));
    }

    // Each listed folder's files on one of the threads: a stat for those the
    // cache knows, a header read for the others and those whose stamp changed.
    void LookAtFiles()
    {
        int threads =
            m_request.threads > 0 ? m_request.threads : std::clamp(QThread::idealThreadCount(), 1, kMaxRomScanThreads);
        // A folder is the unit of work, so more threads than folders would be idle: 4 threads and
        // 2 folders give 2. With no folders it is 1, the calling thread, which finds nothing to
        // take and flushes.
        threads = int(std::min<size_t>(size_t(threads), std::max<size_t>(1, m_listings.size())));
        const auto work = [this] {
            Batch batch(*this);
            // fetch_add gives each index to one thread only. The stop is asked first, so a stopped
            // thread takes no further folder.
            for (size_t next; !Stopped() && (next = m_nextListing.fetch_add(1)) < m_listings.size();)
                LookAtFolder(m_listings[next], batch);
            batch.Flush();
        };
        std::vector<std::thread> helpers;
        helpers.reserve(size_t(threads - 1));
        for (int i = 1; i < threads; ++i) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break; // no more threads to be had: the ones there do the work
            }
        }
        work();
        // All helpers must be joined before the vector goes, since destroying a joinable
        // std::thread ends the program. It also makes m_listings and the counts complete for
        // SaveCache.
        for (std::thread& helper : helpers)
            helper.join();
    }

    void LookAtFolder(FolderListing& listing, Batch& batch)
    {
        const int fd = ::open(listing.native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            for (const Listed& listed : listing.files) {
                // Every file of the folder counts as done though none was looked at, or the
                // progress would stop short of the number found.
                ++m_done;
                Skip(m_report.skippedFiles, listing.text + u'/' + QFile::decodeName(listed.name), Reason(error));
            }
            return;
        }
        // The threads only read m_extras, and constFind keeps the shared hash from detaching, so
        // no lock is needed.
        const auto extrasHere = m_extras.constFind(listing.native);
        const QHash<QByteArray, Listed>* extras = extrasHere == m_extras.cend() ? nullptr : &*extrasHere;
        for (Listed& listed : listing.files) {
            if (Stopped())
                break;
            batch.Tick();
            const Listed* asked = nullptr;
            if (extras) {
                const auto it = extras->constFind(listed.name);
                asked = it == extras->cend() ? nullptr : &*it;
            }
            // A stat pays only where there is a stamp to compare with. A file unknown to both the
            // cache and m_extras goes straight to the header read, which fills in info as well.
            if (!listed.stamped && (listed.record || asked)) {
                struct stat info {};
                if (::fstatat(fd, listed.name.constData(), &info, 0) != 0 || !S_ISREG(info.st_mode)) {
                    const int error = S_ISREG(info.st_mode) || errno != 0 ? errno : ENODEV;
                    ++m_done;
                    Skip(m_report.skippedFiles, listing.text + u'/' + QFile::decodeName(listed.name), Reason(error));
                    continue;
                }
                listed.stamp = StampOf(info);
                listed.stamped = true;
            }
            if (listed.stamped) {
                const Facts* known = nullptr;
                // Comes before the cache, so a file both asked for and listed is read once and
                // counted once in fromCache. Its keep stays false, as SaveCache already writes it
                // from m_extras; true would write it twice.
                if (asked && asked->stamp == listed.stamp) {
                    known = &asked->facts; // kept in the cache as a file asked for
                } else if ((known = Cached(listed.record, listed.stamp))) {
                    listed.keep = true;
                }
                if (known) {
                    listed.facts = *known;
                    ++m_done;
                    batch.Add(EntryOf(listing.text, listed.name, listed.stamp, listed.facts, true));
                    continue;
                }
            }
            struct stat info {};
            const std::optional<RomHeader> header = ReadRomHeaderAt(fd, listed.name.constData(), info);
            ++m_done;
            if (!header) {
                const int error = errno;
                Skip(m_report.skippedFiles, listing.text + u'/' + QFile::decodeName(listed.name), Reason(error));
                continue;
            }
            ++m_read;
            // Replaces any stamp from the listing or the stat above with the one that came with
            // this read, so that the cache pairs the facts with the file they were read from.
            listed.stamp = StampOf(info);
            listed.facts = FactsOf(*header);
            listed.keep = true;
            batch.Add(EntryOf(listing.text, listed.name, listed.stamp, listed.facts, true));
        }
        ::close(fd);
    }

    void SaveCache()
    {
        const bool complete = !m_report.stopped;
        bool changed = m_report.read > 0;
        // With nothing read, the cache can differ only by files that are gone: m_used of 1, 0, 1
        // means that the second was not seen again, so the file is rewritten without it. A stopped
        // scan proves nothing about unseen records and skips this test.
        if (complete && !changed)
            changed = std::find(m_used.begin(), m_used.end(), 0) != m_used.end();
        if (!changed)
            return;

        RomCacheWriter out;
        const auto write = [&out](QByteArrayView folder, const auto& files) {
            // The number of records goes out with the folder, ahead of them, so the count and the
            // loop below must pick the same files.
            const auto kept =
                quint32(std::count_if(files.begin(), files.end(), [](const Listed& f) { return f.keep; }));
            if (kept == 0)
                return;
            out.Folder(folder, kept);
            for (const Listed& file : files)
                if (file.keep)
                    out.Record(RecordOf(file.name, file.stamp, file.facts));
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
            for (const auto& [path, folder] : m_cache.Folders()) {
                const auto names = written.constFind(path);
                // Say a stopped scan took a from the cache, read b again as it had changed, and
                // did not reach c. The mark excludes a, the written names exclude b, and c alone
                // is copied from the old cache.
                const auto left = [&](const CacheIndex::Record& record) {
                    return !m_used[size_t(record.number)] && (names == written.cend() || !names->contains(record.name));
                };
                const auto count = quint32(std::count_if(folder.Records().begin(), folder.Records().end(), left));
                if (count == 0)
                    continue;
                out.Folder(path, count);
                for (const CacheIndex::Record& record : folder.Records())
                    if (left(record))
                        out.Record(RecordOf(record.name, record.stamp, record.facts));
            }
        }
        m_report.cacheError = SaveGamesStateFile(QLatin1String(kRomCacheFileName), out.Bytes());
    }

    const RomScanRequest& m_request;
    // These three refer to the caller's objects, which have to live until Run returns.
    const std::atomic_bool& m_stop;
    const RomEntrySink& m_sink;

    RomScanReport m_report;
    std::mutex m_reportMutex; // the skipped, from the threads
    std::mutex m_sinkMutex;
    RomScanProgress m_told;
    bool m_toldOnce = false;
    qsizetype m_found = 0; // ROM files listed: counted before the threads start
    std::atomic<qsizetype> m_done{0};
    std::atomic<qsizetype> m_fromCache{0};
    std::atomic<qsizetype> m_read{0};
    std::atomic_bool m_listed{false};

    // Listed files keep pointers to its records and views of its bytes, so it may not be loaded
    // again or changed once listing has begun.
    CacheIndex m_cache;
    // By record number: seen again with the same stamp. One byte each, as
    // the threads write different records at once.
    std::vector<char> m_used;
    QSet<QPair<quint64, quint64>> m_visited; // folders listed, by device and inode
    std::vector<FolderListing> m_listings;   // the folders with ROM files
    std::atomic<size_t> m_nextListing{0};
    // The files asked for by path, by folder and name.
    QHash<QByteArray, QHash<QByteArray, Listed>> m_extras;
};

void Batch::Add(RomEntry&& entry)
{
    m_entries.append(std::move(entry));
    if (m_entries.size() >= kRomBatchSize)
        Flush();
}

void Batch::Tick()
{
    // The clock is read at every 32nd tick only, and a flush follows if 50 ms have passed by then.
    if (++m_ticks % kTickEvery == 0 && m_since.elapsed() >= kRomBatchMs)
        Flush();
}

void Batch::Flush()
{
    m_since.restart();
    // The exchange leaves m_entries empty and without its storage, hence the new reserve. An empty
    // batch is handed over too, as it may carry new progress.
    m_scan.HandOver(std::exchange(m_entries, {}));
    m_entries.reserve(kRomBatchSize);
}

} // namespace

RomScanReport ScanRomLibrary(const RomScanRequest& request, const std::atomic_bool& stop, const RomEntrySink& sink)
{
    // Returns after the helpers are joined and the cache is dealt with, so the sink is not called
    // afterwards.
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
            // A relative folder has a meaning only below an absolute emulator folder and is
            // dropped without one. With "/opt/emu", "roms/../games" becomes "/opt/emu/games".
            if (emulatorFolder.isEmpty() || QDir::isRelativePath(emulatorFolder))
                return;
            absolute = emulatorFolder + u'/' + folder;
        }
        absolute = QDir::cleanPath(absolute);
        // Compares clean text, so one folder under two names by way of a link stays in twice; the
        // scan's m_visited then lists it once.
        if (!folders.contains(absolute))
            folders << absolute;
    };
    add(GameDirectoryFolder(gameDirectory, emulatorFolder));
    for (const QString& folder : addedFolders)
        add(folder);
    return folders;
}

} // namespace lumarc
