/*
 * Bends the outer parts of a model along x. Vertices at or beyond plus or minus threshold are
 * scaled in x and raised in z in proportion to how far they reach past the threshold, relative to
 * the width of the template's box. Apply first lets the Lua function replace the three parameters,
 * and the replacements stay for later calls. Deform then handles the posed vertices four at a time
 * with SSE and finishes the remainder one by one.
 */
#include "content/models/vyxFinDeformer.h"

#include "content/models/vyxPMTemplate.h"
#include "math/vyxSimd.h"

CFinDeformer::CFinDeformer(float threshold, float scale, float lift, const std::string& function)
    : CDeformer(function), threshold(threshold), scale(scale), lift(lift) {}

void CFinDeformer::Apply(CEngine* engine, const CPMTemplate* tmpl, CEngineObject* object, float* vertices,
                         int count) {
    double r[3];
    // The results are kept in the members, so each call passes the previous call's values back to
    // the script.
    if (CallScript(engine, object, {threshold, scale, lift}, r, 3)) {
        threshold = static_cast<float>(r[0]);
        scale = static_cast<float>(r[1]);
        lift = static_cast<float>(r[2]);
    }
    if (tmpl) Deform(tmpl->GetBoxMin(), tmpl->GetBoxMax(), vertices, count);
}

void CFinDeformer::Deform(const Vector3D& boxMin, const Vector3D& boxMax, float* vertices, int count) const {
    float inverseWidth;
    if (!vertices || !InverseOf(boxMax.x - boxMin.x, inverseWidth)) return;
    using namespace vyxSimd;
    // Four vertices at a time, without branches; the same operations as the loop below.
    const __m128 t = _mm_set1_ps(threshold), minusT = _mm_set1_ps(-threshold), s = _mm_set1_ps(scale);
    const __m128 l = _mm_set1_ps(lift), w = _mm_set1_ps(inverseWidth), sign = _mm_set1_ps(-0.0f);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        float* v = vertices + 4 * i;
        __m128 x = _mm_loadu_ps(v), y = _mm_loadu_ps(v + 4), z = _mm_loadu_ps(v + 8), r = _mm_loadu_ps(v + 12);
        // The transpose turns four x, y, z, w records into one register each for x, y, z and w;
        // the second transpose restores the record layout before storing.
        _MM_TRANSPOSE4_PS(x, y, z, r);
        const __m128 right = _mm_cmpge_ps(x, t);
        const __m128 out = _mm_or_ps(right, _mm_cmple_ps(x, minusT));
        // XOR with -0.0 flips the sign, giving -x - threshold for lanes on the negative side.
        const __m128 reach = Select(right, _mm_sub_ps(x, t), _mm_sub_ps(_mm_xor_ps(x, sign), t));
        z = Select(out, _mm_add_ps(z, _mm_mul_ps(_mm_mul_ps(l, reach), w)), z);
        x = Select(out, _mm_mul_ps(x, s), x);
        _MM_TRANSPOSE4_PS(x, y, z, r);
        _mm_storeu_ps(v, x);
        _mm_storeu_ps(v + 4, y);
        _mm_storeu_ps(v + 8, z);
        _mm_storeu_ps(v + 12, r);
    }
    for (; i < count; ++i) {
        float* v = vertices + 4 * i;
        const float x = v[0];
        float reach;
        if (x >= threshold) reach = x - threshold;
        else if (x <= -threshold) reach = -x - threshold;
        else continue;
        // With threshold 1, scale 2, lift 0.5 and width 4, x = 3 reaches 2: x becomes 6 and z
        // rises by 0.5 × 2 × 0.25 = 0.25. A vertex at x = 0.5 is left alone.
        v[0] = x * scale;
        v[2] += lift * reach * inverseWidth;
    }
}
