// A width x height grid of byte cells, rows one after another (the terrain's heights and its
// walkability grid).
#pragma once

#include "content/terrain/vyxCellGrid.h"

class CByteGrid : public CCellGrid<std::uint8_t> {
public:
    using CCellGrid::CCellGrid;
};
