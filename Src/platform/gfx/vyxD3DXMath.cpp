// The D3DX matrix, plane and vector helpers: row vectors (p' = p * M), translation in the fourth
// row, left-handed view and projection matrices with depth 0..1.
#include <cmath>

#include "platform/gfx/vyxD3DX8.h"

namespace {

D3DXVECTOR3 Sub(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// world * view * projection, a null matrix standing for the identity.
D3DXMATRIX Combined(const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world) {
    // Row vectors apply the matrices left to right, so world comes first, then view, then
    // projection; with all three null the result is the identity.
    D3DXMATRIX m = world ? *world : Identity();
    if (view) D3DXMatrixMultiply(&m, &m, view);
    if (projection) D3DXMatrixMultiply(&m, &m, projection);
    return m;
}

}  // namespace

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX();
    // The matrix is zero-filled first, then the diagonal is set to 1.
    for (UINT i = 0; i < 4; ++i) out->m[i][i] = 1.0f;
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    // The product goes into a temporary, so out may alias a or b, as it does when Combined passes
    // &m twice.
    D3DXMATRIX p;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            p.m[r][c] = a->m[r][0] * b->m[0][c] + a->m[r][1] * b->m[1][c] + a->m[r][2] * b->m[2][c] +
                        a->m[r][3] * b->m[3][c];
    *out = p;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    // The temporary lets out and m be the same matrix.
    D3DXMATRIX t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t.m[r][c] = m->m[c][r];
    *out = t;
    return out;
}

// Computes the inverse by expanding along the 2x2 minors of rows 0-1 (s) and rows 2-3 (c); for the
// identity only s0 and c5 are 1, so det is 1. The determinant is written even when it is singular,
// and then null is returned with out left unchanged.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    const auto& a = m->m;
    // The 2x2 determinants of the top two rows and of the bottom two rows, by column pair.
    const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1], s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2],
                s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3], s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2],
                s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3], s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3], c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3],
                c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2], c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3],
                c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2], c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (determinant) *determinant = det;
    if (det == 0.0f || !std::isfinite(det)) return nullptr;
    const float k = 1.0f / det;
    // The result is built in a temporary, so out may be m, as it is in D3DXVec3Unproject.
    D3DXMATRIX inv;
    inv.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k;
    inv.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k;
    inv.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k;
    inv.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k;
    inv.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k;
    inv.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k;
    inv.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k;
    inv.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k;
    inv.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k;
    inv.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k;
    inv.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k;
    inv.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k;
    inv.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k;
    inv.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k;
    inv.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k;
    inv.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k;
    *out = inv;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    D3DXMatrixIdentity(out);
    // With row vectors, the translation sits in the fourth row.
    out->_41 = x, out->_42 = y, out->_43 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float x, float y, float z) {
    D3DXMatrixIdentity(out);
    out->_11 = x, out->_22 = y, out->_33 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    D3DXMatrixIdentity(out);
    // For an angle of pi/2 this maps (0,1,0) to (0,0,1): y' = cos is 0 and z' = sin is 1.
    out->_22 = c, out->_23 = s;
    out->_32 = -s, out->_33 = c;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    D3DXMatrixIdentity(out);
    out->_11 = c, out->_13 = -s;
    out->_31 = s, out->_33 = c;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    D3DXMatrixIdentity(out);
    out->_11 = c, out->_12 = s;
    out->_21 = -s, out->_22 = c;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 v;
    // The axis is normalized first, so the rotation terms use a unit vector whatever the axis
    // length.
    D3DXVec3Normalize(&v, axis);
    const float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
    D3DXMatrixIdentity(out);
    out->_11 = t * v.x * v.x + c, out->_12 = t * v.x * v.y + s * v.z, out->_13 = t * v.x * v.z - s * v.y;
    out->_21 = t * v.x * v.y - s * v.z, out->_22 = t * v.y * v.y + c, out->_23 = t * v.y * v.z + s * v.x;
    out->_31 = t * v.x * v.z + s * v.y, out->_32 = t * v.y * v.z - s * v.x, out->_33 = t * v.z * v.z + c;
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    // z is the unit direction to the target, x is up crossed with z, and y is z crossed with x,
    // which is already unit length. For eye (0,0,-5) looking at the origin with up (0,1,0), the
    // axes are the identity and _43 is 5, so the origin ends up at view depth 5.
    D3DXVECTOR3 z = Sub(*at, *eye), x, y;
    D3DXVec3Normalize(&z, &z);
    const D3DXVECTOR3 side = Cross(*up, z);
    D3DXVec3Normalize(&x, &side);
    y = Cross(z, x);
    D3DXMatrixIdentity(out);
    // The camera axes go into columns, which makes this the transpose of the camera's rotation.
    out->_11 = x.x, out->_12 = y.x, out->_13 = z.x;
    out->_21 = x.y, out->_22 = y.y, out->_23 = z.y;
    out->_31 = x.z, out->_32 = y.z, out->_33 = z.z;
    out->_41 = -Dot(x, *eye), out->_42 = -Dot(y, *eye), out->_43 = -Dot(z, *eye);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar) {
    const float yScale = 1.0f / std::tan(fovY / 2.0f);
    *out = D3DXMATRIX();
    out->_11 = yScale / aspect;
    out->_22 = yScale;
    out->_33 = zFar / (zFar - zNear);
    // _34 copies view z into w for the perspective divide. With near 1 and far 101, _33 is 1.01
    // and _43 is -1.01, so z = 1 maps to depth 0 and z = 101 maps to depth 1.
    out->_34 = 1.0f;
    out->_43 = -zNear * zFar / (zFar - zNear);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float width, float height, float zNear, float zFar) {
    D3DXMatrixIdentity(out);
    out->_11 = 2.0f / width;
    out->_22 = 2.0f / height;
    // Depth maps linearly as (z - zNear) / (zFar - zNear); _43 is the same offset written as zNear
    // / (zNear - zFar).
    out->_33 = 1.0f / (zFar - zNear);
    out->_43 = zNear / (zNear - zFar);
    return out;
}

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* plane) {
    const float length = std::sqrt(plane->a * plane->a + plane->b * plane->b + plane->c * plane->c);
    // All four coefficients are divided by the normal's length; a zero normal yields all zeros.
    const float k = length > 0.0f ? 1.0f / length : 0.0f;
    *out = {plane->a * k, plane->b * k, plane->c * k, plane->d * k};
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    const float length = std::sqrt(Dot(*v, *v));
    // A zero-length vector yields the zero vector.
    const float k = length > 0.0f ? 1.0f / length : 0.0f;
    *out = D3DXVECTOR3(v->x * k, v->y * k, v->z * k);
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    const float x = v->x, y = v->y, z = v->z;
    // w comes from the fourth column, and all three results are divided by it; for affine matrices
    // w is 1.
    const float w = x * m->_14 + y * m->_24 + z * m->_34 + m->_44;
    *out = D3DXVECTOR3((x * m->_11 + y * m->_21 + z * m->_31 + m->_41) / w,
                       (x * m->_12 + y * m->_22 + z * m->_32 + m->_42) / w,
                       (x * m->_13 + y * m->_23 + z * m->_33 + m->_43) / w);
    return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    const float x = v->x, y = v->y, z = v->z;
    *out = D3DXVECTOR3(x * m->_11 + y * m->_21 + z * m->_31, x * m->_12 + y * m->_22 + z * m->_32,
                       x * m->_13 + y * m->_23 + z * m->_33);
    return out;
}

D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT8* viewport,
                             const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world) {
    const D3DXMATRIX m = Combined(projection, view, world);
    D3DXVECTOR3 clip;
    D3DXVec3TransformCoord(&clip, v, &m);
    if (viewport) {
        // Normalized x from -1 to 1 spans X to X + Width, and y is flipped because screen y grows
        // downward; for a 640x480 viewport at 0,0 the center (0,0) maps to (320,240). Without a
        // viewport, the normalized coordinates are returned.
        clip.x = viewport->X + viewport->Width * (1.0f + clip.x) / 2.0f;
        clip.y = viewport->Y + viewport->Height * (1.0f - clip.y) / 2.0f;
        clip.z = viewport->MinZ + clip.z * (viewport->MaxZ - viewport->MinZ);
    }
    *out = clip;
    return out;
}

D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT8* viewport,
                               const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world) {
    D3DXMATRIX m = Combined(projection, view, world);
    // Returns null when the combined matrix has no inverse; out is not written.
    if (!D3DXMatrixInverse(&m, nullptr, &m)) return nullptr;
    D3DXVECTOR3 clip = *v;
    if (viewport) {
        // Reverses the viewport mapping of D3DXVec3Project; a zero depth range gives z 0.
        clip.x = 2.0f * (v->x - viewport->X) / viewport->Width - 1.0f;
        clip.y = 1.0f - 2.0f * (v->y - viewport->Y) / viewport->Height;
        const float depth = viewport->MaxZ - viewport->MinZ;
        clip.z = depth != 0.0f ? (v->z - viewport->MinZ) / depth : 0.0f;
    }
    return D3DXVec3TransformCoord(out, &clip, &m);
}
