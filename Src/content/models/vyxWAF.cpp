/*
 * Reads a ".waf" shader set into a template's deformers and drives them frame by frame. Load
 * builds one deformer per known entry type, and AddDeformer gives it a CWAFState holding an
 * eight-by-six table. Update then eases row 0 of each state toward the selected phase row, and
 * TakeRow copies row 0 into the deformer's fields. Deformers without a state are skipped, so only
 * those added through this class are driven.
 */
#include "content/models/vyxWAF.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>

#include "content/models/vyxFinDeformer.h"
#include "content/models/vyxPMTemplate.h"
#include "content/models/vyxSineWaveDeformer.h"
#include "content/models/vyxTwistDeformer.h"
#include "content/models/vyxWingsDeformer.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "files/vyxByteCursor.h"
#include "files/vyxVirtualFile.h"

namespace {

constexpr size_t kHeaderSize = 256;  // not interpreted
// Eight rows of six floats each, which is 192 bytes per entry.
constexpr size_t kTableSize = sizeof(float) * CWAFState::kRows * CWAFState::kColumns;

// The deformer an entry type makes, with the set's starting values; null for types without a table.
CDeformer* MakeDeformer(std::uint32_t type) {
    // The type comes straight from the file. An unknown type gives null, and Load then reads only
    // the four bytes of its type.
    switch (type) {
        case CDeformer::SINE_WAVE: return new CSineWaveDeformer(100.0f, 100.0f, 0, "");
        case CDeformer::TWIST: return new CTwistDeformer(0.0f, 0.0f, "");
        case CDeformer::WINGS: return new CWingsDeformer(0.0f, 0.0f, 0.0f, "");
        case CDeformer::FIN: return new CFinDeformer(0.0f, 0.0f, 0.0f, "");
        default: return nullptr;
    }
}

// Copies the current row of a set into its deformer; dt advances the running values.
void TakeRow(CDeformer& deformer, const float* r, float dt) {
    switch (deformer.GetType()) {
        case CDeformer::SINE_WAVE: {
            auto& d = static_cast<CSineWaveDeformer&>(deformer);
            // The first column is a speed: with r[0] = 2 and dt = 0.016 the phase moves on by
            // 0.032 each frame.
            d.phase += dt * r[0];
            d.amplitude = r[1];
            d.wavelength = r[2];
            // The column is rounded to the nearest axis, so 1.2 gives 1. Values of 2.5 or more
            // leave the axis as it was.
            if (r[3] < 0.5f) d.axis = 0;
            else if (r[3] < 1.5f) d.axis = 1;
            else if (r[3] < 2.5f) d.axis = 2;
            d.offset = r[4];
            break;
        }
        case CDeformer::TWIST: {
            auto& d = static_cast<CTwistDeformer&>(deformer);
            // A twist has no running value, so dt is not used here.
            d.xAmount = r[0];
            d.yAmount = r[1];
            break;
        }
        case CDeformer::WINGS: {
            auto& d = static_cast<CWingsDeformer&>(deformer);
            d.phase += dt * r[0];
            d.amplitude = r[1];
            d.wavelength = r[2];
            d.threshold = r[3];
            break;
        }
        case CDeformer::FIN: {
            auto& d = static_cast<CFinDeformer&>(deformer);
            d.accumulator += dt * r[0];
            d.threshold = r[1];
            // The fin beats: lifted with one half of the cycle, drawn in with the other.
            const float beat = 5.0f * d.accumulator;
            // With beat = 0 the lift is 0 and the scale is r[2]. The lift always lies between
            // -r[3] and 0, and the scale between 0.7 * r[2] and r[2].
            d.lift = -std::fabs(std::sin(beat)) * r[3];
            d.scale = (0.3f * std::fabs(std::sin(beat + std::numbers::pi_v<float> / 2.0f)) + 0.7f) * r[2];
            break;
        }
        default: break;
    }
}

}  // namespace

bool CWAF::Load(CPMTemplate* tmpl, const char* path) {
    if (!tmpl || !path) return false;
    vyxLib::EntryBytes data;
    // A file that is not found returns before the deformers are cleared.
    if (!CVirtualFile::ReadWhole(path, data)) return false;
    CByteCursor cursor(data.data(), data.size());
    float period;
    std::int32_t count;
    // At least 264 bytes are needed: the 256-byte header, then the four-byte period and the
    // four-byte count.
    if (!cursor.Skip(kHeaderSize) || !cursor.Copy(&period, 4) || !cursor.Copy(&count, 4)) {
        vyxLib::LogPrint("Err: Shader set %s is too short (%zu bytes)", path, data.size());
        return false;
    }

    // A period of 0.001 or less is replaced by 1.
    m_period = period <= 0.001f ? 1.0f : period;
    // The clear comes before the count is checked, so a negative count leaves the template with no
    // deformers.
    tmpl->Deformers().clear();
    if (count < 0) {
        vyxLib::LogPrint("Err: Shader set %s has a negative entry count (%d)", path, count);
        return false;
    }

    // Every entry is at least its type, so the data bounds the count; a damaged file ends the
    // reading where its data ends rather than making up deformers.
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t type;
        if (!cursor.Copy(&type, 4)) {
            vyxLib::LogPrint("Err: Shader set %s ends after %d of its %d entries", path, i, count);
            return false;
        }
        // The unique_ptr frees the deformer if its table turns out to be cut short.
        std::unique_ptr<CDeformer> deformer(MakeDeformer(type));
        if (!deformer) continue;  // carries no table
        float table[CWAFState::kRows][CWAFState::kColumns];
        if (!cursor.Copy(table, kTableSize)) {
            vyxLib::LogPrint("Err: Shader set %s ends inside entry %d", path, i);
            return false;
        }
        CDeformer* added = deformer.release();
        AddDeformer(tmpl, added);
        // This copy must come after AddDeformer, which installs the new zeroed state. The file's
        // row 0 then becomes the starting values.
        std::memcpy(added->GetWAFState()->table, table, kTableSize);
    }
    return true;
}

void CWAF::AddDeformer(CPMTemplate* tmpl, CDeformer* deformer) {
    if (!deformer) return;
    if (!tmpl) {
        // The caller has handed the deformer over, so it is freed here rather than leaked.
        delete deformer;  // handed over to a template that is not there
        return;
    }
    deformer->SetWAFState(std::make_unique<CWAFState>());
    tmpl->AddDeformer(deformer);
}

void CWAF::SetFactor(CPMTemplate* tmpl, float factor) {
    if (!tmpl) return;
    for (const auto& deformer : tmpl->Deformers()) {
        if (CWAFState* state = deformer->GetWAFState()) state->factor = factor;
    }
}

void CWAF::Update(CEngine* engine, CPMTemplate* tmpl) {
    if (!engine || !tmpl) return;
    const float dt = engine->GetFrameTime();
    for (const auto& deformer : tmpl->Deformers()) {
        CWAFState* state = deformer->GetWAFState();
        if (!state) continue;
        // Blending first means the values copied below already include this frame's step.
        state->Blend(m_phase);
        TakeRow(*deformer, state->table[0], dt);
    }
}

float CWAF::GetRunningValue(const CDeformer& deformer) {
    switch (deformer.GetType()) {
        case CDeformer::SINE_WAVE: return static_cast<const CSineWaveDeformer&>(deformer).phase;
        case CDeformer::WINGS: return static_cast<const CWingsDeformer&>(deformer).phase;
        case CDeformer::FIN: return static_cast<const CFinDeformer&>(deformer).accumulator;
        default: return 0.0f;
    }
}
