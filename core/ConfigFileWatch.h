#pragma once
// Watches KAVRO.CFG for changes made by other programs: the emulator and
// text editors write it while the launcher is open. The watch knows the
// bytes that the launcher last read from the file or wrote to it, and
// reports a change only when the file, once it has been quiet for a moment,
// holds other bytes. So the launcher's own saves, a touch that leaves the
// bytes as they were and a file that vanishes are not reported, and a burst
// of writes is reported once.
#include <QByteArray>
#include <QByteArrayView>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace lumarc {

class ConfigFileWatch final : public QObject {
    Q_OBJECT

public:
    // How long the file has to stay quiet before a change is looked at.
    static constexpr int kQuietMs = 200;

    explicit ConfigFileWatch(QObject* parent = nullptr);

    // Watches the file at path, which the launcher has just read or written
    // with these bytes; a file watched before is let go.
    void Track(const QString& path, QByteArrayView content);
    // The file watched; empty before the first Track.
    QString Path() const { return m_path; }
    // The file exists, can be read, and holds bytes other than the known ones.
    bool Changed() const;
    // Takes the bytes the file holds now as known, so that only a later
    // change is reported.
    void AcceptCurrent();

Q_SIGNALS:
    // The file holds bytes that the launcher neither read nor wrote. Sent
    // again on later changes until Track or AcceptCurrent takes them in.
    void ChangedOutside();

private:
    void Touched();
    void Settled();
    // Watches the path afresh: a save by rename replaces the file, and a
    // watch on the old one would see nothing more.
    void Rewatch();

    QFileSystemWatcher m_watcher;
    QTimer m_quiet;
    QString m_path;
    QString m_directory;
    QByteArray m_known; // digest of the known bytes
};

} // namespace lumarc
