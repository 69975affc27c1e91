/*
 * Keeps the games' switch choices in memory and translates them to and from one line of text. Load
 * fills the store without marking anything as changed, while Set and NoteRomAt mark each identity
 * whose record they alter; Changes turns the marks into values to write or remove, and MarkSaved
 * belongs after that write. Records are altered through Put and Drop alone, which keeps the path
 * index m_byPath in step with m_records.
 */
#include "core/GameSwitches.h"

#include "core/SwitchEditing.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

namespace lumarc {

namespace {

const QString kOnField = QStringLiteral("on=");
const QString kOffField = QStringLiteral("off=");
const QString kGammaField = QStringLiteral("gamma=");
const QString kPathField = QStringLiteral("path=");

QString LettersWith(const GameSwitchChoices& choices, SwitchChoice choice)
{
    QStringList letters;
    for (auto it = choices.switches.cbegin(); it != choices.switches.cend(); ++it)
        if (it.value() == choice && KnownSwitchLetters(it.key()) == it.key())
            letters << it.key();
    return letters.join(u',');
}

// The key under which m_byPath files a path: "/roms//a.smc" and "/roms/a.smc" share one. An empty
// path gets an empty key, which is never filed.
QString PathKey(const QString& path) { return path.isEmpty() ? QString() : QDir::cleanPath(path); }

} // namespace

QString FormatGameSwitchRecord(const GameSwitchRecord& record)
{
    QStringList fields;
    if (const QString on = LettersWith(record.choices, SwitchChoice::On); !on.isEmpty())
        fields << kOnField + on;
    if (const QString off = LettersWith(record.choices, SwitchChoice::Off); !off.isEmpty())
        fields << kOffField + off;
    if (record.choices.gamma)
        fields << kGammaField + QString::number(std::clamp(*record.choices.gamma, kGammaMin, kGammaMax));
    if (!record.path.isEmpty())
        fields << kPathField + record.path;
    return fields.join(u' ');
}

GameSwitchRecord ParseGameSwitchRecord(QStringView data)
{
    GameSwitchRecord record;
    QSet<QString> on, off;
    bool gammaRead = false;
    qsizetype at = 0;
    // With "on=u,i path=/a b.smc" the first field ends at the blank at 6; at 7 the rest starts
    // with "path=", so "/a b.smc" is taken whole. The path must be tested before a field is cut at
    // a blank.
    while (at < data.size()) {
        if (data[at] == u' ') {
            ++at;
            continue;
        }
        const QStringView rest = data.sliced(at);
        if (rest.startsWith(kPathField)) {
            record.path = rest.sliced(kPathField.size()).toString();
            break;
        }
        qsizetype end = data.indexOf(u' ', at);
        if (end < 0)
            end = data.size();
        const QStringView field = data.sliced(at, end - at);
        at = end;
        if (field.startsWith(kOnField) || field.startsWith(kOffField)) {
            QSet<QString>& into = field.startsWith(kOnField) ? on : off;
            const QStringView list = field.sliced(field.indexOf(u'=') + 1);
            for (const QStringView letters : list.split(u','))
                if (const QString known = KnownSwitchLetters(letters); !known.isEmpty())
                    into.insert(known);
        } else if (field.startsWith(kGammaField) && !gammaRead) {
            const QStringView value = field.sliced(kGammaField.size());
            // A single digit only: "2" gives 2, while "12" and an empty value give -1 and are
            // passed over. The first gamma in range wins.
            const int digit = value.size() == 1 ? value[0].unicode() - u'0' : -1;
            if (digit >= kGammaMin && digit <= kGammaMax) {
                record.choices.gamma = digit;
                gammaRead = true;
            }
        }
    }
    // Set directly, not through SetChoice: a stored pair that excludes
    // each other keeps both, as a stored command line does.
    for (const QString& letters : on)
        if (!off.contains(letters))
            record.choices.switches.insert(letters, SwitchChoice::On);
    for (const QString& letters : off)
        if (!on.contains(letters))
            record.choices.switches.insert(letters, SwitchChoice::Off);
    return record;
}

bool GameSwitchStore::Load(const QString& name, const QString& data)
{
    const std::optional<RomIdentity> identity = RomIdentity::FromText(name);
    if (!identity)
        return false;
    const GameSwitchRecord record = ParseGameSwitchRecord(data);
    if (record.choices.IsEmpty())
        return false;
    // Not marked in m_changed, since the store holds this value already. Two loaded records may
    // name the same path, which is why m_byPath keeps a set of identities for each.
    Put(*identity, record);
    return true;
}

// The pointer leads into m_records, so it must not be kept across a call that changes the store.
const GameSwitchRecord* GameSwitchStore::Find(const RomIdentity& identity) const
{
    const auto it = m_records.constFind(identity);
    return it == m_records.cend() ? nullptr : &it.value();
}

GameSwitchChoices GameSwitchStore::ChoicesOf(const RomIdentity& identity) const
{
    const GameSwitchRecord* record = Find(identity);
    return record ? record->choices : GameSwitchChoices();
}

void GameSwitchStore::Set(const RomIdentity& identity, const GameSwitchChoices& choices, const QString& path)
{
    // Done before the choices are looked at, so that other records lose the path even when this
    // game's choices are empty.
    ForgetPathOfOthers(PathKey(path), identity);
    if (choices.IsEmpty()) {
        if (m_records.contains(identity)) {
            Drop(identity);
            m_changed.insert(identity);
        }
        return;
    }
    const GameSwitchRecord record{choices, path};
    if (const GameSwitchRecord* old = Find(identity); old && *old == record)
        return;
    Put(identity, record);
    m_changed.insert(identity);
}

void GameSwitchStore::NoteRomAt(const QString& path, const RomIdentity& identity)
{
    ForgetPathOfOthers(PathKey(path), identity);
    const GameSwitchRecord* record = Find(identity);
    if (!record || record->path == path)
        return;
    // The new record is complete before Put runs, because Put drops the old one that the pointer
    // leads to.
    Put(identity, GameSwitchRecord{record->choices, path});
    m_changed.insert(identity);
}

bool GameSwitchStore::HasOwnSwitches(const QString& path) const
{
    const QString key = PathKey(path);
    return !key.isEmpty() && m_byPath.contains(key);
}

QList<GameSwitchStore::Change> GameSwitchStore::Changes() const
{
    QList<Change> changes;
    for (const RomIdentity& identity : m_changed) {
        const GameSwitchRecord* record = Find(identity);
        // A marked identity without a record was dropped, so its value is to be removed.
        changes << Change{identity.Text(), record ? std::optional(FormatGameSwitchRecord(*record)) : std::nullopt};
    }
    // The set has no fixed order; sorting by name makes the result repeatable.
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.name < b.name; });
    return changes;
}

void GameSwitchStore::Put(const RomIdentity& identity, const GameSwitchRecord& record)
{
    // Dropping the old record first takes its path out of m_byPath, which the insert below would
    // leave behind.
    Drop(identity);
    m_records.insert(identity, record);
    if (const QString key = PathKey(record.path); !key.isEmpty())
        m_byPath[key].insert(identity);
}

void GameSwitchStore::Drop(const RomIdentity& identity)
{
    const auto it = m_records.find(identity);
    if (it == m_records.end())
        return;
    if (const QString key = PathKey(it->path); !key.isEmpty()) {
        const auto byPath = m_byPath.find(key);
        if (byPath != m_byPath.end()) {
            byPath->remove(identity);
            // An emptied set must go, because HasOwnSwitches asks only whether the key is there.
            if (byPath->isEmpty())
                m_byPath.erase(byPath);
        }
    }
    m_records.erase(it);
}

void GameSwitchStore::ForgetPathOfOthers(const QString& key, const RomIdentity& identity)
{
    if (key.isEmpty())
        return;
    // A copy, because Put changes or erases the set under this key while the loop runs.
    const QSet<RomIdentity> holders = m_byPath.value(key);
    for (const RomIdentity& other : holders) {
        if (other == identity)
            continue;
        GameSwitchRecord record = m_records.value(other);
        record.path.clear();
        Put(other, record);
        m_changed.insert(other);
    }
}

} // namespace lumarc
