#pragma once
// What Lumarc needs to know of the current ROM, read from the file in a
// worker thread so that the window never waits on it: its header (title, map
// mode, region) and its identity (RomIdentity: one sequential read of the
// image). One ROM at a time: reading another drops the first.
#include "core/RomIdentity.h"
#include "core/RomTitle.h"
#include "core/WorkerThreads.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace lumarc {

struct RomFacts {
    QString path;
    std::optional<RomHeader> header;     // nullopt: the file cannot be opened, or is no regular file
    std::optional<RomIdentity> identity; // nullopt: the image cannot be read
};

class RomFactsReader : public QObject {
    Q_OBJECT
public:
    explicit RomFactsReader(QObject* parent = nullptr);
    // Stops the read going and waits for its thread, which ends within one
    // read of a buffer.
    ~RomFactsReader() override;

    // Reads the ROM at path; Done follows, through this object's event
    // loop. A read still going is stopped first: nothing comes from it.
    void Read(const QString& path);
    // Stops the read going; nothing comes from it.
    void Stop();
    // A read was started and its Done has not come yet.
    bool IsReading() const { return m_reading; }

Q_SIGNALS:
    void Done(const lumarc::RomFacts& facts);

private:
    struct Job {
        QString path;
        quint64 run = 0;
        std::atomic_bool stop{false};
    };

    WorkerThreads<Job> m_workers{this};
    quint64 m_runs = 0;
    bool m_reading = false;
};

} // namespace lumarc
