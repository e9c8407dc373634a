/*
 * Finds a body's data through its user pointer and groups faces into ranges of indices by
 * sub-part, so that a whole sub-part can be switched at once.
 */
#include "physics/vyxBodyData.h"

#include <algorithm>

namespace kit = vyxPlatform::physics;

CBodyData* CBodyData::Of(const kit::CKitBody* body) {
    if (!body || kit::BodyGetRagDollBone(body)) return nullptr;
    auto* data = static_cast<CBodyData*>(kit::BodyGetUserData(body));
    // The tag tells this class's data apart from other user data a body may carry.
    return data && data->tag == kTag ? data : nullptr;
}

void CBodyData::BuildSubParts() {
    int largest = -1;
    for (const SFace& f : faces) largest = std::max(largest, SubPartOf(f.id));
    // Each range starts empty, with first above last, so a sub-part with no faces switches
    // nothing.
    subParts.assign(static_cast<size_t>(largest + 1), SRange{FaceCount(), 0});
    for (int i = 0; i < FaceCount(); ++i) {
        const int part = SubPartOf(faces[i].id);
        if (part < 0) continue;
        SRange& r = subParts[static_cast<size_t>(part)];
        r.first = std::min(r.first, i);
        r.last = std::max(r.last, i);
    }
}

void CBodyData::DisableSubPart(std::int32_t faceId, bool disable) {
    const int part = SubPartOf(faceId);
    if (part < 0 || part >= static_cast<int>(subParts.size())) return;
    const SRange& r = subParts[static_cast<size_t>(part)];
    // A range spans from the first to the last index, so faces between them are switched too.
    for (int i = r.first; i <= r.last && i < FaceCount(); ++i) faces[static_cast<size_t>(i)].disabled = disable;
}
