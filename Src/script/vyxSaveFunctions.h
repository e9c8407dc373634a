// The save stores behind Serialize and SerializeFile: alive for the whole run, emptied only by the
// scripts' fetch and clear commands.
#pragma once

#include "script/vyxFileSnapshots.h"
#include "script/vyxSerializeStore.h"

namespace vyxLib {
CSerializeStore& SerializeStore();
CFileSnapshots& FileSnapshots();
void ClearFileSnapshots();
// The folder "SavedGames" that FileSave, Serialize and SerializeFile make before they write: the
// engine's own, one folder in the game folder, whatever path the script then gives.
void MakeSavedGamesFolder();
}  // namespace vyxLib
