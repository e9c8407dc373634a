/*
 * Converts between the raw 332-byte particle record and SParticleDefinition by copying each field
 * at a fixed byte offset. LoadParticleDefinition reads up to 332 bytes, lays them over a record
 * built from the struct's defaults, parses the result and caches it by path. A short file
 * therefore keeps the defaults past its end. Each path is read at most once while its cache entry
 * lasts.
 */
#include "environment/effects/vyxParticleDefinition.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "engine/vyxLog.h"
#include "files/vyxVirtualFile.h"

namespace {

// Field offsets of the record; the gaps (36, 48, 54, 331) are not read.
enum EOffset : std::size_t {
    // Byte offsets. The direction's three floats fill 24 to 35, and the 256-byte sprite name fills
    // 60 to 315, between OFF_ANGLE and OFF_TRAVEL.
    OFF_MIN_WIDTH = 0,
    OFF_MIN_HEIGHT = 4,
    OFF_MAX_WIDTH = 8,
    OFF_MAX_HEIGHT = 12,
    OFF_BURST = 16,
    OFF_FLAGS = 18,
    OFF_RATE = 20,
    OFF_DIRECTION = 24,
    OFF_SPREAD = 40,
    OFF_GRAVITY = 44,
    OFF_BLEND = 52,
    OFF_FADE = 53,
    OFF_ANGLE = 56,
    OFF_TRAVEL = 316,
    OFF_MIN_SPEED = 320,
    OFF_MAX_SPEED = 324,
    OFF_COLOUR = 328,
};

template <typename T>
T Get(const vyxLib::ParticleRecord& record, std::size_t offset) {
    // memcpy reads a field at any alignment, in the host's byte order.
    T value;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

template <typename T>
void PutField(vyxLib::ParticleRecord& record, std::size_t offset, T value) {
    std::memcpy(record.data() + offset, &value, sizeof value);
}

// Definitions by path, as first read (a capped rate is logged once).
std::map<std::string, SParticleDefinition>& Cache() {
    // Built on first use and kept until the process ends, unless it is cleared.
    static std::map<std::string, SParticleDefinition> cache;
    return cache;
}

}  // namespace

std::string SParticleDefinition::SpriteTextureName() const {
    std::string name = sprite;
    // The extension goes first, then the folders: "a.b/c" is cut at its '.' to "a", which leaves
    // no slash to drop.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    return name;
}

namespace vyxLib {

ParticleRecord DefaultParticleRecord() {
    const SParticleDefinition d;
    // Zero-filled, so the unread gaps and the rest of the name field stay zero, and the copied
    // name gets its terminator.
    ParticleRecord record{};
    PutField(record, OFF_MIN_WIDTH, d.minWidth);
    PutField(record, OFF_MIN_HEIGHT, d.minHeight);
    PutField(record, OFF_MAX_WIDTH, d.maxWidth);
    PutField(record, OFF_MAX_HEIGHT, d.maxHeight);
    PutField(record, OFF_BURST, d.burst);
    PutField(record, OFF_FLAGS, d.flags);
    PutField(record, OFF_RATE, d.rate);
    PutField(record, OFF_DIRECTION, d.direction.x);
    PutField(record, OFF_DIRECTION + 4, d.direction.y);
    PutField(record, OFF_DIRECTION + 8, d.direction.z);
    PutField(record, OFF_SPREAD, d.spread);
    PutField(record, OFF_GRAVITY, d.gravity);
    PutField(record, OFF_BLEND, d.blend);
    PutField(record, OFF_FADE, d.fade);
    PutField(record, OFF_ANGLE, d.angleRange);
    // Only the name's own characters are written; the zero fill supplies its end.
    std::memcpy(record.data() + SParticleDefinition::kNameOffset, d.sprite.data(), d.sprite.size());
    PutField(record, OFF_TRAVEL, d.travelDistance);
    PutField(record, OFF_MIN_SPEED, d.minSpeed);
    PutField(record, OFF_MAX_SPEED, d.maxSpeed);
    PutField(record, OFF_COLOUR, d.red);
    PutField(record, OFF_COLOUR + 1, d.green);
    PutField(record, OFF_COLOUR + 2, d.blue);
    return record;
}

SParticleDefinition ParseParticleRecord(const ParticleRecord& record, const char* source) {
    SParticleDefinition d;
    d.minWidth = Get<float>(record, OFF_MIN_WIDTH);
    d.minHeight = Get<float>(record, OFF_MIN_HEIGHT);
    d.maxWidth = Get<float>(record, OFF_MAX_WIDTH);
    d.maxHeight = Get<float>(record, OFF_MAX_HEIGHT);
    d.burst = Get<std::int16_t>(record, OFF_BURST);
    d.flags = Get<std::int16_t>(record, OFF_FLAGS);
    d.rate = Get<std::int32_t>(record, OFF_RATE);
    // Only rates above the maximum change. Zero and negative rates pass through unchanged.
    if (d.rate > SParticleDefinition::kMaxRate) {
        LogPrint("Particle definition %s: rate %d capped at %d", source ? source : "", d.rate,
                 SParticleDefinition::kMaxRate);
        d.rate = SParticleDefinition::kMaxRate;
    }
    d.direction = Vector3D(Get<float>(record, OFF_DIRECTION), Get<float>(record, OFF_DIRECTION + 4),
                           Get<float>(record, OFF_DIRECTION + 8));
    d.spread = Get<float>(record, OFF_SPREAD);
    d.gravity = Get<float>(record, OFF_GRAVITY);
    d.blend = record[OFF_BLEND];
    d.fade = record[OFF_FADE];
    d.angleRange = Get<float>(record, OFF_ANGLE);
    // A name without its terminator stops at the end of its field, not in the fields after it.
    const char* name = reinterpret_cast<const char*>(record.data() + SParticleDefinition::kNameOffset);
    // strnlen keeps an unterminated name within its 256 bytes.
    d.sprite.assign(name, strnlen(name, SParticleDefinition::kNameSize));
    d.travelDistance = Get<float>(record, OFF_TRAVEL);
    d.minSpeed = Get<float>(record, OFF_MIN_SPEED);
    d.maxSpeed = Get<float>(record, OFF_MAX_SPEED);
    d.red = record[OFF_COLOUR];
    d.green = record[OFF_COLOUR + 1];
    d.blue = record[OFF_COLOUR + 2];
    return d;
}

ParticleRecord ParticleRecordFromBytes(const std::uint8_t* data, std::size_t size) {
    ParticleRecord record = DefaultParticleRecord();
    // Only the bytes given replace defaults. A 100-byte file sets offsets 0 to 99, and anything
    // past 332 bytes is dropped.
    if (data && size) std::memcpy(record.data(), data, std::min(size, record.size()));
    return record;
}

bool LoadParticleDefinition(const std::string& path, SParticleDefinition& out) {
    auto& cache = Cache();
    auto it = cache.find(path);
    // A failed open caches nothing, so the next call for that path tries again.
    if (it == cache.end()) {
        CVirtualFile* file = CVirtualFile::Open(path.c_str(), "rb");
        if (!file) return false;
        std::uint8_t bytes[SParticleDefinition::kSize];
        // A short or empty file gives fewer bytes, down to 0, which leaves the whole default
        // record.
        const std::size_t read = CVirtualFile::Read(bytes, 1, sizeof bytes, file);
        CVirtualFile::Close(file);
        // Keyed by the exact path string, so paths that differ only in case are cached separately.
        it = cache.emplace(path, ParseParticleRecord(ParticleRecordFromBytes(bytes, read), path.c_str())).first;
    }
    out = it->second;
    return true;
}

// After this, the next load of each path reads its file again.
void ForgetParticleDefinitionsForTests() { Cache().clear(); }

}  // namespace vyxLib
