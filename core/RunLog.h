#pragma once
// Every start of the emulator (or of its runner) is kept: the command as it
// was run, when it started, how long it ran, how it ended and the end of
// what it wrote, for the last kMaxKeptRuns runs, in Lumarc's state folder
// ($XDG_STATE_HOME/Lumarc/runs.log).
//
// The log is a text file saved whole (SaveWholeFile), so a crash leaves the
// old log or the new one. It begins with the line "Lumarc runs 1"; each run
// is a block of lines, "run", then one "key value" line per field, then
// "check" and the BLAKE2b-256 of the block's lines before it. Every value is
// written with "%", the control bytes and DEL as %XX, so that no value holds
// a line end and a line "run" begins a run and nothing else. A block that is
// cut short or fails its check is skipped on reading and the runs around it
// are kept; keys a reader does not know are passed over.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace lumarc {

// The most of each output kept: its last bytes.
inline constexpr qint64 kRunOutputTailBytes = 64 * 1024;
// The runs kept; the oldest go first.
inline constexpr qsizetype kMaxKeptRuns = 10;
// The largest log read: far above what kMaxKeptRuns runs can fill.
inline constexpr qint64 kMaxRunLogBytes = 16 * 1024 * 1024;

struct RunRecord {
    enum class State {
        Running,     // no end seen yet: it runs, or Lumarc stopped before it ended
        LeftRunning, // it still ran when Lumarc closed, and was left to run on
        Exited,      // it ended with the exit status in code
        Signalled,   // it was ended by the signal numbered in code
    };
    QByteArray id;         // unique to the run
    QString program;       // the program started, as its absolute path
    QStringList arguments; // its arguments, as given
    qint64 pid = 0;
    QDateTime started;     // in UTC, to the millisecond
    qint64 durationMs = 0; // how long it ran; while it runs, until it was last looked at
    State state = State::Running;
    int code = 0;
    QByteArray output;      // the last kRunOutputTailBytes of its standard output
    qint64 outputBytes = 0; // all it wrote there
    QByteArray errorOutput; // the same of its error output
    qint64 errorOutputBytes = 0;
    // What the run changed in KAVRO.CFG, as ConfigWritesText lists it; empty
    // when it changed nothing or that was not looked at.
    QString configChanges;
    friend bool operator==(const RunRecord&, const RunRecord&) = default;
};

// A new id for a run: 32 hexadecimal digits, random.
QByteArray NewRunId();

QByteArray EncodeRunLog(const QList<RunRecord>& runs);
// The whole runs in the bytes, in their order; damaged ones are left out.
// damaged (when given) is set to how many blocks were left out.
QList<RunRecord> DecodeRunLog(QByteArrayView bytes, int* damaged = nullptr);

// The command as it was run, to copy into a shell: the program and the
// arguments, each quoted where a shell would read it otherwise.
QString RunCommandText(const RunRecord& run);
// How long it ran: "0.4 s", "12 s", "3 min 05 s", "2 h 07 min".
QString RunDurationText(qint64 durationMs);
// How it ended: "exit status 0", "signal 11", "no end seen yet", "still
// running when Lumarc closed".
QString RunEndText(const RunRecord& run);
// Everything about the run, as its details show it: the command, the start
// (local time), how long it ran and how it ended, the changes to KAVRO.CFG,
// then its output and error output (what was kept of them).
QString RunDetailsText(const RunRecord& run);

// The run log in a file. Every call reads the file afresh, so two Lumarcs
// that share it lose none of each other's runs.
class RunLog {
public:
    // The log in Lumarc's state folder, as the environment names it at each
    // call.
    RunLog() = default;
    explicit RunLog(QString path);

    QString Path() const;

    // The runs kept, oldest first; none when there is no log. error (when
    // given) is set to why the log could not be read, or how many runs in
    // it were damaged, as one sentence; empty when it was read whole.
    QList<RunRecord> Runs(QString* error = nullptr) const;
    // Puts the run into the log: in place of the run with its id, or after
    // the others; then the oldest beyond kMaxKeptRuns go, and the log is
    // saved whole. Answers why it could not be saved, as one sentence; empty
    // when it was. A log that is there but cannot be read is not replaced.
    QString Put(const RunRecord& run) const;

private:
    QString m_path; // empty: in the state folder
};

} // namespace lumarc
