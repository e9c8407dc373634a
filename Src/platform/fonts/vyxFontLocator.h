// Finds the font file for a face name, weight, slant and pitch through fontconfig. A name that
// no installed family answers falls back to the DejaVu faces (fonts-dejavu-core), so text always
// renders.
#pragma once

#include <string>

namespace vyxPlatform::fonts {

struct CFontFile {
    std::string path;
    int index = 0;
    bool bold = false;    // the file's own weight is bold or heavier
    bool italic = false;  // the file's own slant is italic or oblique
};

class CFontLocator {
public:
    static bool Find(const std::string& name, int weight, bool italic, bool fixedPitch, CFontFile* file);
};

}  // namespace vyxPlatform::fonts
