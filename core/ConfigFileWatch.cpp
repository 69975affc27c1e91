#include "core/ConfigFileWatch.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace lumarc {

namespace {

QByteArray Digest(QByteArrayView bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// The digest of the file's bytes; nothing when it is missing or cannot be
// read (a writer may hold it for a moment; its next write is seen again).
std::optional<QByteArray> FileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return hash.result();
}

} // namespace

ConfigFileWatch::ConfigFileWatch(QObject* parent) : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &ConfigFileWatch::Touched);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &ConfigFileWatch::Touched);
    connect(&m_quiet, &QTimer::timeout, this, &ConfigFileWatch::Settled);
}

void ConfigFileWatch::Track(const QString& path, QByteArrayView content)
{
    m_known = Digest(content);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (absolute != m_path) {
        if (const QStringList watched = m_watcher.files() + m_watcher.directories(); !watched.isEmpty())
            m_watcher.removePaths(watched);
        m_path = absolute;
        m_directory = QFileInfo(absolute).absolutePath();
    }
    Rewatch();
}

bool ConfigFileWatch::Changed() const
{
    if (m_path.isEmpty())
        return false;
    const std::optional<QByteArray> digest = FileDigest(m_path);
    return digest && *digest != m_known;
}

void ConfigFileWatch::AcceptCurrent()
{
    if (m_path.isEmpty())
        return;
    if (const std::optional<QByteArray> digest = FileDigest(m_path))
        m_known = *digest;
}

void ConfigFileWatch::Touched()
{
    Rewatch();
    m_quiet.start(); // each event starts the quiet time again
}

void ConfigFileWatch::Settled()
{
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
