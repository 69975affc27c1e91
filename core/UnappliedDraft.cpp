/*
 * Turns a draft into "name=value" lines closed by a digest and back again, and moves those bytes
 * in and out of the state folder. Saving encodes first and then hands the bytes to StateFile;
 * loading goes the other way, and the decoder checks the digest before it looks at a single value.
 * Both directions go by EmulatorSettingTable, so a row added there is stored and read back without
 * a change here. DraftFileUnchanged works apart from the state folder: it reads the configuration
 * file and compares it with the size and digest the draft carries.
 */
#include "core/UnappliedDraft.h"

#include "core/ContentDigest.h"
#include "core/StateFolder.h"
#include "core/WholeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace lumarc {

namespace {

// The decoder wants this line exactly, number included: changing it makes drafts already kept read
// as damaged.
const QByteArray kMagic = "LUMARC-UNAPPLIED-DRAFT 1";
const QByteArray kFile = "File";
const QByteArray kShownSize = "ShownSize";
const QByteArray kShownDigest = "ShownDigest";
const QByteArray kCommandLine = "CommandLine";
// Keeps setting keys apart from the fixed names above: a key "File" would be written as
// "Setting.File".
const QByteArray kSettingPrefix = "Setting.";
const QByteArray kEnd = "End";
const QString kDraftName = QStringLiteral("unapplied-draft");

// Far above any draft: the settings are short, a path is at most 4 KiB.
constexpr qint64 kMaxDraftBytes = 1024 * 1024;

// A line feed becomes %0A, "=" %3D and "%" %25, so no value can end its line early.
QByteArray Encoded(QByteArrayView bytes) { return bytes.toByteArray().toPercentEncoding(); }

// Does not escape the value: callers pass percent-encoded text, digits, hex or nothing.
QByteArray Line(const QByteArray& name, const QByteArray& value) { return name + '=' + value + '\n'; }

// A decimal number of at most `digits` digits, nothing else; nullopt when the
// text is not one.
std::optional<qint64> Decimal(QByteArrayView text, int digits)
{
    // The limit on digits keeps the conversion below from overflowing: the longest number asked
    // for has 18 digits, and eighteen nines still fit in 63 bits.
    if (text.isEmpty() || text.size() > digits
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return text.toByteArray().toLongLong();
}

// Lower case only, as toHex writes it. An empty text passes, so the caller checks the length as
// well.
bool IsHex(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The state folder's files of the draft, read and written whole. This is the
// one place that touches them.
enum class StateFileOp { Read, Save, Remove };
struct StateFileResult {
    QByteArray bytes;
    QString error; // one sentence naming the file; empty when done
    bool missing = false;
};
// Only a save asks for the folder to be made. With a folder that is unusable but reports no
// problem, a read answers missing, a removal counts as done and a save fails; with a reported
// problem all three fail.
StateFileResult StateFile(StateFileOp op, const QString& name, QByteArrayView bytes = {})
{
    StateFileResult result;
    const QByteArray plain = name.toUtf8();
    const LumarcFolder folder =
        LumarcFolder::State(op == StateFileOp::Save ? LumarcFolder::Make::Yes : LumarcFolder::Make::No);
    const QString shown =
        QDir::toNativeSeparators(folder.Usable() ? folder.FilePath(plain) : QDir(StateFolderPath()).filePath(name));
    if (!folder.Usable()) {
        // A folder that is not there holds no draft; one that is not
        // Lumarc's alone is not used.
        if (op == StateFileOp::Read && folder.Problem().isEmpty())
            result.missing = true;
        else if (op != StateFileOp::Remove || !folder.Problem().isEmpty())
            result.error = QStringLiteral("\"%1\" cannot be used: %2").arg(shown, folder.Problem());
        return result;
    }
    switch (op) {
    case StateFileOp::Read: {
        OwnFileRead read = folder.Read(plain, kMaxDraftBytes);
        // Not found without an error means no draft; not found with an error must go on to be
        // reported.
        if (!read.found && read.error.isEmpty()) {
            result.missing = true;
            return result;
        }
        if (!read.error.isEmpty())
            result.error = QStringLiteral("\"%1\" cannot be read: %2").arg(shown, read.error);
        result.bytes = std::move(read.bytes);
        return result;
    }
    case StateFileOp::Save:
        if (const QString failed = folder.Save(plain, bytes); !failed.isEmpty())
            result.error = QStringLiteral("\"%1\" cannot be written: %2").arg(shown, failed);
        return result;
    case StateFileOp::Remove:
        if (const QString failed = folder.Remove(plain); !failed.isEmpty())
            result.error = QStringLiteral("\"%1\" cannot be removed: %2").arg(shown, failed);
        return result;
    }
    return result;
}

} // namespace

QByteArray DraftDigest(QByteArrayView bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

QByteArray EncodeUnappliedDraft(const UnappliedDraft& draft)
{
    QByteArray text = kMagic + '\n';
    text += Line(kFile, Encoded(QFile::encodeName(draft.configFile)));
    // A size below 0 leaves both values empty, which the decoder reads as not known. An empty file
    // is different: it gives "ShownSize=0" and a digest.
    text += Line(kShownSize, draft.shownSize < 0 ? QByteArray() : QByteArray::number(draft.shownSize));
    text += Line(kShownDigest, draft.shownSize < 0 ? QByteArray() : draft.shownDigest.toHex());
    text += Line(kCommandLine, Encoded(draft.commandLine.toUtf8()));
    for (const EmulatorSetting& setting : EmulatorSettingTable()) {
        const QByteArray value =
            setting.number ? QByteArray::number(draft.settings.*setting.number) : Encoded(draft.settings.*setting.text);
        text += Line(kSettingPrefix + setting.key, value);
    }
    // The digest covers the text built so far, so a new line has to be added before this one.
    return text + Line(kEnd, DraftDigest(text).toHex());
}

std::optional<UnappliedDraft> DecodeUnappliedDraft(QByteArrayView bytes)
{
    // The last line names the digest of all before it: a file cut short or
    // changed in any byte is not a draft.
    if (!bytes.startsWith(kMagic + '\n') || !bytes.endsWith('\n'))
        return std::nullopt;
    // The search leaves out the final line feed and so finds the one before the last line. In
    // "M\nA=1\nEnd=x\n" endAt is 6 and endLine is "End=x".
    const qsizetype endAt = bytes.first(bytes.size() - 1).lastIndexOf('\n') + 1;
    const QByteArrayView endLine = bytes.sliced(endAt, bytes.size() - endAt - 1);
    if (endLine != kEnd + '=' + DraftDigest(bytes.first(endAt)).toHex())
        return std::nullopt;

    UnappliedDraft draft;
    LoadSettingsFromConfig(ConfigLineList(), draft.settings); // the defaults, for settings a draft lacks
    bool haveFile = false;
    QByteArray sizeText, digestText;
    // The first line and the End line are cut off. What is left ends in a line feed, so split
    // gives an empty last piece, which the loop skips.
    const QList<QByteArray> lines =
        bytes.sliced(kMagic.size() + 1, endAt - kMagic.size() - 1).toByteArray().split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            return std::nullopt;
        const QByteArray name = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (name == kFile) {
            draft.configFile = QFile::decodeName(QByteArray::fromPercentEncoding(value));
            haveFile = !draft.configFile.isEmpty();
        } else if (name == kShownSize) {
            sizeText = value;
        } else if (name == kShownDigest) {
            digestText = value;
        } else if (name == kCommandLine) {
            draft.commandLine = QString::fromUtf8(QByteArray::fromPercentEncoding(value));
        } else if (name.startsWith(kSettingPrefix)) {
            const QByteArray key = name.mid(kSettingPrefix.size());
            const auto table = EmulatorSettingTable();
            const auto setting =
                std::find_if(table.begin(), table.end(), [&key](const EmulatorSetting& s) { return key == s.key; });
            // A key the table does not know is passed over, whereas a known key with a bad value
            // refuses the whole draft.
            if (setting == table.end())
                continue;
            if (setting->number) {
                // "255" is taken, "256" and "1000" are not; the check comes before the cast, which
                // would turn 256 into 0.
                const std::optional<qint64> number = Decimal(value, 3);
                if (!number || *number > 255)
                    return std::nullopt;
                draft.settings.*setting->number = quint8(*number);
            } else {
                draft.settings.*setting->text = QByteArray::fromPercentEncoding(value);
            }
        }
    }
    if (!haveFile)
        return std::nullopt;
    // Size and digest belong together: one without the other refuses the draft, and both empty
    // leave shownSize at -1.
    if (sizeText.isEmpty() != digestText.isEmpty())
        return std::nullopt;
    if (!sizeText.isEmpty()) {
        const std::optional<qint64> size = Decimal(sizeText, 18);
        // A content digest (32 digits), or the SHA-256 (64) of an earlier version.
        if (!size || (digestText.size() != 2 * kContentDigestSize && digestText.size() != 64) || !IsHex(digestText))
            return std::nullopt;
        draft.shownSize = *size;
        // fromHex skips characters that are not hexadecimal instead of failing, so IsHex has to
        // come first.
        draft.shownDigest = QByteArray::fromHex(digestText);
    }
    return draft;
}

QString UnappliedDraftPath() { return QDir(StateFolderPath()).filePath(kDraftName); }

QString SaveUnappliedDraft(const UnappliedDraft& draft)
{
    return StateFile(StateFileOp::Save, kDraftName, EncodeUnappliedDraft(draft)).error;
}

UnappliedDraftRead LoadUnappliedDraft()
{
    UnappliedDraftRead result;
    const StateFileResult read = StateFile(StateFileOp::Read, kDraftName);
    // Tested before decoding, since the empty bytes of a missing draft would otherwise be reported
    // as damaged.
    if (read.missing)
        return result;
    if (!read.error.isEmpty()) {
        result.error = read.error;
        return result;
    }
    result.draft = DecodeUnappliedDraft(read.bytes);
    if (!result.draft)
        result.error = QStringLiteral("\"%1\" is damaged.").arg(QDir::toNativeSeparators(UnappliedDraftPath()));
    return result;
}

QString DropUnappliedDraft() { return StateFile(StateFileOp::Remove, kDraftName).error; }

bool DraftFileUnchanged(const UnappliedDraft& draft)
{
    if (draft.shownSize < 0)
        return false;
    QByteArray now;
    // ReadWholeFile reports an absent file as an error, so absence is settled first and leaves
    // `now` empty, to be compared as size 0.
    if (QFile::exists(draft.configFile)) {
        // This can write to the file: ReadWholeFile first rolls back a save in place that was cut
        // short, so the comparison sees the restored bytes.
        const WholeFileRead read = ReadWholeFile(draft.configFile);
        if (!read.error.isEmpty())
            return false;
        now = read.bytes;
    }
    return now.size() == draft.shownSize && MatchesContentDigest(now, draft.shownDigest);
}

} // namespace lumarc
