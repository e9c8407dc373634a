// Particle definition files: the record read over the defaults, then a source on it spawning its
// burst and moving it a few steps in both modes, and the fade of every particle.
#include <algorithm>
#include <cstdint>

#include "environment/effects/vyxParticleDefinition.h"
#include "environment/effects/vyxParticleSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const SParticleDefinition definition =
        vyxLib::ParseParticleRecord(vyxLib::ParticleRecordFromBytes(data, size), "fuzz");
    definition.SpriteTextureName();
    CParticleSource source;
    source.SetDefinition(definition);
    source.SetTraceParams(true, nullptr, definition.burst, 1.0f);
    source.Spawn(nullptr, std::min<int>(definition.burst, 64));
    source.Command(nullptr, COMMAND_TEXT, const_cast<char*>(size % 2 ? "uwmode 1" : "uwmode 0"));
    for (int step = 0; step < 3; ++step)
        for (CParticle& p : source.Particles()) source.Integrate(p, 0.25f, Vector3D(10.0f, -20.0f, 30.0f));
    for (const CParticle& p : source.Particles())
        CParticleSource::Fade(definition.fade, p.travelled, definition.travelDistance);
    return 0;
}
