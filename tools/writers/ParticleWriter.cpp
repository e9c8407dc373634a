/*
 * Fills and serializes the particle record. Set turns one tool-name and value pair into the
 * matching public field, or into the cut length or fill character, and reports a refusal as text
 * rather than failing outright. Build writes every field in record order with zero padding between
 * groups, replaces the sprite name when a fill character is set, and cuts the bytes to the chosen
 * length.
 */
#include "ParticleWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "WriterUtil.h"

namespace vyxWriters {

namespace {

// "a,b,c" into n floats; false unless exactly n numbers.
bool ReadFloats(const std::string& text, float* out, int n) {
    // Each number must consume at least one character and be followed by a comma except the last:
    // with n = 3, "1,2,3" passes, "1,2" fails at the missing comma and "1,2,3,4" fails on the text
    // left over.
    const char* p = text.c_str();
    for (int i = 0; i < n; ++i) {
        char* end = nullptr;
        out[i] = std::strtof(p, &end);
        if (end == p) return false;
        p = end;
        if (i + 1 < n) {
            if (*p != ',') return false;
            ++p;
        }
    }
    return *p == '\0';
}

bool ReadLong(const std::string& text, long lowest, long highest, long& out) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    // The empty check is needed because strtol on "" leaves end on the terminator; the range check
    // refuses, for example, "40000" for a 16-bit field.
    return !text.empty() && *end == '\0' && out >= lowest && out <= highest;
}

}  // namespace

std::string CParticleWriter::Set(const std::string& name, const std::string& value) {
    // floats and floatNames are parallel: the name at index i selects the field pointer at index
    // i.
    float* floats[] = {&minWidth, &minHeight, &maxWidth, &maxHeight, &spread, &gravity, &angleRange,
                       &travelDistance, &minSpeed, &maxSpeed};
    const char* floatNames[] = {"minwidth", "minheight", "maxwidth", "maxheight", "spread", "gravity", "angle",
                                "travel", "minspeed", "maxspeed"};
    for (std::size_t i = 0; i < std::size(floatNames); ++i)
        if (name == floatNames[i]) return ReadFloats(value, floats[i], 1) ? "" : "not a number: " + value;
    long n = 0;
    if (name == "burst" || name == "flags") {
        if (!ReadLong(value, -32768, 32767, n)) return "not a 16-bit number: " + value;
        (name == "burst" ? burst : flags) = static_cast<std::int16_t>(n);
    } else if (name == "pps") {
        if (!ReadLong(value, INT32_MIN, INT32_MAX, n)) return "not a 32-bit number: " + value;
        rate = static_cast<std::int32_t>(n);
    } else if (name == "blend" || name == "fade") {
        if (!ReadLong(value, 0, 255, n)) return "not a byte: " + value;
        (name == "blend" ? blend : fade) = static_cast<std::uint8_t>(n);
    } else if (name == "direction") {
        if (!ReadFloats(value, direction, 3)) return "not x,y,z: " + value;
    } else if (name == "colour") {
        float rgb[3];
        if (!ReadFloats(value, rgb, 3)) return "not r,g,b: " + value;
        // Each component is clamped before the cast: 300 gives 255, -4 gives 0 and 12.7 truncates
        // to 12.
        for (int i = 0; i < 3; ++i) colour[i] = static_cast<std::uint8_t>(rgb[i] < 0 ? 0 : rgb[i] > 255 ? 255 : rgb[i]);
    } else if (name == "sprite") {
        // At most 255 characters, one less than the 256-byte name field.
        if (value.size() >= kNameSize) return "sprite name longer than 255 characters";
        sprite = value;
    } else if (name == "fillname") {
        if (value.size() != 1) return "fillname takes one character";
        FillName(value[0]);
    } else if (name == "size") {
        // Any length from 0 to the full 332 is accepted; Build keeps only that many leading bytes.
        if (!ReadLong(value, 0, static_cast<long>(kSize), n)) return "size not in 0..332: " + value;
        Cut(static_cast<std::size_t>(n));
    } else {
        return "unknown field: " + name;
    }
    return "";
}

std::vector<std::uint8_t> CParticleWriter::Build() const {
    CByteWriter out;
    // The fields total 332 bytes, equal to kSize; the sprite name occupies offsets 60 to 315.
    for (float f : {minWidth, minHeight, maxWidth, maxHeight}) out.PutF32(f);
    // Signed values are stored by their bit pattern: -1 becomes 0xFFFF.
    out.PutU16(static_cast<std::uint16_t>(burst));
    out.PutU16(static_cast<std::uint16_t>(flags));
    out.PutI32(rate);
    for (float f : direction) out.PutF32(f);
    out.PutZeros(4);
    out.PutF32(spread);
    out.PutF32(gravity);
    out.PutZeros(4);
    out.PutU8(blend);
    out.PutU8(fade);
    out.PutZeros(2);
    out.PutF32(angleRange);
    if (m_fullName)
        out.PutString(std::string(kNameSize, *m_fullName));
    else
        out.PutFixedString(sprite, kNameSize);
    out.PutF32(travelDistance);
    out.PutF32(minSpeed);
    out.PutF32(maxSpeed);
    for (std::uint8_t c : colour) out.PutU8(c);
    out.PutU8(0);
    std::vector<std::uint8_t> bytes = out.Bytes();
    // min keeps a cut from ever padding the record.
    bytes.resize(std::min(m_size, bytes.size()));
    return bytes;
}

bool CParticleWriter::Save(const std::string& path) const { return SaveBytes(path, Build()); }

}  // namespace vyxWriters
