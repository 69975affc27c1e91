/*
 * Carries game records between one registry section and a GameSwitchStore, reading them by name
 * and writing back just the store's changes.
 */
#include "platform/GameSwitchesRegistry.h"

#include "core/Errors.h"

namespace lumarc {

GameSwitchStore ReadGameSwitches(const TRegIniFile& registry)
{
    const QString section = QLatin1String(kGameSwitchesSection);
    GameSwitchStore store;
    for (const QString& name : registry.ReadSection(section)) {
        if (!RomIdentity::FromText(name))
            continue;
        // The try sits inside the loop, so a value of another type loses only its own entry and
        // the remaining names are still read.
        try {
            store.Load(name, registry.ReadString(section, name, QString()));
        } catch (const RegistryError&) {
            // Not a string value: not one of ours, whatever it is.
        }
    }
    return store;
}

void WriteGameSwitchChanges(TRegIniFile& registry, const GameSwitchStore& store)
{
    const QString section = QLatin1String(kGameSwitchesSection);
    for (const GameSwitchStore::Change& change : store.Changes()) {
        // A change without data stands for a record that is gone, so its value is deleted.
        if (change.data)
            registry.WriteString(section, change.name, *change.data);
        else
            registry.DeleteKey(section, change.name);
    }
}

void SaveGameSwitches(TRegIniFile& registry, GameSwitchStore& store)
{
    WriteGameSwitchChanges(registry, store);
    registry.UpdateFile();
    store.MarkSaved();
}

} // namespace lumarc
