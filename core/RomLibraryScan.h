#pragma once
// The ROM library scan (RomLibrary.h) in a worker thread, for the window:
// Start and Stop return at once, and everything the worker finds reaches
// this object's thread (the GUI thread) in batches, through its event loop.
#include "core/RomLibrary.h"
#include "core/WorkerThreads.h"

#include <QObject>

#include <memory>
#include <vector>

class QThread;

namespace lumarc {

class RomLibraryScan : public QObject {
    Q_OBJECT
public:
    explicit RomLibraryScan(QObject* parent = nullptr);
    // Stops every run and waits for its thread, which ends within one file
    // system call of the stop.
    ~RomLibraryScan() override;

    // Scans the folders with their subfolders, and the files asked for by
    // path (favourites, recent ROMs; these first), with the cache. A run
    // still going is stopped first: nothing more comes from it.
    void Start(const QStringList& folders, const QStringList& files);
    // Stops the run; its last rows and Finished (stopped) still come.
    void Stop();
    // A run was started and has not finished.
    bool IsRunning() const { return m_running; }

    // How many threads the runs started from now on look at the files with
    // (RomScanRequest::threads; 0, the default, as suits the machine). One
    // suits a disk that seeks.
    void SetThreads(int threads) { m_threads = threads; }
    // Whether the runs started from now on read and save the cache (they
    // do unless told): a run over folders other than the library's would
    // leave the cache holding only those.
    void SetUseCache(bool useCache) { m_useCache = useCache; }

    // Looks at these files alone (a ROM just located), without the cache;
    // their entries come with FilesChecked. Runs beside a scan.
    void Check(const QStringList& files);

Q_SIGNALS:
    // A run has started (from Start, before it returns).
    void Started();
    // Entries of the run, in the order found, and its progress so far.
    void RowsFound(const QList<lumarc::RomEntry>& entries, const lumarc::RomScanProgress& progress);
    // The run has ended; every one of its entries came before.
    void Finished(const lumarc::RomScanReport& report);
    void FilesChecked(const QList<lumarc::RomEntry>& entries);

private:
    struct Job;
    void Launch(const std::shared_ptr<Job>& job);

    WorkerThreads<Job> m_workers{this};
    std::shared_ptr<Job> m_current;
    quint64 m_runs = 0;
    int m_threads = 0;
    bool m_useCache = true;
    bool m_running = false;
};

} // namespace lumarc
