#include "core/ConfigFileWatch.h"

#include "core/ContentDigest.h"

#include <QDateTime>
#include <QFileInfo>

namespace lumarc {

namespace {

// File times advance in steps of a few milliseconds: a file written within
// the last second may be written again with the same stamp, so its stamp
// says nothing yet.
constexpr qint64 kStampSettledNs = 1000LL * 1000 * 1000;

} // namespace

ConfigFileWatch::ConfigFileWatch(QObject* parent, std::chrono::milliseconds quietTime) : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietTime);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &ConfigFileWatch::Touched);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &ConfigFileWatch::Touched);
    connect(&m_quiet, &QTimer::timeout, this, &ConfigFileWatch::Settle);
}

void ConfigFileWatch::SetQuietTime(std::chrono::milliseconds quietTime)
{
    m_quiet.setInterval(quietTime);
    if (m_quiet.isActive())
        m_quiet.start();
}

void ConfigFileWatch::Track(const QString& path, QByteArrayView content)
{
    Track(path, content.size(), ContentDigest(content));
}

void ConfigFileWatch::Track(const QString& path, qint64 size, const QByteArray& digest)
{
    m_knownDigest = digest;
    m_knownSize = size;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (absolute != m_path) {
        if (const QStringList watched = m_watcher.files() + m_watcher.directories(); !watched.isEmpty())
            m_watcher.removePaths(watched);
        m_path = absolute;
        m_directory = QFileInfo(absolute).absolutePath();
    }
    const FileStamp stamp = StampOf(m_path);
    Know(stamp.size == m_knownSize ? stamp : FileStamp{});
    Rewatch();
}

void ConfigFileWatch::Know(const FileStamp& stamp)
{
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1000 * 1000;
    // A later write sets the modification time anew, so a time older than one
    // step of the clock tells every such write apart.
    const bool settled = stamp.regular && nowNs - stamp.modifiedNs > kStampSettledNs;
    m_knownStamp = settled ? stamp : FileStamp{};
}

bool ConfigFileWatch::Changed()
{
    if (m_path.isEmpty())
        return false;
    const FileStamp stamp = StampOf(m_path);
    if (!stamp.regular)
        return false; // gone, or nothing that can be read as a file
    if (stamp == m_knownStamp)
        return false;
    if (stamp.size != m_knownSize)
        return true;
    ++m_contentReads;
    const WholeFileRead read = ReadWholeFile(m_path);
    if (!read.error.isEmpty())
        return false; // a writer may hold it for a moment; its next write is seen again
    if (ContentDigest(read.bytes) != m_knownDigest)
        return true;
    Know(stamp);
    return false;
}

void ConfigFileWatch::AcceptCurrent()
{
    if (m_path.isEmpty())
        return;
    const FileStamp stamp = StampOf(m_path);
    if (!stamp.regular)
        return;
    ++m_contentReads;
    const WholeFileRead read = ReadWholeFile(m_path);
    if (!read.error.isEmpty())
        return;
    m_knownDigest = ContentDigest(read.bytes);
    m_knownSize = read.bytes.size();
    Know(stamp.size == m_knownSize ? stamp : FileStamp{});
}

void ConfigFileWatch::Touched()
{
    Rewatch();
    m_quiet.start(); // each event starts the quiet time again
}

void ConfigFileWatch::Settle()
{
    m_quiet.stop();
    Rewatch();
    if (Changed())
        Q_EMIT ChangedOutside();
}

void ConfigFileWatch::Rewatch()
{
    if (m_path.isEmpty())
        return;
    // The directory sees the file come back after a rename or a delete.
    if (!m_watcher.directories().contains(m_directory) && QFileInfo(m_directory).isDir())
        m_watcher.addPath(m_directory);
    if (m_watcher.files().contains(m_path))
        m_watcher.removePath(m_path);
    if (QFileInfo::exists(m_path))
        m_watcher.addPath(m_path);
}

} // namespace lumarc
