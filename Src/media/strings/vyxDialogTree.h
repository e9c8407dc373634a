// A dialogue: its id (the number of its folder in the dialogue file) and its lines in file order.
#pragma once

#include <vector>

#include "media/strings/vyxDialogReplic.h"

class CDialogTree {
public:
    explicit CDialogTree(int id) : m_id(id) {}

    int GetId() const { return m_id; }
    std::vector<CDialogReplic>& Lines() { return m_lines; }
    const std::vector<CDialogReplic>& Lines() const { return m_lines; }
    // The first line with that id, or null.
    const CDialogReplic* FindReplic(int id) const;

private:
    int m_id;
    std::vector<CDialogReplic> m_lines;
};
