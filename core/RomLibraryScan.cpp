/*
 * Runs ScanRomLibrary on worker threads and brings its rows and report back as signals on this
 * object's thread. Start replaces the run before it and numbers the new one, while Check makes an
 * unnumbered job that answers through FilesChecked. Both go through Launch, whose queued calls
 * carry the results over.
 */
#include "core/RomLibraryScan.h"

#include <QThread>

#include <algorithm>

namespace lumarc {

// Shared between this object and the worker, so the stop flag is still there for a run that Start
// has replaced.
struct RomLibraryScan::Job {
    RomScanRequest request;
    quint64 run = 0; // 0: a check
    std::atomic_bool stop{false};
};

RomLibraryScan::RomLibraryScan(QObject* parent) : QObject(parent) {}

RomLibraryScan::~RomLibraryScan() { m_workers.StopAndWait(); }

void RomLibraryScan::Start(const QStringList& folders, const QStringList& files)
{
    if (m_current)
        m_current->stop = true;
    auto job = std::make_shared<Job>();
    job->request.folders = folders;
    job->request.files = files;
    job->request.threads = m_threads;
    job->request.useCache = m_useCache;
    job->run = ++m_runs;
    m_current = job;
    m_running = true;
    Q_EMIT Started();
    Launch(job);
}

void RomLibraryScan::Stop()
{
    if (m_current)
        m_current->stop = true;
}

void RomLibraryScan::Check(const QStringList& files)
{
    // Leaves m_current and m_running alone, so a scan goes on beside it and Stop does not reach
    // it. Its run stays 0.
    auto job = std::make_shared<Job>();
    job->request.files = files;
    job->request.useCache = false;
    Launch(job);
}

void RomLibraryScan::Launch(const std::shared_ptr<Job>& job)
{
    // The worker hands what it finds to this object's thread; a run that is
    // no longer the current one is not heard. Events posted to this object
    // go with it, and it waits for its threads before it goes.
    QThread* thread = QThread::create([this, job] {
        const quint64 run = job->run;
        const auto sink = [this, run](QList<RomEntry>&& entries, const RomScanProgress& progress) {
            if (run == 0) {
                QMetaObject::invokeMethod(
                    this, [this, entries = std::move(entries)] { Q_EMIT FilesChecked(entries); }, Qt::QueuedConnection);
                return;
            }
            QMetaObject::invokeMethod(
                this,
                [this, run, entries = std::move(entries), progress] {
                    // Rows of run 1 may still be queued when Start makes m_runs 2; the number,
                    // compared on arrival, drops them.
                    if (run == m_runs)
                        Q_EMIT RowsFound(entries, progress);
                },
                Qt::QueuedConnection);
        };
        const RomScanReport report = ScanRomLibrary(job->request, job->stop, sink);
        if (run == 0)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, run, report] {
                // Without this, a replaced run's end would clear m_current and m_running for the
                // new one.
                if (run != m_runs)
                    return;
                m_running = false;
                m_current.reset();
                Q_EMIT Finished(report);
            },
            Qt::QueuedConnection);
    });
    m_workers.Start(thread, job, QStringLiteral("RomLibraryScan"));
}

} // namespace lumarc
