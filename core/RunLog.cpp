/*
 * Keeps run records in a text log and words them for display. Each run is a block of escaped "key
 * value" lines closed by a digest, so a damaged block can be left out without losing its
 * neighbours. Runs reads and decodes the whole log; Put reads it, replaces or appends one run, and
 * saves the whole again. Put copies the other blocks byte for byte instead of encoding them anew,
 * which also keeps fields that ParseRun does not know. Whether RunLog was given a path decides
 * both where the log lies and which reading and saving functions are used.
 */
#include "core/RunLog.h"

#include "core/RunnerChoice.h"
#include "core/StateFolder.h"
#include "core/WholeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <csignal>
#include <cstring>

namespace lumarc {

namespace {

constexpr QByteArrayView kMagic = "Lumarc runs 1";
constexpr QByteArrayView kCheck = "check ";

// The escape character itself has to be escaped, or text that happens to hold "%41" would come
// back as "A". Line feeds count among the control bytes, which is what keeps every value on one
// line. Bytes from 0x80 up pass unchanged, so UTF-8 stays as it is.
bool NeedsEscape(char c)
{
    const auto b = quint8(c);
    return b < 0x20 || b == 0x7F || b == '%';
}

// Appends the bytes with "%", the control bytes and DEL as %XX.
void AppendEscaped(QByteArray& out, QByteArrayView bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Counted first so that the buffer is sized once: each escape turns one byte into three, two
    // more than it had. "50%" with a line feed is 4 bytes with 2 escapes, so 8 bytes are added:
    // "50%25%0A". The loop below writes through a raw pointer and relies on this sum being exact.
    const qsizetype escapes = std::count_if(bytes.begin(), bytes.end(), NeedsEscape);
    const qsizetype start = out.size();
    out.resize(start + bytes.size() + 2 * escapes);
    char* to = out.data() + start;
    for (const char c : bytes) {
        if (NeedsEscape(c)) {
            const auto b = quint8(c);
            *to++ = '%';
            *to++ = kHex[b >> 4];
            *to++ = kHex[b & 0xF];
        } else {
            *to++ = c;
        }
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray Unescape(QByteArrayView text)
{
    // Unescaping never lengthens the text, so its own size is room enough; the surplus is cut off
    // at the end.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* to = out.data();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (text[i] == '%' && i + 2 < size) {
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                *to++ = char(high << 4 | low);
                // Steps over the two digits, and the loop's own step over the "%". A decoded "%"
                // is not looked at again: "%2541" gives "%41", not "A".
                i += 2;
                continue;
            }
        }
        *to++ = text[i]; // a "%" of its own stands for itself
    }
    out.truncate(to - out.data());
    return out;
}

// A block's check: its BLAKE2b-256, in hexadecimal digits. It tells damage,
// as fast as a hash can.
QByteArray Digest(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256).toHex();
}

QByteArray StateWord(const RunRecord& run)
{
    switch (run.state) {
    case RunRecord::State::Running:
        return "running";
    case RunRecord::State::LeftRunning:
        return "left-running";
    case RunRecord::State::Exited:
        return "exited " + QByteArray::number(run.code);
    case RunRecord::State::Signalled:
        return "signalled " + QByteArray::number(run.code);
    }
    return QByteArray();
}

bool ParseState(QByteArrayView text, RunRecord& run)
{
    if (text == "running") {
        run.state = RunRecord::State::Running;
        return true;
    }
    if (text == "left-running") {
        run.state = RunRecord::State::LeftRunning;
        return true;
    }
    const qsizetype blank = text.indexOf(' ');
    if (blank < 0)
        return false;
    const QByteArrayView word = text.first(blank);
    bool ok = false;
    // The code is stored before the word is checked, so after a false answer the record may be
    // partly filled; DecodeRuns throws such a record away.
    run.code = text.sliced(blank + 1).toInt(&ok);
    if (!ok)
        return false;
    if (word == "exited")
        run.state = RunRecord::State::Exited;
    else if (word == "signalled")
        run.state = RunRecord::State::Signalled;
    else
        return false;
    return true;
}

bool ParseCount(QByteArrayView text, qint64& value)
{
    bool ok = false;
    value = text.toLongLong(&ok);
    // A negative count is refused like an unreadable one, and either makes ParseRun reject the
    // whole run.
    return ok && value >= 0;
}

// The fields of one block, its "run" and "check" lines left out; false when
// a field that every run has is missing or unreadable.
bool ParseRun(const QList<QByteArrayView>& lines, RunRecord& run)
{
    bool hasProgram = false, hasState = false;
    for (const QByteArrayView line : lines) {
        // Only the first blank separates key and value, so blanks within a value survive. A field
        // with an empty value still has its blank and is not passed over here.
        const qsizetype blank = line.indexOf(' ');
        if (blank < 0)
            continue;
        const QByteArrayView key = line.first(blank);
        const QByteArray value = Unescape(line.sliced(blank + 1));
        if (key == "id") {
            run.id = value;
        } else if (key == "program") {
            run.program = QString::fromUtf8(value);
            hasProgram = true;
        } else if (key == "argument") {
            // The one key that may repeat with effect: each line adds an argument, in the order
            // run. For the other keys a later line replaces the value of an earlier one.
            run.arguments << QString::fromUtf8(value);
        } else if (key == "pid") {
            if (!ParseCount(value, run.pid))
                return false;
        } else if (key == "started") {
            // An unreadable time gives an invalid QDateTime, which the last check of this function
            // turns into a failure.
            run.started = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODateWithMs);
        } else if (key == "duration-ms") {
            if (!ParseCount(value, run.durationMs))
                return false;
        } else if (key == "state") {
            hasState = ParseState(value, run);
            if (!hasState)
                return false;
        } else if (key == "output-bytes") {
            if (!ParseCount(value, run.outputBytes))
                return false;
        } else if (key == "output") {
            run.output = value;
        } else if (key == "error-output-bytes") {
            if (!ParseCount(value, run.errorOutputBytes))
                return false;
        } else if (key == "error-output") {
            run.errorOutput = value;
        } else if (key == "config-changes") {
            run.configChanges = QString::fromUtf8(value);
        }
        // Other keys are a later Lumarc's: passed over.
    }
    // The id, program, state and start are required. A missing pid, count, output or list of
    // changes leaves the record's default and does not reject the run.
    return !run.id.isEmpty() && hasProgram && hasState && run.started.isValid();
}

// The log's bytes on the disk: the one place that reads and saves them. No
// file at all reads as an empty log. The state folder's log is a file of
// Lumarc's own there (never read or written through a link); a log elsewhere
// (a test's) is an ordinary file.
constexpr QByteArrayView kRunLogName = "runs.log";

WholeFileRead ReadLogFile(const QString& path, bool inStateFolder)
{
    if (inStateFolder) {
        const LumarcFolder folder = LumarcFolder::State();
        // Reported as an error and not as an empty log: Put would otherwise go on to save a log
        // holding just the new run.
        if (!folder.Usable())
            return WholeFileRead{QByteArray(), folder.Problem(), FileStamp()};
        OwnFileRead read = folder.Read(kRunLogName, kMaxRunLogBytes);
        return WholeFileRead{std::move(read.bytes), read.error, FileStamp()};
    }
    const QFileInfo info(path);
    // exists() follows links, so a link to a missing file answers false. The second test sends
    // such a link on to the read instead of taking it for an empty log.
    if (!info.exists() && !info.isSymLink())
        return WholeFileRead{};
    return ReadWholeFile(path, kMaxRunLogBytes);
}

QString SaveLogFile(const QString& path, bool inStateFolder, QByteArrayView bytes)
{
    if (inStateFolder) {
        // Saving passes Make::Yes, which reading does not, so merely looking at the runs does not
        // ask for the folder to be made.
        const LumarcFolder folder = LumarcFolder::State(LumarcFolder::Make::Yes);
        return folder.Usable() ? folder.Save(kRunLogName, bytes) : folder.Problem();
    }
    return SaveWholeFile(path, bytes);
}

QString SignalName(int code)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // glibc gives the short name without its prefix, "SEGV" for 11, and null for a number it has
    // no name for. The empty text, also the answer where the function is not available, makes
    // RunEndText show the number alone.
    if (const char* name = sigabbrev_np(code))
        return QStringLiteral("SIG") + QString::fromLatin1(name);
#else
    Q_UNUSED(code);
#endif
    return QString();
}

QString OutputSection(const QString& title, const QByteArray& kept, qint64 total)
{
    // Both are tested, so output bytes that were kept are shown even when the total says zero.
    if (total <= 0 && kept.isEmpty())
        return title + QStringLiteral(": none");
    QString heading = title + u':';
    // A total above the kept size means only the tail was kept: 100 bytes of 250 are headed "(the
    // last 100 of 250 bytes)".
    if (total > kept.size())
        heading = QStringLiteral("%1 (the last %2 of %3 bytes):").arg(title).arg(kept.size()).arg(total);
    QString text = QString::fromUtf8(kept);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Just one line end is taken off, so empty lines that the program itself wrote at the end
    // mostly stay visible.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return heading + u'\n' + text;
}

// One run's block: "run", its fields, "check" and the digest of the lines
// before it, then an empty line.
QByteArray EncodeRun(const RunRecord& run)
{
    // The digest covers everything from this line to the line feed of the last field. DecodeRuns
    // cuts out the same span to check it, so the two have to change together.
    QByteArray block = "run\n";
    block.reserve(256 + run.output.size() + run.errorOutput.size());
    const auto field = [&block](QByteArrayView key, QByteArrayView value) {
        block += key;
        block += ' ';
        AppendEscaped(block, value);
        block += '\n';
    };
    field("id", run.id);
    field("program", run.program.toUtf8());
    for (const QString& argument : run.arguments)
        field("argument", argument.toUtf8());
    field("pid", QByteArray::number(run.pid));
    // Written in UTC, so the stored moment does not depend on the time zone in which the log is
    // read later; the display texts turn it back into local time.
    field("started", run.started.toUTC().toString(Qt::ISODateWithMs).toLatin1());
    field("duration-ms", QByteArray::number(run.durationMs));
    field("state", StateWord(run));
    field("output-bytes", QByteArray::number(run.outputBytes));
    field("output", run.output);
    field("error-output-bytes", QByteArray::number(run.errorOutputBytes));
    field("error-output", run.errorOutput);
    // Left out when empty; ParseRun does not require it, and the record then keeps its empty text.
    if (!run.configChanges.isEmpty())
        field("config-changes", run.configChanges.toUtf8());
    const QByteArray digest = Digest(block);
    block += kCheck;
    block += digest;
    // The first line feed ends the check line, the second makes the empty line between blocks.
    // Neither is covered by the digest or part of DecodedRun::block.
    block += "\n\n";
    return block;
}

struct DecodedRun {
    RunRecord run;
    // A view into the bytes given to DecodeRuns, not a copy: those bytes have to outlive it. In
    // Put a null view marks the place of the newly encoded run.
    QByteArrayView block; // its lines as they stand in the log, "run" to "check"
};

// The whole runs in the bytes, each with its block.
QList<DecodedRun> DecodeRuns(QByteArrayView bytes, int* damaged)
{
    // Each line with where it starts in the bytes.
    QList<QByteArrayView> lines;
    // Kept beside the lines so that a block can be cut from the original bytes in one piece, with
    // its line feeds, for the digest and for writing back.
    QList<qsizetype> starts;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype end = bytes.indexOf('\n', at);
        // The last line may lack its line feed, as in a log cut short; it then runs to the end of
        // the bytes.
        const qsizetype stop = end < 0 ? bytes.size() : end;
        lines << bytes.sliced(at, stop - at);
        starts << at;
        at = stop + 1;
    }
    QList<DecodedRun> runs;
    int skipped = 0;
    const qsizetype count = lines.size();
    qsizetype i = 0;
    while (i < count) {
        // Lines outside a block, such as the heading and the empty lines between runs, are passed
        // over without counting as damage.
        if (lines.at(i) != "run") {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        // Stops at the next "run" as well as at a check line, so that a block cut off in the
        // middle does not swallow the whole run after it. A field cannot be mistaken for either,
        // as its line starts with its own key and a blank.
        while (j < count && lines.at(j) != "run" && !lines.at(j).startsWith(kCheck))
            ++j;
        if (j < count && lines.at(j).startsWith(kCheck)) {
            const QByteArrayView body = bytes.sliced(starts.at(i), starts.at(j) - starts.at(i));
            DecodedRun decoded;
            // The digest is compared first, so fields are parsed only from bytes that are as they
            // were written. The range passed on leaves out the "run" line at i and the check line
            // at j.
            if (lines.at(j).sliced(kCheck.size()) == Digest(body)
                && ParseRun(lines.mid(i + 1, j - i - 1), decoded.run)) {
                decoded.block = bytes.sliced(starts.at(i), starts.at(j) + lines.at(j).size() - starts.at(i));
                runs << std::move(decoded);
                i = j + 1;
                continue;
            }
        }
        // Reached when the check line is missing, the digest differs or a field is unreadable;
        // each such block counts once. If another "run" line stopped the search, reading resumes
        // there, else behind the check line. At the end of the log j equals count, and the loop
        // ends.
        ++skipped;
        // A run that begins where this one broke off is read on its own.
        i = j < count && lines.at(j) == "run" ? j : j + 1;
    }
    if (damaged)
        *damaged = skipped;
    return runs;
}

} // namespace

QByteArray NewRunId()
{
    quint32 words[4];
    // Four 32-bit words from the system's generator make 128 random bits, written as 32
    // hexadecimal digits. Put tells runs apart by this id alone.
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

QByteArray EncodeRunLog(const QList<RunRecord>& runs)
{
    QByteArray out = kMagic.toByteArray() + "\n\n";
    for (const RunRecord& run : runs)
        out += EncodeRun(run);
    return out;
}

QList<RunRecord> DecodeRunLog(QByteArrayView bytes, int* damaged)
{
    QList<RunRecord> runs;
    for (DecodedRun& decoded : DecodeRuns(bytes, damaged))
        runs << std::move(decoded.run);
    return runs;
}

QString RunCommandText(const RunRecord& run) { return JoinCommandWords(QStringList{run.program} + run.arguments); }

QString RunDurationText(qint64 durationMs)
{
    // A negative duration, as after a clock set back, shows as "0.0 s".
    const qint64 ms = qMax<qint64>(durationMs, 0);
    if (ms < 10000)
        return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 1);
    // From ten seconds on, fractions are dropped, not rounded: 59999 ms gives "59 s".
    const qint64 seconds = ms / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // The second number is padded to two digits: 3725 seconds are 1 hour and 62 % 60 = 2 minutes,
    // "1 h 02 min", and 65 seconds give "1 min 05 s".
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
}

QString RunEndText(const RunRecord& run)
{
    switch (run.state) {
    case RunRecord::State::Running:
        return QStringLiteral("no end seen yet");
    case RunRecord::State::LeftRunning:
        return QStringLiteral("still running when Lumarc closed");
    case RunRecord::State::Exited:
        return QStringLiteral("exit status %1").arg(run.code);
    case RunRecord::State::Signalled: {
        const QString name = SignalName(run.code);
        return name.isEmpty() ? QStringLiteral("signal %1").arg(run.code)
                              : QStringLiteral("signal %1 (%2)").arg(run.code).arg(name);
    }
    }
    return QString();
}

QString RunDetailsText(const RunRecord& run)
{
    QStringList out;
    out << QStringLiteral("Command: ") + RunCommandText(run);
    out << QStringLiteral("Started: ") + run.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    out << QStringLiteral("Ran for: ") + RunDurationText(run.durationMs);
    out << QStringLiteral("Ended: ") + RunEndText(run);
    // The empty string put in first becomes an empty line when the list is joined, setting the
    // section apart.
    if (!run.configChanges.isEmpty())
        out << QString() << QStringLiteral("Changes to KAVRO.CFG:") << run.configChanges;
    out << QString() << OutputSection(QStringLiteral("Output"), run.output, run.outputBytes);
    out << QString() << OutputSection(QStringLiteral("Error output"), run.errorOutput, run.errorOutputBytes);
    return out.join(u'\n');
}

// An empty path stands for the log in the state folder, and is tested again at every read and
// save.
RunLog::RunLog(QString path) : m_path(std::move(path)) {}

QString RunLog::Path() const { return m_path.isEmpty() ? StateFolderPath() + QStringLiteral("/runs.log") : m_path; }

QList<RunRecord> RunLog::Runs(QString* error) const
{
    const QString path = Path();
    const WholeFileRead read = ReadLogFile(path, m_path.isEmpty());
    // Cleared at the start, so a text left from an earlier call is not taken for a new error.
    if (error)
        error->clear();
    if (!read.error.isEmpty()) {
        if (error)
            *error = read.error;
        return {};
    }
    int damaged = 0;
    QList<RunRecord> runs = DecodeRunLog(read.bytes, &damaged);
    // Damage does not fail the call: the error text is set and the readable runs are still
    // returned, unlike a failed read, which returns none.
    if (error && damaged > 0)
        *error = damaged == 1
            ? QStringLiteral("One run in \"%1\" was damaged and is left out.").arg(QDir::toNativeSeparators(path))
            : QStringLiteral("%1 runs in \"%2\" were damaged and are left out.")
                  .arg(damaged)
                  .arg(QDir::toNativeSeparators(path));
    return runs;
}

QString RunLog::Put(const RunRecord& run) const
{
    const QString path = Path();
    const WholeFileRead read = ReadLogFile(path, m_path.isEmpty());
    // Nothing is saved after a failed read, since the save replaces the whole log and would lose
    // the runs that could not be read.
    if (!read.error.isEmpty())
        return QStringLiteral("The run log \"%1\" was not replaced, as it cannot be read: %2")
            .arg(QDir::toNativeSeparators(path), read.error);
    // The runs kept are written back as they stand; only the new one is
    // encoded.
    QList<DecodedRun> kept = DecodeRuns(read.bytes, nullptr);
    const QByteArray encoded = EncodeRun(run);
    // A run with this id is replaced where it stands, so putting it once at its start and again at
    // its end gives one entry in its first place. An unknown id goes to the end, which keeps the
    // log oldest first.
    const auto same = std::find_if(kept.begin(), kept.end(), [&](const DecodedRun& r) { return r.run.id == run.id; });
    if (same != kept.end())
        same->block = QByteArrayView();
    else
        kept << DecodedRun{};
    // The surplus is taken from the front, where the oldest runs are; the one just appended is at
    // the back and stays.
    if (kept.size() > kMaxKeptRuns)
        kept.remove(0, kept.size() - kMaxKeptRuns);
    QByteArray out = kMagic.toByteArray() + "\n\n";
    for (const DecodedRun& each : kept) {
        if (each.block.isNull()) {
            out += encoded;
        } else {
            // The block is still a view into read.bytes, which lives until this function returns.
            // It stops at the end of its check line, so the two line feeds are added again.
            // Damaged blocks are not in the list and so are not written back.
            out += each.block;
            out += "\n\n";
        }
    }
    return SaveLogFile(path, m_path.isEmpty(), out);
}

} // namespace lumarc
