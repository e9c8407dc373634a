// Writes particle definition files: the raw 332-byte little-endian record of a particle source
// (sizes, burst, flags, rate, direction, spread, gravity, blend, fade, angle range, the 256-byte
// sprite name, travel distance, speeds, colour). Fields start at the engine's defaults; damaged
// files for the tests come from a cut length or a name that fills its field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vyxWriters {

class CParticleWriter {
public:
    static constexpr std::size_t kSize = 332;
    static constexpr std::size_t kNameSize = 256;

    float minWidth = 100.0f, minHeight = 100.0f, maxWidth = 150.0f, maxHeight = 150.0f;
    std::int16_t burst = 0;
    std::int16_t flags = 0;   // bit 0: flat (horizontal) quads
    std::int32_t rate = 1;
    float direction[3] = {0.0f, 1.0f, 0.0f};
    float spread = 90.0f;
    float gravity = 0.0f;
    std::uint8_t blend = 1;
    std::uint8_t fade = 1;
    float angleRange = 360.0f;
    std::string sprite = "fire";
    float travelDistance = 200.0f;
    float minSpeed = 30.0f, maxSpeed = 50.0f;
    std::uint8_t colour[3] = {0, 0, 0};

    // One field by its tool name (minwidth, minheight, maxwidth, maxheight, burst, flags, pps,
    // direction x,y,z, spread, gravity, blend, fade, angle, sprite, travel, minspeed, maxspeed,
    // colour r,g,b, size, fillname c); "" when set, else why not.
    std::string Set(const std::string& name, const std::string& value);
    // The whole 256 bytes of the name field, without a terminator.
    void FillName(char c) { m_fullName = c; }
    // Only the first `size` bytes are written.
    void Cut(std::size_t size) { m_size = size; }

    std::vector<std::uint8_t> Build() const;
    bool Save(const std::string& path) const;

private:
    std::optional<char> m_fullName;
    std::size_t m_size = kSize;
};

}  // namespace vyxWriters
