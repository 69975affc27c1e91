#pragma once
// Watches KAVRO.CFG for changes made by other programs: the emulator and
// text editors write it while the launcher is open. The watch knows the
// bytes that the launcher last read from the file or wrote to it, and
// reports a change only when the file, once it has been quiet for a moment,
// holds other bytes. So the launcher's own saves, a touch that leaves the
// bytes as they were and a file that vanishes are not reported, and a burst
// of writes is reported once.
//
// Looking never blocks the window: the file's size, times and inode are
// compared first, and its bytes are read only when it is a regular file of
// the known size whose stamp changed. A special file put in its place is
// never read, and a change of another file in the folder reads nothing.
#include "core/WholeFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace lumarc {

class ConfigFileWatch final : public QObject {
    Q_OBJECT

public:
    // How long the file has to stay quiet before a change is looked at.
    static constexpr std::chrono::milliseconds kDefaultQuietTime{200};

    explicit ConfigFileWatch(QObject* parent = nullptr, std::chrono::milliseconds quietTime = kDefaultQuietTime);

    std::chrono::milliseconds QuietTime() const { return m_quiet.intervalAsDuration(); }
    // A quiet time already running starts again with the new length.
    void SetQuietTime(std::chrono::milliseconds quietTime);

    // Watches the file at path, which the launcher has just read or written
    // with these bytes; a file watched before is let go.
    void Track(const QString& path, QByteArrayView content);
    // The same, for bytes of this size and content digest (ContentDigest),
    // worked out by the caller as it read or wrote them.
    void Track(const QString& path, qint64 size, const QByteArray& digest);
    // The file watched; empty before the first Track.
    QString Path() const { return m_path; }
    // The file is a regular file that holds bytes other than the known ones.
    bool Changed();
    // Takes the bytes the file holds now as known, so that only a later
    // change is reported.
    void AcceptCurrent();
    // Looks at the file now, as when it has been quiet for the quiet time,
    // and reports a change.
    void Settle();
    // The bytes last read or written (Track) or taken in (AcceptCurrent):
    // their size and content digest (ContentDigest); -1 and empty before the
    // first Track.
    qint64 KnownSize() const { return m_knownSize; }
    QByteArray KnownDigest() const { return m_knownDigest; }
    // How often the file's bytes have been read to compare them.
    int ContentReads() const { return m_contentReads; }

Q_SIGNALS:
    // The file holds bytes that the launcher neither read nor wrote. Sent
    // again on later changes until Track or AcceptCurrent takes them in.
    void ChangedOutside();

private:
    void Touched();
    // Watches the path afresh: a save by rename replaces the file, and a
    // watch on the old one would see nothing more.
    void Rewatch();
    // Takes the stamp as that of the known bytes, unless the file may still
    // change within its time stamp's granularity.
    void Know(const FileStamp& stamp);

    QFileSystemWatcher m_watcher;
    QTimer m_quiet;
    QString m_path;
    QString m_directory;
    QByteArray m_knownDigest;
    qint64 m_knownSize = -1;
    // The stamp of the file when it last held the known bytes; a file with
    // this stamp is not read again.
    FileStamp m_knownStamp;
    int m_contentReads = 0;
};

} // namespace lumarc
