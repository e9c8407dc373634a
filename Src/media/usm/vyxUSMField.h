// One field of a record type: a fixed-size field, or a data field whose bytes live elsewhere and
// whose slot in the in-memory record holds a pointer to them.
#pragma once

#include <string>

struct CUSMField {
    enum Kind { kFixed = 0, kData = 1 };

    int kind = kFixed;
    std::string name;
    int size = 0;             // bytes in the in-memory record
    std::string lengthField;  // data fields: the field that carries the data's length
};
