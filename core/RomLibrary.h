#pragma once
// The player's ROM library: every ROM file (RomFiles.h) in the given folders
// and their subfolders, with the title and header facts of each, kept in a
// cache in Lumarc's state folder so that a second look costs only the
// listing.
//
// The cache is keyed by the file's path, size, modification time and mode
// (a file made unreadable is read again, and so skipped): a changed file is
// read again, and after a scan that went through, it holds exactly the files
// that scan saw, so a removed one leaves. A scan that was stopped adds what
// it read and removes nothing. A cache that cannot be read or is damaged is
// made again; one that cannot be saved is reported and costs only the reads.
//
// The cache file is read and saved through GamesStateFile.h; its bytes are
// RomCacheFile.h's. ScanRomLibrary lists the folders on the calling thread
// and looks at their files there and on a few threads of its own;
// RomLibraryScan.h runs it in a worker, for the window.
#include "core/RomTitle.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace lumarc {

enum class RomPresence : quint8 {
    Unknown,    // not looked at yet
    Present,    // read, or its cached facts still hold
    Missing,    // no file at that path
    Unreadable, // there, but no regular file that can be read
};

// One ROM file. The scan gives the entries of one folder the same folder
// string (shared, not copied).
struct RomEntry {
    QString folder; // the folder, clean ("/" for the root; empty for a bare name)
    QString name;   // the file name
    QString title;  // RomHeader::Title(), blanks kept
    qint64 size = 0;
    RomMapMode map = RomMapMode::Unknown;
    bool copierHeader = false;
    qint16 destination = -1; // RomHeader::destination
    RomPresence presence = RomPresence::Unknown;
    // Found in a scanned folder (the library), not only asked for by path.
    bool inLibrary = false;

    QString Path() const;
    // The entry of a path that nothing has looked at yet: folder and name
    // from the clean path.
    static RomEntry ForPath(const QString& path);
};

struct RomScanProgress {
    qsizetype found = 0; // ROM files listed in the folders so far
    qsizetype done = 0;  // of them, those with their row or skipped
    bool listing = true; // the folders are still being listed
};

struct RomScanReport {
    qsizetype found = 0;          // ROM files listed in the folders
    qsizetype fromCache = 0;      // of the files found or asked for, taken from the cache
    qsizetype read = 0;           // headers read from the files
    qsizetype skippedFolders = 0; // folders that could not be listed
    qsizetype skippedFiles = 0;   // ROM files that could not be read
    qsizetype missingFolders = 0; // given folders that are not there
    // The first kMaxSkippedNamed of the skipped folders and files, each as
    // "path: reason".
    QStringList skipped;
    QString cacheError; // why the cache could not be saved; empty when it was, or needed not be
    bool stopped = false;
};
inline constexpr qsizetype kMaxSkippedNamed = 100;

struct RomScanRequest {
    QStringList folders; // each listed with its subfolders
    // Files asked for by path (favourites, recent ROMs): read or looked up
    // first, each given as an entry, Missing or Unreadable when it is so.
    QStringList files;
    // Whether the cache is read and saved.
    bool useCache = true;
    // How many threads look at the files once the folders are listed (a
    // stat, or a header read, each); 0: as many as suit the machine, up to
    // kMaxRomScanThreads.
    int threads = 0;
};
inline constexpr int kMaxRomScanThreads = 4;

// Gets the entries in batches; progress as of the last. It is called from
// the scan's threads, one call at a time. The files asked for by path come
// first, in their order; the folders' files after, in no set order.
using RomEntrySink = std::function<void(QList<RomEntry>&& entries, const RomScanProgress& progress)>;

// Rows go to the sink in batches of at most this many, and at least every
// kRomBatchMs while there are any.
inline constexpr qsizetype kRomBatchSize = 512;
inline constexpr int kRomBatchMs = 50;

// Lists the folders, then looks at each ROM file: a stat where the cache
// knows it (its facts still hold when its stamp is the cache's), else one
// header read (whose fstat gives the stamp). Stops soon after stop becomes
// true (within one file's read on each thread). Links are followed, each
// folder is listed once however it is reached (so links that loop are not
// followed twice), and names that begin with "." are left out, as file
// managers hide them. Folders and files that cannot be read are skipped and
// counted, as are files whose names are not UTF-8 (Qt cannot open them).
RomScanReport ScanRomLibrary(const RomScanRequest& request, const std::atomic_bool& stop, const RomEntrySink& sink);

// The folders the Games list scans: the game directory (as
// GameDirectoryFolder finds it: in the emulator folder when relative, its
// case matched on the disk; none when empty) and the added folders, each
// clean and absolute, each once, in that order.
QStringList GameLibraryFolders(const QString& gameDirectory, const QString& emulatorFolder,
                               const QStringList& addedFolders);

} // namespace lumarc

Q_DECLARE_METATYPE(lumarc::RomEntry)
Q_DECLARE_METATYPE(lumarc::RomScanProgress)
Q_DECLARE_METATYPE(lumarc::RomScanReport)
