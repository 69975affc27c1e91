#pragma once
// The games' own switches in Lumarc's registry key: the subkey GameSwitches,
// one string value per game (format in core/GameSwitches.h).
#include "core/GameSwitches.h"
#include "platform/RegIniFile.h"

namespace lumarc {

inline constexpr char kGameSwitchesSection[] = "GameSwitches";

// Every game's record that can be read. A value that is not a string, or
// that holds nothing readable, is passed over and left as it is stored.
GameSwitchStore ReadGameSwitches(const TRegIniFile& registry);

// Writes the store's changes (GameSwitchStore::Changes) into the registry's
// pending writes. The caller then saves them (TRegIniFile::UpdateFile) and,
// once that has succeeded, calls GameSwitchStore::MarkSaved.
void WriteGameSwitchChanges(TRegIniFile& registry, const GameSwitchStore& store);

// WriteGameSwitchChanges, UpdateFile and MarkSaved in one. Throws
// RegistryError when the store cannot be written; the changes are then
// still the store's to write.
void SaveGameSwitches(TRegIniFile& registry, GameSwitchStore& store);

} // namespace lumarc
