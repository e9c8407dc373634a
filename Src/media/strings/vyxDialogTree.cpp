/*
 * A linear search in file order, so with a repeated id the first line wins.
 */
#include "media/strings/vyxDialogTree.h"

const CDialogReplic* CDialogTree::FindReplic(int id) const {
    for (const CDialogReplic& line : m_lines)
        if (line.mID == id) return &line;
    return nullptr;
}
