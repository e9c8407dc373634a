// The save stores behind Serialize and SerializeFile: alive for the whole run, emptied only by the
// scripts' fetch and clear commands.
#pragma once

#include "script/vyxFileSnapshots.h"
#include "script/vyxSerializeStore.h"

namespace vyxLib {
CSerializeStore& SerializeStore();
CFileSnapshots& FileSnapshots();
void ClearFileSnapshots();
}  // namespace vyxLib
