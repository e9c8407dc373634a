// A folder of a record file: its records by type and its subfolders, in file order.
#pragma once

#include <cstdint>
#include <string>

#include "media/usm/vyxUSMExtentArray.h"
#include "media/usm/vyxUSMList.h"

struct CUSMFolder {
    std::string name;
    int id = 0;
    CUSMList<CUSMFolder> subfolders;
    CUSMExtentArray extents;
    CUSMFolder* parent = nullptr;
    std::int32_t tablePosition = 0;  // its extent table in the file
};
