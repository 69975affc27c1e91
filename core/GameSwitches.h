#pragma once
// The games' own switches, kept with Lumarc's settings: one record per ROM
// image (RomIdentity), holding the game's choices and the path of the ROM
// they were last used with, so that lists of ROMs can mark the games that
// have switches of their own without reading a ROM.
//
// Stored as one string value per game, named by the identity's Text():
//   "on=u,i off=l gamma=2 path=/home/player/roms/Game (E).smc"
// Fields are separated by blanks; the path comes last and runs to the end of
// the value, blanks and all. "on" and "off" list switch letters as
// the switch table (EmulatorSwitchTable) spells them, separated by commas; "gamma" is 0 to kGammaMax.
// A field that is missing is as for all games. In a damaged or foreign value
// whatever cannot be read is passed over: unknown fields and letters, a
// gamma out of range, a letter both on and off.
#include "core/RomIdentity.h"
#include "core/SwitchComposition.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <optional>

namespace lumarc {

struct GameSwitchRecord {
    GameSwitchChoices choices;
    QString path; // of the ROM the choices were last used with; may be empty
    bool operator==(const GameSwitchRecord&) const = default;
};

QString FormatGameSwitchRecord(const GameSwitchRecord& record);
GameSwitchRecord ParseGameSwitchRecord(QStringView data);

class GameSwitchStore {
public:
    // Takes one stored value. Whether it was taken: a name that is no
    // identity's Text(), or data without a choice, is left out (and is never
    // written or removed by Changes()).
    bool Load(const QString& name, const QString& data);

    // The record of the image, or nullptr when the game has no switches of
    // its own.
    const GameSwitchRecord* Find(const RomIdentity& identity) const;
    // The game's choices; empty when it has none of its own.
    GameSwitchChoices ChoicesOf(const RomIdentity& identity) const;

    // Sets the game's choices, used with the ROM at path. Empty choices
    // remove the record. Records of other images that were last used with
    // that path lose it: the file there holds this image now.
    void Set(const RomIdentity& identity, const GameSwitchChoices& choices, const QString& path);
    // Notes that the ROM at path holds this image (once its identity is
    // known): its record, if it has one, is now last used with path, and
    // other records lose that path. Changes nothing when that is so already.
    void NoteRomAt(const QString& path, const RomIdentity& identity);

    // Whether the ROM at path has switches of its own, by the paths the
    // records were last used with; reads no file. Paths are compared as
    // QDir::cleanPath gives them.
    bool HasOwnSwitches(const QString& path) const;

    qsizetype Size() const { return m_records.size(); }

    // What is to be written since the load or the last MarkSaved(), one
    // entry per value: the data to store under the name, or nullopt to
    // remove the value.
    struct Change {
        QString name;
        std::optional<QString> data;
        bool operator==(const Change&) const = default;
    };
    QList<Change> Changes() const;
    // The changes have reached the store.
    void MarkSaved() { m_changed.clear(); }

private:
    void Put(const RomIdentity& identity, const GameSwitchRecord& record);
    void Drop(const RomIdentity& identity);
    void ForgetPathOfOthers(const QString& key, const RomIdentity& identity);

    QHash<RomIdentity, GameSwitchRecord> m_records;
    QHash<QString, QSet<RomIdentity>> m_byPath; // by cleaned path
    QSet<RomIdentity> m_changed;
};

} // namespace lumarc
