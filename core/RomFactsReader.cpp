#include "core/RomFactsReader.h"

#include <QThread>

#include <algorithm>

namespace lumarc {

RomFactsReader::RomFactsReader(QObject* parent) : QObject(parent) {}

RomFactsReader::~RomFactsReader() { m_workers.StopAndWait(); }

void RomFactsReader::Read(const QString& path)
{
    Stop();
    auto job = std::make_shared<Job>();
    job->path = path;
    job->run = ++m_runs;
    m_reading = true;
    // The answer reaches this object's thread through its event loop; one
    // of a read that is no longer the latest is not heard. The object waits
    // for its threads before it goes.
    QThread* thread = QThread::create([this, job] {
        RomFacts facts;
        facts.path = job->path;
        facts.header = ReadRomHeader(job->path);
        if (facts.header && !job->stop)
            facts.identity = ReadRomIdentity(job->path, [&job](qint64, qint64) { return !job->stop; });
        if (job->stop)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, run = job->run, facts = std::move(facts)] {
                if (run != m_runs)
                    return;
                m_reading = false;
                Q_EMIT Done(facts);
            },
            Qt::QueuedConnection);
    });
    m_workers.Start(thread, job, QStringLiteral("RomFactsReader"));
}

void RomFactsReader::Stop()
{
    m_workers.StopAll();
    ++m_runs; // an answer already on its way is not heard
    m_reading = false;
}

} // namespace lumarc
