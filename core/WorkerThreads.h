#pragma once
// The threads an object starts for work of its own, each with its job (a
// struct with a `std::atomic_bool stop` the work watches). A thread that has
// ended is let go in the object's thread; at the end every job is asked to
// stop and its thread waited for.
#include <QObject>
#include <QString>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace lumarc {

template <class Job> class WorkerThreads {
public:
    explicit WorkerThreads(QObject* owner) : m_owner(owner) {}
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    ~WorkerThreads() { StopAndWait(); }

    // Starts the thread (made by QThread::create, not started) doing the job.
    void Start(QThread* thread, std::shared_ptr<Job> job, const QString& name)
    {
        thread->setObjectName(name);
        QObject::connect(thread, &QThread::finished, m_owner, [this, thread] { Forget(thread); });
        m_workers.emplace_back(thread, std::move(job));
        thread->start();
    }

    void StopAll()
    {
        for (auto& [thread, job] : m_workers)
            job->stop = true;
    }

    void StopAndWait()
    {
        StopAll();
        for (auto& [thread, job] : m_workers) {
            thread->wait();
            delete thread;
        }
        m_workers.clear();
    }

private:
    void Forget(QThread* thread)
    {
        const auto it =
            std::find_if(m_workers.begin(), m_workers.end(), [thread](const auto& t) { return t.first == thread; });
        if (it == m_workers.end())
            return;
        thread->wait(); // it has finished its work; this only lets it end
        delete thread;
        m_workers.erase(it);
    }

    QObject* m_owner;
    std::vector<std::pair<QThread*, std::shared_ptr<Job>>> m_workers;
};

} // namespace lumarc
