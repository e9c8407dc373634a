// What a particle source's definition file holds: a raw 332-byte little-endian record of sizes,
// rates, direction, speeds, fade and sprite. Files are read once per path for the whole process and
// shared by every source that names the same path; a short file leaves its missing fields at their
// defaults.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "math/vyxVector3D.h"

struct SParticleDefinition {
    static constexpr std::size_t kSize = 332;
    static constexpr std::size_t kNameOffset = 60;
    static constexpr std::size_t kNameSize = 256;
    // Rates above this (particles per second) are capped: each particle is spawned one by one.
    static constexpr int kMaxRate = 10000;
    static constexpr std::int16_t kFlat = 1;   // flags: horizontal quads instead of camera-facing

    enum EFade : std::uint8_t { FADE_NONE, FADE_ALPHA, FADE_SIZE, FADE_BOTH, FADE_GROW };

    float minWidth = 100.0f;
    float minHeight = 100.0f;
    float maxWidth = 150.0f;
    float maxHeight = 150.0f;
    std::int16_t burst = 0;       // emitted at once when the source starts
    std::int16_t flags = 0;
    std::int32_t rate = 1;        // particles per second
    Vector3D direction{0.0f, 1.0f, 0.0f};
    float spread = 90.0f;         // degrees
    float gravity = 0.0f;         // vertical velocity gains 30 x this per second
    std::uint8_t blend = 1;       // 1: additive sprites (sorted-triangle kind 6), else kind 2
    std::uint8_t fade = FADE_ALPHA;
    float angleRange = 360.0f;    // degrees
    std::string sprite = "fire";
    float travelDistance = 200.0f;
    float minSpeed = 30.0f;
    float maxSpeed = 50.0f;
    std::uint8_t red = 0, green = 0, blue = 0;

    bool IsFlat() const { return (flags & kFlat) != 0; }
    // Opaque A8R8G8B8 of the definition's colour.
    std::uint32_t PackedColour() const {
        return 0xFF000000u | static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 | blue;
    }
    // The sprite's texture name: cut at the last '.', then everything up to the last '\' or '/'
    // dropped ("fx\smoke.tga" gives "smoke").
    std::string SpriteTextureName() const;
};

namespace vyxLib {

using ParticleRecord = std::array<std::uint8_t, SParticleDefinition::kSize>;

// The record of a source that has read no file.
ParticleRecord DefaultParticleRecord();
// The fields of a record. The name ends at its terminator or at the end of its 256 bytes; a rate
// above the maximum is capped with a log line naming `source`.
SParticleDefinition ParseParticleRecord(const ParticleRecord& record, const char* source);
// Up to 332 bytes of a file over the defaults.
ParticleRecord ParticleRecordFromBytes(const std::uint8_t* data, std::size_t size);

// The definition file at `path` through the virtual file system, read on its first use and kept
// under that exact path (case-sensitive) until the process ends; false when it cannot be opened.
bool LoadParticleDefinition(const std::string& path, SParticleDefinition& out);
// Tests write files of one name with other contents in turn.
void ForgetParticleDefinitionsForTests();

}  // namespace vyxLib
