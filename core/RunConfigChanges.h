#pragma once
// The emulator writes KAVRO.CFG itself, at its exit with its own settings.
// When a run that Lumarc started ends, what the file holds then is compared
// with what it held as Lumarc knew it for the run: at the run's start, or as
// Lumarc last read or applied it since. The changes are listed as Apply's
// details list them, and the rule for the pages is: read the file again by
// itself when nothing is unapplied, else ask as for any change by another
// program.
#include "core/ConfigChanges.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace lumarc {

// How a text's lines end: "CR LF", "LF", "CR", "mixed"; with ", the last
// line without an end" where it has none. Empty for no bytes.
QString LineEndsOf(QByteArrayView bytes);

// The changes from the bytes before to the bytes after, line by line (a line
// ends at CR, LF or CR LF); lineEndsChange when both have lines and their
// line ends differ (LineEndsOf).
ConfigChanges CompareConfigBytes(QByteArrayView before, QByteArrayView after);

struct ConfigAfterRun {
    enum Action {
        Nothing,   // the file holds what Lumarc knew, or it is gone
        ReadAgain, // it changed and the pages hold nothing unapplied: read it again
        Ask,       // it changed and the pages hold unapplied changes: ask as today
    };
    Action action = Nothing;
    bool changed = false;  // the file's bytes are not those Lumarc knew
    ConfigChanges changes; // what changed, line by line (known to now)
    // The changes as the runs dialog lists them; empty when nothing changed.
    QString text;
};

// known: the bytes of KAVRO.CFG as Lumarc knew them for the run; nullopt
// when there was no file. now: the bytes when the run ended; nullopt when
// there is none or it cannot be read. unapplied: the pages hold changes not
// applied. A file that the run created counts as changed; one that it
// removed is listed but read no more than a vanished file is (Apply makes it
// anew).
ConfigAfterRun DecideConfigAfterRun(const std::optional<QByteArray>& known, const std::optional<QByteArray>& now,
                                    bool unapplied);

// The KAVRO.CFG of each folder that runs of the emulator use, as Lumarc knew
// it while they go on: the main window tells it of every start and end of a
// run and of every read and write of the file.
class RunConfigBaseline {
public:
    // A run on the file at path starts. The file's bytes now are what Lumarc
    // knows of it, unless a run on it is going on already (what Lumarc knew
    // for that one stays).
    void RunStarted(const QString& path);
    // Lumarc read or wrote the file with these bytes: while runs on it go
    // on, what they end with is compared with these.
    void Known(const QString& path, QByteArrayView bytes);
    // A run on the file ended: the decision, and what changed since Lumarc
    // knew it. The bytes it holds now are then known, so that a run still
    // going on lists only what it changes after them.
    ConfigAfterRun RunEnded(const QString& path, bool unapplied);
    // Runs on the file are going on.
    bool Watching(const QString& path) const;

private:
    struct Entry {
        QString path;
        std::optional<QByteArray> known;
        int runs = 0;
    };
    Entry* Find(const QString& path);
    QList<Entry> m_entries;
};

// The bytes of the file; nullopt when there is none or it cannot be read.
std::optional<QByteArray> ReadConfigBytes(const QString& path);

} // namespace lumarc
