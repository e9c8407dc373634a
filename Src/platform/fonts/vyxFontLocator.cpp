/*
 * Maps a face request to a font file path and face index. Find first asks fontconfig for the exact
 * family. Next it tries a fallback file, whose name is built from the weight, slant and pitch, in
 * a fixed directory. Last it takes fontconfig's best generic sans or monospace face. Each step
 * fills the CFontFile only when it succeeds.
 */
#include "platform/fonts/vyxFontLocator.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>
#include <sys/stat.h>

namespace vyxPlatform::fonts {
namespace {

constexpr const char* kFallbackDir = "/usr/share/fonts/truetype/dejavu/";

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A weight of 600 or more counts as bold. The name gets "-Bold", "-Oblique" or "-BoldOblique", so
// weight 700, italic and fixed pitch pick the mono family's bold oblique file.
std::string FallbackPath(int weight, bool italic, bool fixedPitch) {
    std::string name = fixedPitch ? "DejaVuSansMono" : "DejaVuSans";
    const bool bold = weight >= 600;
    if (bold || italic) name += std::string("-") + (bold ? "Bold" : "") + (italic ? "Oblique" : "");
    return kFallbackDir + name + ".ttf";
}

// One fontconfig query; `exactFamily` refuses substitutes so that unknown names fall back.
bool Match(const std::string& family, int weight, bool italic, bool fixedPitch, bool exactFamily, CFontFile* file) {
    if (!FcInit()) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Weights are OpenType numbers converted to fontconfig's scale; a weight of zero or less asks
    // for 400.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight > 0 ? weight : 400));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (fixedPitch) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The config and default substitutions fill in the pattern before matching, as fontconfig
    // expects.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    bool found = false;
    FcChar8* path = nullptr;
    FcChar8* matchedFamily = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
        FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch) {
        // FcFontMatch returns a best match even for an unknown family. The exact pass therefore
        // compares the matched family name, ignoring case.
        found = !exactFamily || strcasecmp(reinterpret_cast<const char*>(matchedFamily), family.c_str()) == 0;
        if (found) {
            // The strings belong to `match`, so the path is copied into the std::string before
            // `match` is destroyed below.
            file->path = reinterpret_cast<const char*>(path);
            int index = 0, matchedWeight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
            FcPatternGetInteger(match, FC_SLANT, 0, &slant);
            file->index = index;
            // Integer lookups that fail keep a regular weight, a roman slant and index 0. Any
            // slant other than roman counts as italic.
            file->bold = matchedWeight >= FC_WEIGHT_DEMIBOLD;
            file->italic = slant != FC_SLANT_ROMAN;
        }
    }
    FcPatternDestroy(match);
    return found;
}

}  // namespace

bool CFontLocator::Find(const std::string& name, int weight, bool italic, bool fixedPitch, CFontFile* file) {
    // An empty name skips straight to the fallback file.
    if (!name.empty() && Match(name, weight, italic, fixedPitch, true, file)) return true;
    const std::string fallback = FallbackPath(weight, italic, fixedPitch);
    // The fallback is used whenever its file exists. Its bold flag comes from the requested
    // weight, not from the file, and its index is 0.
    if (Exists(fallback)) {
        *file = CFontFile{fallback, 0, weight >= 600, italic};
        return true;
    }
    // No bundled face either: whatever fontconfig likes best.
    return Match(fixedPitch ? "monospace" : "sans-serif", weight, italic, fixedPitch, false, file);
}

}  // namespace vyxPlatform::fonts
